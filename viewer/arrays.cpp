// Arrays in memory read as a table of the same numbers would be.
#include "arrays.h"

#include <cmath>

namespace {

// What feeding the points keeps between them: the marks the next point
// takes, whether --max-points has been reached, and the points not yet
// handed over (in batches, as a table's plain lines are: a call a point
// would cost more than the point).
struct feeder {
    feeder(const table_options& o, table_sink& s, table_summary& m) : options(o), sink(s), summary(m) {}
    const table_options& options;
    table_sink& sink;
    table_summary& summary;
    uint8_t next_marks = MARK_SET | MARK_BREAK;
    bool full = false;
    static constexpr size_t BATCH = 128;
    table_point batch[BATCH];
    size_t held = 0;

    void hand_over() {
        if (held) sink.points(batch, held);
        held = 0;
    }
    void add(const table_point& p) {
        batch[held++] = p;
        if (held == BATCH) hand_over();
    }
    // One point; false once the limit stops the reading.
    bool point(double x, double y, double z) {
        // As a table's line whose value is missing or not finite: a hole.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return hole();
        if (options.max_points && summary.points >= options.max_points) return !(full = true);
        double* c[3] = {&x, &y, &z};
        for (int k = 0; k < 3; k++) {
            if (!options.log[k]) continue;
            if (!(*c[k] > 0)) return hole();
            *c[k] = std::log10(*c[k]);
        }
        if (next_marks & MARK_SET) summary.data_sets++;
        add(table_point{x, y, z, next_marks, nullptr, 0});
        next_marks = 0;
        summary.points++;
        return true;
    }
    bool hole() {
        if (next_marks & MARK_SET) summary.data_sets++;
        add(table_point{NAN, NAN, NAN, static_cast<uint8_t>(next_marks | MARK_HOLE), nullptr, 0});
        next_marks = 0;
        summary.holes++;
        return true;
    }
};

}  // namespace

void feed_arrays(const array_data& arrays, const table_options& options, table_sink& sink, table_summary& summary) {
    feeder f{options, sink, summary};
    for (size_t k = 0; k < arrays.count && !f.full; k++) {
        const array_piece& p = arrays.pieces[k];
        // A piece starts a data set, as two blank lines do in a table.
        if (k > 0) f.next_marks |= MARK_SET | MARK_BREAK;
        for (int64_t r = 0; r < p.rows && !f.full; r++) {
            if (r > 0) f.next_marks |= MARK_BREAK;
            for (int64_t c = 0; c < p.cols; c++)
                if (!f.point(p.x.at(r, c), p.y.at(r, c), p.z.at(r, c))) break;
            // (The sink has every point of a row before it is asked to stop.)
            f.hand_over();
            if (sink.stop()) return;
        }
        for (int64_t c = 0; p.columns && c < p.cols && !f.full; c++) {
            f.next_marks |= MARK_BREAK;
            for (int64_t r = 0; r < p.rows; r++)
                if (!f.point(p.x.at(r, c), p.y.at(r, c), p.z.at(r, c))) break;
        }
    }
    f.hand_over();
}

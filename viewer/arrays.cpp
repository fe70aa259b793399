// Arrays in memory read as a table of the same numbers would be.
#include "arrays.h"

#include <algorithm>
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
    // No limit and no logarithmic axis: a point is taken as it is.
    const bool plain = !options.max_points && !options.log[0] && !options.log[1] && !options.log[2];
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
        if (!plain) {
            if (options.max_points && summary.points >= options.max_points) return !(full = true);
            double* c[3] = {&x, &y, &z};
            for (int k = 0; k < 3; k++) {
                if (!options.log[k]) continue;
                if (!(*c[k] > 0)) return hole();
                *c[k] = std::log10(*c[k]);
            }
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

int64_t array_points(const array_data& arrays) {
    int64_t n = 0;
    for (size_t k = 0; k < arrays.count; k++) {
        const array_piece& p = arrays.pieces[k];
        n += p.rows * p.cols * (p.columns ? 2 : 1);
    }
    return n;
}

void feed_arrays(const array_data& arrays, const table_options& options, table_sink& sink, table_summary& summary,
                 int64_t from, int64_t to) {
    feeder f{options, sink, summary};
    int64_t at = 0;  // the next point's place in the order they are read
    bool ended = false;
    // The points 0 .. n - 1 of a row or column: those before `from` passed
    // over as if read (the marks they would take spent with them), none
    // from `to` on.
    auto run = [&](int64_t n, auto&& point_at) {
        int64_t i = 0;
        if (at < from) {
            i = std::min(n, from - at);
            at += i;
            if (i > 0) f.next_marks = 0;
        }
        for (; i < n; i++, at++) {
            if (at >= to) {
                ended = true;
                return;
            }
            if (!point_at(i)) return;
        }
    };
    for (size_t k = 0; k < arrays.count && !f.full && !ended; k++) {
        const array_piece& p = arrays.pieces[k];
        // A piece starts a data set, as two blank lines do in a table.
        if (k > 0) f.next_marks |= MARK_SET | MARK_BREAK;
        for (int64_t r = 0; r < p.rows && !f.full && !ended; r++) {
            if (r > 0) f.next_marks |= MARK_BREAK;
            run(p.cols, [&](int64_t c) { return f.point(p.x.at(r, c), p.y.at(r, c), p.z.at(r, c)); });
            // (The sink has every point of a row before it is asked to stop.)
            f.hand_over();
            if (sink.stop()) return;
        }
        for (int64_t c = 0; p.columns && c < p.cols && !f.full && !ended; c++) {
            f.next_marks |= MARK_BREAK;
            run(p.rows, [&](int64_t r) { return f.point(p.x.at(r, c), p.y.at(r, c), p.z.at(r, c)); });
        }
    }
    f.hand_over();
}

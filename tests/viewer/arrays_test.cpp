// Arrays in memory read as the table reader reads a file of the same
// numbers: the same points, marks, holes, data sets and counts, whatever
// the arrays' element type and layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "arrays.h"
#include "table.h"

namespace {

// NaN matches NaN so holes compare equal, while +inf and -inf stay distinct; marks must match
// exactly.
struct got_point {
    double x, y, z;
    uint8_t marks;
    bool operator==(const got_point& o) const {
        auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        return same(x, o.x) && same(y, o.y) && same(z, o.z) && marks == o.marks;
    }
};

class collect : public table_sink {
public:
    std::vector<got_point> points;
    void point(const table_point& p) override { points.push_back({p.x, p.y, p.z, p.marks}); }
};

// A piece as values row after row.
struct piece_values {
    int64_t rows, cols;
    std::vector<double> x, y, z;
    bool columns = false;
};

// The file a table of these pieces is: a blank line between rows (and
// before each column), two between pieces; numbers as %.17g writes them.
std::string as_text(const std::vector<piece_values>& pieces) {
    std::string text;
    char line[128];
    auto put = [&](const piece_values& p, int64_t i) {
        // %.17g prints enough digits for a double to read back exactly, so the text and the arrays
        // carry the same values.
        snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p.x[i], p.y[i], p.z[i]);
        text += line;
    };
    for (size_t k = 0; k < pieces.size(); k++) {
        const piece_values& p = pieces[k];
        // The previous line already ends in a newline, so this leaves two blank lines between
        // pieces.
        if (k) text += "\n\n";
        for (int64_t r = 0; r < p.rows; r++) {
            if (r) text += "\n";
            for (int64_t c = 0; c < p.cols; c++) put(p, r * p.cols + c);
        }
        // With columns, each column follows the rows after a blank line: a 2 x 2 piece a b / c d
        // writes a b, blank, c d, blank, a c, blank, b d.
        for (int64_t c = 0; p.columns && c < p.cols; c++) {
            text += "\n";
            for (int64_t r = 0; r < p.rows; r++) put(p, r * p.cols + c);
        }
    }
    return text;
}

struct result {
    std::vector<got_point> points;
    table_summary summary;
};

result read_as_table(const std::vector<piece_values>& pieces, const table_options& o) {
    std::string text = "x y z\n" + as_text(pieces);
    // fmemopen reads text's own buffer, which stays alive until fclose.
    FILE* f = fmemopen(text.data(), text.size(), "r");
    result r;
    collect sink;
    EXPECT_TRUE(read_table(f, "pieces", o, sink, r.summary, true));
    fclose(f);
    r.points = sink.points;
    return r;
}

// The pieces as arrays: doubles row after row, or (single) floats laid out
// column after column (a transposed layout) with the values rounded to float.
// The pieces as arrays (the floats they need kept in `floats`).
std::vector<array_piece> as_arrays(std::vector<piece_values>& pieces, bool single,
                                   std::vector<std::vector<float>>& floats) {
    // The arrays point into pieces, hence the non-const reference, and into floats; moving each
    // float vector into floats keeps its buffer, so pointers taken earlier stay valid as floats
    // grows.
    std::vector<array_piece> parts;
    for (piece_values& p : pieces) {
        array_piece a;
        a.rows = p.rows, a.cols = p.cols, a.columns = p.columns;
        array_values* v[3] = {&a.x, &a.y, &a.z};
        std::vector<double>* d[3] = {&p.x, &p.y, &p.z};
        for (int k = 0; k < 3; k++) {
            if (!single) {
                v[k]->data = d[k]->data();
                // Doubles row after row: in a 4 x 5 piece, element (r, c) lies r * 40 + c * 8
                // bytes from data.
                v[k]->row_step = static_cast<ptrdiff_t>(p.cols * sizeof(double));
                v[k]->col_step = sizeof(double);
                continue;
            }
            std::vector<float> t(d[k]->size());
            for (int64_t r = 0; r < p.rows; r++)
                for (int64_t c = 0; c < p.cols; c++) t[c * p.rows + r] = static_cast<float>((*d[k])[r * p.cols + c]);
            floats.push_back(std::move(t));
            v[k]->data = floats.back().data();
            v[k]->single = true;
            v[k]->row_step = sizeof(float);
            v[k]->col_step = static_cast<ptrdiff_t>(p.rows * sizeof(float));
        }
        parts.push_back(a);
    }
    return parts;
}

// pieces is a copy because the arrays point into it; it lives until feed_arrays has returned.
result read_as_arrays(std::vector<piece_values> pieces, const table_options& o, bool single) {
    std::vector<std::vector<float>> floats;
    const std::vector<array_piece> parts = as_arrays(pieces, single, floats);
    result r;
    collect sink;
    feed_arrays(array_data{parts.data(), parts.size()}, o, sink, r.summary);
    r.points = sink.points;
    return r;
}

// The same pieces, their values rounded to float (what a float array holds).
std::vector<piece_values> rounded(std::vector<piece_values> pieces) {
    // A trip through float and back rounds each value to the nearest float; NaN and infinities
    // pass unchanged.
    for (piece_values& p : pieces)
        for (std::vector<double>* v : {&p.x, &p.y, &p.z})
            for (double& e : *v) e = static_cast<float>(e);
    return pieces;
}

// One row of n points, t stepping by 0.37 from `from`; z is always above 0, while x and y can fall
// below it.
piece_values curve(int n, double from) {
    piece_values p{1, n, {}, {}, {}};
    for (int i = 0; i < n; i++) {
        const double t = from + i * 0.37;
        p.x.push_back(std::cos(t) * 3.1), p.y.push_back(std::sin(t) + 0.1), p.z.push_back(t * t / 7 + 0.01);
    }
    return p;
}

// x runs from -1 by 0.5 per column and y from 0.5 by 0.25 per row; z = exp((r - c) / 10) is always
// positive.
piece_values grid(int rows, int cols, bool columns = false) {
    piece_values p{rows, cols, {}, {}, {}, columns};
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            p.x.push_back(c * 0.5 - 1), p.y.push_back(r * 0.25 + 0.5), p.z.push_back(std::exp(-(c - r) * 0.1));
    return p;
}

struct arrays_case {
    const char* name;
    std::vector<piece_values> pieces;
    table_options options;
};

std::vector<arrays_case> cases() {
    std::vector<arrays_case> out;
    out.push_back({"one curve", {curve(9, 0)}, {}});
    out.push_back({"a grid, then curves", {grid(4, 5), curve(6, 1), curve(3, 2)}, {}});
    out.push_back({"a grid drawn with its columns", {curve(4, 0), grid(3, 4, true)}, {}});
    piece_values holes = curve(10, 0);
    holes.x[0] = NAN, holes.y[4] = INFINITY, holes.z[9] = -INFINITY;
    out.push_back({"holes: NaN and infinities", {holes, curve(3, 5)}, {}});
    piece_values first_hole = curve(5, 0);
    first_hole.x[0] = NAN;
    out.push_back({"a piece that starts with a hole", {curve(3, 0), first_hole}, {}});
    piece_values negative = curve(12, -3);
    table_options logs;
    // Logs on x and z: grid(3, 3) has x of -1, -0.5 and 0, so every one of its points is at or
    // below 0 on x, as are the early points of the curve from -3.
    logs.log[0] = logs.log[2] = true;
    out.push_back({"logarithmic axes: values at or below 0 are holes", {negative, grid(3, 3)}, logs});
    table_options limited;
    limited.max_points = 7;
    out.push_back({"--max-points across pieces, holes not counted", {holes, curve(9, 0)}, limited});
    // The empty piece writes nothing but its separators in the text.
    out.push_back({"an empty piece between two", {curve(3, 0), piece_values{1, 0, {}, {}, {}}, curve(4, 1)}, {}});
    return out;
}

TEST(ArraysTest, ReadAsTheTableOfTheSameNumbers) {
    for (const arrays_case& c : cases()) {
        for (bool single : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (single ? ", float32 transposed" : ", float64"));
            // In float mode the table is read from the rounded values, the very numbers the float
            // arrays hold.
            const auto pieces = single ? rounded(c.pieces) : c.pieces;
            const result table = read_as_table(pieces, c.options);
            const result arrays = read_as_arrays(c.pieces, c.options, single);
            ASSERT_EQ(arrays.points.size(), table.points.size());
            for (size_t i = 0; i < table.points.size(); i++)
                EXPECT_EQ(arrays.points[i], table.points[i]) << "point " << i;
            EXPECT_EQ(arrays.summary.points, table.summary.points);
            EXPECT_EQ(arrays.summary.holes, table.summary.holes);
            EXPECT_EQ(arrays.summary.data_sets, table.summary.data_sets);
        }
    }
}

// A reading in two parts that meet anywhere (the second half of many
// points is read on a thread of its own) gives the points, marks and
// counts of one reading.
TEST(ArraysTest, TwoPartsThatMeetAnywhereReadAsOne) {
    for (arrays_case& c : cases()) {
        if (c.options.max_points) continue;  // (the limit counts from the first point)
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> floats;
        const std::vector<array_piece> parts = as_arrays(c.pieces, false, floats);
        const array_data arrays{parts.data(), parts.size()};
        const int64_t n = array_points(arrays);
        collect whole;
        table_summary all;
        feed_arrays(arrays, c.options, whole, all);
        ASSERT_EQ(static_cast<int64_t>(whole.points.size()), n);
        // Every split is tried, including 0 and n, where one half is empty.
        for (int64_t at = 0; at <= n; at++) {
            SCOPED_TRACE("parts meeting at point " + std::to_string(at));
            collect first, second;
            table_summary one, two;
            feed_arrays(arrays, c.options, first, one, 0, at);
            feed_arrays(arrays, c.options, second, two, at, n);
            // The first half must give exactly `at` points, and both together the whole reading's
            // points in order.
            ASSERT_EQ(static_cast<int64_t>(first.points.size()), at);
            first.points.insert(first.points.end(), second.points.begin(), second.points.end());
            ASSERT_EQ(first.points.size(), whole.points.size());
            for (size_t i = 0; i < whole.points.size(); i++) EXPECT_EQ(first.points[i], whole.points[i]) << "point " << i;
            // The counts must add up too, so nothing is counted twice or lost at the split.
            EXPECT_EQ(one.points + two.points, all.points);
            EXPECT_EQ(one.holes + two.holes, all.holes);
            EXPECT_EQ(one.data_sets + two.data_sets, all.data_sets);
        }
    }
}

TEST(ArraysTest, MarksStartEachPieceAndBreakEachRow) {
    const result r = read_as_arrays({grid(2, 3), curve(2, 0)}, {}, false);
    ASSERT_EQ(r.points.size(), 8u);
    // grid(2, 3) gives points 0 to 5 with its second row starting at 3; curve(2, 0) starts at 6 as
    // a new data set.
    const uint8_t expected[8] = {MARK_SET | MARK_BREAK, 0, 0, MARK_BREAK, 0, 0, MARK_SET | MARK_BREAK, 0};
    for (int i = 0; i < 8; i++) EXPECT_EQ(r.points[i].marks, expected[i]) << "point " << i;
    EXPECT_EQ(r.summary.data_sets, 2);
    EXPECT_EQ(r.summary.points, 8);
}

}  // namespace

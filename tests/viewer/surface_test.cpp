// Grids found in tables, and hidden lines checked against a brute-force
// reference: every sample of a segment is tested against every triangle of
// the surface (no buckets, no intervals), and what the surface lets the
// device draw must agree wherever the answer is clear by a margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core.h"
#include "function.h"
#include "device.h"
#include "plot_testing.h"
#include "recording_device.h"
#include "scratch.h"
#include "surface.h"
#include "table.h"
#include "viewer.h"
#include "progress.h"

namespace {

TEST(FindGrid, ScansOfOneLengthOrAsked) {
    // marks: MARK_BREAK starts a scan, MARK_SET a new data set.
    const uint8_t B = MARK_BREAK, S = MARK_SET;
    const struct {
        const char* what;
        std::vector<uint8_t> marks;
        const char* asked;
        int rows, cols;
        bool error;
    } cases[] = {
        {"three scans of three", {0, 0, 0, B, 0, 0, B, 0, 0}, "", 3, 3, false},
        {"scans of two lengths", {0, 0, 0, B, 0, 0, B, 0, 0, 0}, "", 0, 0, false},
        {"... an error when asked", {0, 0, 0, B, 0, 0, B, 0, 0, 0}, "auto", 0, 0, true},
        {"one scan is a line, not a grid", {0, 0, 0, 0, 0}, "", 0, 0, false},
        {"scans of one point", {0, B, 0, B, 0, B, 0}, "", 0, 0, false},
        {"the first data set only", {0, 0, B, 0, S, 0, 0, 0, B, 0}, "", 2, 2, false},
        {"asked as 2x3 of a plain list", {0, 0, 0, 0, 0, 0, 0}, "2x3", 2, 3, false},
        {"asked for more than there is", {0, 0, 0, 0, 0, 0}, "3x3", 0, 0, true},
        {"not ROWSxCOLS", {0, 0, 0, 0}, "4", 0, 0, true},
        {"a side of one", {0, 0, 0, 0}, "1x4", 0, 0, true},
        {"trailing text", {0, 0, 0, 0}, "2x2y", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.marks.size());
        std::vector<double> p(static_cast<size_t>(n), 0.0);
        const char* why = nullptr;
        const grid_shape g = find_grid(p.data(), p.data(), p.data(), c.marks.data(), n, c.asked, &why);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.cols, c.cols);
        EXPECT_EQ(why != nullptr, c.error) << (why ? why : "");
    }
}

TEST(FindGrids, EveryDataSetOfScansOfOneLength) {
    const uint8_t B = MARK_BREAK, S = MARK_SET;
    const struct {
        const char* what;
        std::vector<uint8_t> marks;
        std::vector<std::array<int, 3>> grids;  // first, rows, cols
    } cases[] = {
        // (MARK_BREAK marks a scan's first point, MARK_SET a data set's.)
        {"one grid", {0, 0, B, 0}, {{0, 2, 2}}},
        {"two grids, one after the other", {0, 0, B, 0, S, 0, 0, B, 0, 0, B, 0, 0}, {{0, 2, 2}, {4, 3, 3}}},
        {"a line between two grids stays a line", {0, 0, B, 0, S, 0, 0, S, 0, B, 0}, {{0, 2, 2}, {7, 2, 2}}},
        {"a first set of scans of two lengths, then a grid", {0, 0, 0, B, 0, S, 0, B, 0}, {{5, 2, 2}}},
        {"scans of one point are no grid", {0, B, S, B}, {}},
        {"a cloud", {0, 0, 0, 0}, {}},
        {"a set marked at the start", {S, 0, B, 0}, {{0, 2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<grid_place> found = find_grids(c.marks.data(), static_cast<int64_t>(c.marks.size()));
        ASSERT_EQ(found.size(), c.grids.size());
        for (size_t i = 0; i < found.size(); i++) {
            EXPECT_EQ(found[i].first, c.grids[i][0]);
            EXPECT_EQ(found[i].rows, c.grids[i][1]);
            EXPECT_EQ(found[i].cols, c.grids[i][2]);
        }
    }
}

TEST(Formulas, EvaluatedOnTheGridOrRefused) {
    // z = f(x, y): rows along x, each row along y.
    function_surface f;
    f.formula = "x*10 + y + pi - pi";
    f.range[0][0] = 0, f.range[0][1] = 2;
    f.range[1][0] = -1, f.range[1][1] = 1;
    f.samples[0] = 3, f.samples[1] = 5;
    std::vector<std::array<double, 3>> got;
    int row_starts = 0;
    std::string error;
    ASSERT_TRUE(evaluate_surface(
        f,
        [&](double x, double y, double z, bool row_start) {
            got.push_back({x, y, z});
            row_starts += row_start;
        },
        error))
        << error;
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(row_starts, 3);
    EXPECT_DOUBLE_EQ(got[0][0], 0);
    EXPECT_DOUBLE_EQ(got[0][1], -1);
    EXPECT_NEAR(got[0][2], -1, 1e-12);
    EXPECT_DOUBLE_EQ(got[7][0], 1);  // row 1, point 2
    EXPECT_DOUBLE_EQ(got[7][1], 0);
    EXPECT_NEAR(got[7][2], 10, 1e-12);
    EXPECT_NEAR(got[14][2], 21, 1e-12);

    // Parametric: three formulas of u and v.
    function_surface p;
    p.parametric = true;
    p.formula = "cos(u)*sin(v), sin(u)*sin(v), cos(v)";
    p.range[0][0] = 0, p.range[0][1] = 2 * M_PI;
    p.range[1][0] = 0, p.range[1][1] = M_PI;
    p.samples[0] = 9, p.samples[1] = 5;
    int n = 0;
    bool on_sphere = true;
    ASSERT_TRUE(evaluate_surface(
        p,
        [&](double x, double y, double z, bool) {
            n++;
            on_sphere = on_sphere && std::fabs(x * x + y * y + z * z - 1) < 1e-12;
        },
        error));
    EXPECT_EQ(n, 45);
    EXPECT_TRUE(on_sphere);

    // Values that are not numbers come as NaN, the rest as numbers.
    function_surface holes = f;
    holes.formula = "sqrt(y) + 1/x";
    int nan = 0, finite = 0;
    ASSERT_TRUE(evaluate_surface(
        holes, [&](double, double, double z, bool) { std::isnan(z) ? nan++ : finite++; }, error));
    EXPECT_EQ(nan, 5 + 2 * 2);  // x = 0 (a pole), and y < 0 in the other rows
    EXPECT_EQ(finite, 6);

    // The reader's grammar: precedence, association, functions, at x = 3,
    // y = -2 (the first sample of a grid from there).
    const struct {
        const char* formula;
        double value;
    } values[] = {
        {"1 + 2 * 3", 7},
        {"-x^2", -9},
        {"2^3^2", 512},
        {"2^-1", 0.5},
        {"(1 + 2) * 3", 9},
        {"x - y - 1", 4},
        {"x / y / 2", -0.75},
        {"x > 1 ? 10 : 20", 10},
        {"y > 1 ? 10 : y < -1 ? 30 : 20", 30},
        {"x < 3 || y == -2", 1},
        {"x <= 3 && !(y != -2)", 1},
        {"min(x, y) + max(x, y)", 1},
        {"atan2(1, 1) * 4", M_PI},
        {"sqrt(abs(y)) ^ 2", 2},
        {"log(e) + ln(e^2) + log10(1000) + log2(8)", 9},
        {"hypot(x, 4) + mod(7, x) + pow(2, 3)", 14},
        {"floor(-1.5) + ceil(1.2) + round(2.5) + sign(y)", 2},
        {"1.5e1 + .5", 15.5},
        {"sin(pi / 2) + cos(0) + tanh(0)", 2},
    };
    for (const auto& c : values) {
        SCOPED_TRACE(c.formula);
        function_surface one;
        one.formula = c.formula;
        one.range[0][0] = 3, one.range[0][1] = 4;
        one.range[1][0] = -2, one.range[1][1] = 0;
        one.samples[0] = one.samples[1] = 2;
        double first = NAN;
        int n = 0;
        ASSERT_TRUE(evaluate_surface(
            one,
            [&](double, double, double z, bool) {
                if (n++ == 0) first = z;
            },
            error))
            << error;
        EXPECT_NEAR(first, c.value, 1e-12);
    }

    // Formulas that cannot be read, or of the wrong shape, are refused
    // before any point is given.
    const struct {
        const char* formula;
        bool parametric;
    } refused[] = {
        {"sin(x", false}, {"x +* y", false}, {"q*x", false}, {"u*v", false},
        {"x, y", false},  {"u, v", true},    {"", false},    {"system(1)", false},
        {"2 x", false},   {"sin()", false},  {"min(x)", false}, {"x ? 1", false},
        {"1..2", false},  {"x $ y", false},  {"(((((((((((((((((((((((((((((((((((((((((x", false},
    };
    // Nesting deeper than the reader follows is refused, not a crash.
    const std::string deep = std::string(100000, '(') + "x" + std::string(100000, ')');
    function_surface nested = f;
    nested.formula = deep;
    EXPECT_FALSE(evaluate_surface(nested, [](double, double, double, bool) {}, error));
    EXPECT_NE(error.find("nests too deeply"), std::string::npos) << error;
    for (const auto& r : refused) {
        SCOPED_TRACE(r.formula);
        function_surface bad = f;
        bad.formula = r.formula;
        bad.parametric = r.parametric;
        int points = 0;
        error.clear();
        EXPECT_FALSE(evaluate_surface(bad, [&](double, double, double, bool) { points++; }, error));
        EXPECT_EQ(points, 0);
        EXPECT_FALSE(error.empty());
    }
}

struct point3 {
    double x, y, z;
};

// The reference: the surface's triangles (each quadrilateral split along
// its diagonal from (r, c) to (r+1, c+1)) in view coordinates.
struct reference {
    struct tri {
        double u[3], v[3], w[3];
        double lo[2], hi[2];  // its picture's box
    };
    std::vector<tri> tris;
    double w_span = 1;

    // Whether the point (u, v, w) is behind a triangle whose picture holds
    // it by `margin` units (1), clear of every triangle's picture widened
    // by `margin` or in front of all that hold it by `tol` (0), or
    // neither (-1).
    int hidden(double u, double v, double w, double margin) const {
        const double tol = 1e-4 * w_span;
        bool unclear = false;
        for (const tri& t : tris) {
            if (u < t.lo[0] - margin || u > t.hi[0] + margin || v < t.lo[1] - margin || v > t.hi[1] + margin) continue;
            // Signed distances to the three sides, positive inside.
            const double det = (t.u[1] - t.u[0]) * (t.v[2] - t.v[0]) - (t.u[2] - t.u[0]) * (t.v[1] - t.v[0]);
            if (std::fabs(det) < 1e-9) continue;
            const double s = det > 0 ? 1 : -1;
            double least = HUGE_VAL;
            for (int e = 0; e < 3; e++) {
                const double au = t.u[e], av = t.v[e], bu = t.u[(e + 1) % 3], bv = t.v[(e + 1) % 3];
                const double len = std::hypot(bu - au, bv - av);
                least = std::min(least, s * ((bu - au) * (v - av) - (bv - av) * (u - au)) / len);
            }
            if (least < -margin) continue;  // clear of it
            // The plane's w at (u, v), from barycentric weights.
            const double l1 = ((u - t.u[0]) * (t.v[2] - t.v[0]) - (t.u[2] - t.u[0]) * (v - t.v[0])) / det;
            const double l2 = ((t.u[1] - t.u[0]) * (v - t.v[0]) - (u - t.u[0]) * (t.v[1] - t.v[0])) / det;
            const double wp = t.w[0] + l1 * (t.w[1] - t.w[0]) + l2 * (t.w[2] - t.w[0]);
            if (wp < w - tol) continue;  // behind the point
            if (least > margin && wp > w + tol) return 1;
            unclear = true;
        }
        return unclear ? -1 : 0;
    }
};

class HiddenLines : public ::testing::Test {
protected:
    void SetUp() override {
        dw.reset();
        plotted.reset();
        recording_reset();
    }
    void TearDown() override {
        dw.reset();
        plotted.reset();
        recording_reset();
    }
    // Reads the grid file with --hidden and the options, and draws it once
    // (which sets the view).
    void draw(const std::string& data, const std::vector<std::string>& options) {
        std::vector<std::string> all = {"zelk", "g.dat", "--table", "--hidden", "--no-ticks"};
        all.insert(all.end(), options.begin(), options.end());
        run(data, all);
    }
    // Reads g.dat (the data) with the command line `all` and draws it.
    void run(const std::string& data, const std::vector<std::string>& all) {
        write_file("g.dat", data);
        dw.reset();
        command = std::make_unique<args>(all);
        plotted = plot_from(*command, recording());
        dw = std::make_unique<drawing>(*plotted, recording());
        dw->start();
        dw->draw_frame();
    }
    // The grid's points as the core takes them.
    std::vector<point3> world() const {
        const plot_data& v = plotted->data;
        std::vector<point3> w;
        for (int i = 0; i < v.grid_rows * v.grid_cols; i++)
            w.push_back({v.x[i] * v.cube[0] - v.origin[0], v.y[i] * v.cube[1] - v.origin[1],
                         v.z[i] * v.cube[2] - v.origin[2]});
        return w;
    }
    scratch_dir dir;
    std::unique_ptr<args> command;
    std::unique_ptr<plot> plotted;
    std::unique_ptr<drawing> dw;  // the drawing of the last run, its core in the view it drew
};

std::string grid_text(int rows, int cols, point3 (*f)(double, double)) {
    std::string s;
    char line[120];
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            const point3 p = f(static_cast<double>(r) / (rows - 1), static_cast<double>(c) / (cols - 1));
            snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
            s += line;
        }
        s += "\n";
    }
    return s;
}

point3 waves(double a, double b) {
    const double x = -3 + 6 * a, y = -3 + 6 * b;
    return {x, y, std::sin(x) * std::cos(y)};
}
point3 sphere(double a, double b) {
    const double lat = -1.5 + 3.0 * a, lon = 2 * M_PI * b;
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}
point3 fold(double a, double b) {  // a sheet that curls over itself
    const double t = 8.0 * a;
    return {std::cos(t) * (1 + 0.3 * t), 2 * b - 1, std::sin(t) * (1 + 0.3 * t)};
}
// The waves with one value far above the rest: the four quadrilaterals
// around it are a spike some fifty times the size of the others.
point3 outlier(double a, double b) {
    point3 p = waves(a, b);
    if (a == 0.5 && b == 0.5) p.z = 12;
    return p;
}
// tan(x): between the samples on either side of each pole the surface is a
// wall from far above to far below.
point3 poles(double a, double b) {
    const double x = -4 + 8 * a, y = -3 + 6 * b;
    return {x, y, std::tan(x) / 2};
}
// The waves with their middle row pulled far out sideways: the
// quadrilaterals on either side of it are long thin parallelograms that
// slant across the picture (kept apart and cut into pieces by the search).
point3 sheared(double a, double b) {
    point3 p = waves(a, b);
    if (a == 0.5) p.x += 6, p.y += 2;
    return p;
}

TEST_F(HiddenLines, AgreeWithABruteForceReference) {
    const struct {
        const char* what;
        point3 (*f)(double, double);
        int rows, cols;
        std::vector<std::string> options;
        // The screen's depth map too (it marks a triangle in every cell of
        // half a dot it touches: along the sides of slivers that slant
        // across the picture it lets through a dot's width that these
        // margins see).
        bool screen = true;
    } cases[] = {
        {"waves, from above", waves, 24, 24, {"-o", "5", "-8", "6"}},
        {"waves, from low down", waves, 24, 24, {"-o", "9", "-3", "1.2"}},
        {"waves, parallel", waves, 20, 20, {"-o", "-6", "-4", "3", "-p"}},
        {"a sphere", sphere, 12, 20, {"-o", "3", "2", "1.5"}},
        {"a curled sheet, seen from its side", fold, 40, 6, {"-o", "9", "-2", "2"}},
        {"an outlier", outlier, 25, 25, {"-o", "5", "-8", "6"}},
        {"an outlier, from low down", outlier, 25, 25, {"-o", "14", "-5", "2"}},
        {"the poles of tan(x)", poles, 22, 20, {"-o", "9", "-5", "4"}},
        {"the poles of tan(x), in parallel from a corner", poles, 22, 20, {"-o", "7", "6", "3", "-p"}},
        {"a row pulled far out", sheared, 25, 25, {"-o", "5", "-8", "6"}, false},
        {"a row pulled far out, in parallel from low down", sheared, 25, 25, {"-o", "9", "-3", "1.5", "-p"}, false},
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        draw(grid_text(c.rows, c.cols, c.f), c.options);
        const plot_data& v = plotted->data;
        graphics_core& core = dw->core;
        ASSERT_EQ(v.grid_rows, c.rows);
        ASSERT_EQ(v.grid_cols, c.cols);
        const std::vector<point3> p = world();

        std::vector<double> x, y, z;
        for (const point3& q : p) x.push_back(q.x), y.push_back(q.y), z.push_back(q.z);
        std::vector<uint8_t> usable(p.size(), 1);
        // The exact intervals (every file), and the screen's depth map.
        for (bool screen : {false, true}) {
        if (screen && !c.screen) continue;
        SCOPED_TRACE(screen ? "the screen's depth map" : "exact intervals");
        hidden_surface surface;
        surface.build(core, x, y, z, usable, c.rows, c.cols, screen);

        reference ref;
        double w_lo = HUGE_VAL, w_hi = -HUGE_VAL;
        std::vector<point3> view(p.size());
        for (size_t i = 0; i < p.size(); i++) {
            double q[3];
            ASSERT_TRUE(core.view_point(p[i].x, p[i].y, p[i].z, q));
            view[i] = {q[0], q[1], q[2]};
            w_lo = std::min(w_lo, q[2]), w_hi = std::max(w_hi, q[2]);
        }
        ref.w_span = w_hi - w_lo;
        for (int r = 0; r + 1 < c.rows; r++)
            for (int k = 0; k + 1 < c.cols; k++) {
                const int a = r * c.cols + k, b = a + 1, d = a + c.cols, e = d + 1;
                for (auto [i, j, l] : {std::array<int, 3>{a, b, e}, std::array<int, 3>{a, e, d}}) {
                    const point3 *P = &view[static_cast<size_t>(i)], *Q = &view[static_cast<size_t>(j)],
                                 *R = &view[static_cast<size_t>(l)];
                    ref.tris.push_back({{P->x, Q->x, R->x},
                                        {P->y, Q->y, R->y},
                                        {P->z, Q->z, R->z},
                                        {std::min({P->x, Q->x, R->x}), std::min({P->y, Q->y, R->y})},
                                        {std::max({P->x, Q->x, R->x}), std::max({P->y, Q->y, R->y})}});
                }
            }

        // The segments: every edge of the mesh, and lines through the box
        // from random points to random points (as data drawn with it).
        struct seg {
            point3 a, b;
            int ia, ib;
        };
        std::vector<seg> segs;
        for (int r = 0; r < c.rows; r++)
            for (int k = 0; k < c.cols; k++) {
                const int i = r * c.cols + k;
                if (k + 1 < c.cols) segs.push_back({p[static_cast<size_t>(i)], p[static_cast<size_t>(i + 1)], i, i + 1});
                if (r + 1 < c.rows)
                    segs.push_back({p[static_cast<size_t>(i)], p[static_cast<size_t>(i + c.cols)], i, i + c.cols});
            }
        std::uniform_real_distribution<double> in_box(0, 1);
        auto random_point = [&] {
            return point3{v.box_min[0] + (v.box_max[0] - v.box_min[0]) * in_box(random) - v.origin[0],
                          v.box_min[1] + (v.box_max[1] - v.box_min[1]) * in_box(random) - v.origin[1],
                          v.box_min[2] + (v.box_max[2] - v.box_min[2]) * in_box(random) - v.origin[2]};
        };
        for (int i = 0; i < 40; i++) segs.push_back({random_point(), random_point(), -1, -1});

        long hidden_samples = 0, shown_samples = 0;
        int wrong_shown = 0, wrong_hidden = 0;
        for (const seg& s : segs) {
            recording_reset();
            const double a[3] = {s.a.x, s.a.y, s.a.z}, b[3] = {s.b.x, s.b.y, s.b.z};
            surface.segment(a, b, s.ia, s.ib);
            const std::vector<device_call> drawn = rec.lines();
            double qa[3], qb[3];
            ASSERT_TRUE(core.view_point(a[0], a[1], a[2], qa));
            ASSERT_TRUE(core.view_point(b[0], b[1], b[2], qb));
            const double length = std::hypot(qb[0] - qa[0], qb[1] - qa[1]);
            const int samples = std::clamp(static_cast<int>(length / 4), 2, 100);
            for (int k = 1; k < samples; k++) {
                // Samples along the segment in space (the picture's own
                // parametrisation differs in perspective).
                const double t = static_cast<double>(k) / samples;
                double q[3];
                core.view_point(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, q);
                if (std::hypot(q[0] - qa[0], q[1] - qa[1]) < 3 || std::hypot(q[0] - qb[0], q[1] - qb[1]) < 3) continue;
                // Clear only when it holds 2.5 units on either side along
                // the segment too (where the segment pierces the surface
                // its depth passes the surface's there).
                int answer = ref.hidden(q[0], q[1], q[2], 2.0);
                for (double side : {-2.5, 2.5}) {
                    const double u = std::clamp(t + side / length, 0.0, 1.0);
                    double r[3];
                    core.view_point(a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u, r);
                    if (ref.hidden(r[0], r[1], r[2], 2.0) != answer) answer = -1;
                }
                if (answer < 0) continue;
                // The distance from the sample's picture to what was drawn.
                double nearest = HUGE_VAL;
                for (const device_call& l : drawn) {
                    const double du = l.c - l.a, dv = l.d - l.b, len2 = du * du + dv * dv;
                    double f = len2 > 0 ? ((q[0] - l.a) * du + (q[1] - l.b) * dv) / len2 : 0;
                    f = std::clamp(f, 0.0, 1.0);
                    nearest = std::min(nearest, std::hypot(q[0] - (l.a + f * du), q[1] - (l.b + f * dv)));
                }
                if (answer == 1) {
                    hidden_samples++;
                    if (nearest < 0.9) {
                        wrong_shown++;
                        if (getenv("DEBUG_HIDDEN"))
                            fprintf(stderr, "shown: seg %d-%d t=%g at %g,%g w=%g nearest %g length %g\n", s.ia, s.ib, t,
                                    q[0], q[1], q[2], nearest, length);
                    }
                } else {
                    shown_samples++;
                    if (nearest > 1.5) {
                        wrong_hidden++;
                        if (getenv("DEBUG_HIDDEN"))
                            fprintf(stderr, "hidden: seg %d-%d t=%g at %g,%g w=%g nearest %g length %g\n", s.ia, s.ib, t,
                                    q[0], q[1], q[2], nearest, length);
                    }
                }
            }
        }
        // Both answers occur often, and neither is ever wrong.
        EXPECT_GT(hidden_samples, 150);
        EXPECT_GT(shown_samples, 150);
        EXPECT_EQ(wrong_shown, 0) << "of " << hidden_samples << " hidden samples";
        EXPECT_EQ(wrong_hidden, 0) << "of " << shown_samples << " samples in sight";
        }
    }
}

// Whoever draws can follow the hiding and stop it: the report is asked
// with 0 as the work begins, with growing shares below 1 every thousand
// segments or so, and with 1 at the end; an answer of false stops the work,
// and nothing more is drawn through the surface.
struct told {
    std::vector<double> shares;
    size_t stop_at = 0;  // answers false to this call (0: never)
    static bool report(void* context, double done) {
        told& t = *static_cast<told*>(context);
        t.shares.push_back(done);
        return t.stop_at == 0 || t.shares.size() < t.stop_at;
    }
};

TEST_F(HiddenLines, ProgressIsToldAndCanStopTheWork) {
    const int rows = 40, cols = 40;
    draw(grid_text(rows, cols, waves), {"-o", "5", "-8", "6"});
    const std::vector<point3> p = world();
    std::vector<double> x, y, z;
    for (const point3& q : p) x.push_back(q.x), y.push_back(q.y), z.push_back(q.z);
    const std::vector<uint8_t> usable(p.size(), 1);
    const int edges = rows * (cols - 1) + cols * (rows - 1);  // 3120
    auto every_edge = [&](hidden_surface& surface) {
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                const int i = r * cols + c;
                const double a[3] = {x[size_t(i)], y[size_t(i)], z[size_t(i)]};
                for (int j : {c + 1 < cols ? i + 1 : -1, r + 1 < rows ? i + cols : -1}) {
                    if (j < 0) continue;
                    const double b[3] = {x[size_t(j)], y[size_t(j)], z[size_t(j)]};
                    surface.segment(a, b, i, j);
                }
            }
    };

    told all;
    hidden_surface surface;
    surface.follow({told::report, &all}, edges);
    surface.build(dw->core, x, y, z, usable, rows, cols);
    recording_reset();
    every_edge(surface);
    const size_t drawn = rec.lines().size();
    surface.finish();
    ASSERT_GE(all.shares.size(), 5u);  // 0, then at segments 1, 1025, 2049 and 3073, then 1
    EXPECT_EQ(all.shares.front(), 0);
    EXPECT_EQ(all.shares.back(), 1);
    for (size_t i = 1; i + 1 < all.shares.size(); i++) {
        EXPECT_GE(all.shares[i], all.shares[i - 1]);
        EXPECT_LT(all.shares[i], 1);
    }
    EXPECT_GT(all.shares[all.shares.size() - 2], 0.9);  // the last before the end: 3073 of 3120
    EXPECT_FALSE(surface.stopped());

    // Stopped at its third report (segment 1025): nothing after it drawn.
    told stopping;
    stopping.stop_at = 3;
    hidden_surface stopped;
    stopped.follow({told::report, &stopping}, edges);
    stopped.build(dw->core, x, y, z, usable, rows, cols);
    recording_reset();
    every_edge(stopped);
    EXPECT_TRUE(stopped.stopped());
    EXPECT_EQ(stopping.shares.size(), 3u);
    EXPECT_GT(rec.lines().size(), 0u);
    EXPECT_LT(rec.lines().size(), drawn / 2);
    const double above[3] = {0, 0, 50};
    EXPECT_FALSE(stopped.visible(above));
    EXPECT_TRUE(surface.visible(above));

    // Through a drawing: a file's picture is followed (a screen's is not).
    auto draw_told = [&](hiding_progress told_to, bool screen) {
        SetUp();
        recording_reset(true, true, 3, screen);
        write_file("g.dat", grid_text(rows, cols, waves));
        command = std::make_unique<args>(std::vector<std::string>{"zelk", "g.dat", "--table", "--hidden", "--no-ticks",
                                                                  "-o", "5", "-8", "6"});
        plotted = plot_from(*command, recording());
        dw = std::make_unique<drawing>(*plotted, recording());
        if (!screen) dw->hiding = told_to;  // (as the program's run gives a hard copy's drawing)
        dw->start();
        dw->draw_frame();
    };
    told scene;
    draw_told({told::report, &scene}, false);
    EXPECT_FALSE(dw->hiding_stopped);
    ASSERT_GE(scene.shares.size(), 4u);
    EXPECT_EQ(scene.shares.front(), 0);
    EXPECT_EQ(scene.shares.back(), 1);
    told halted;
    halted.stop_at = 2;
    draw_told({told::report, &halted}, false);
    EXPECT_TRUE(dw->hiding_stopped);
    told screen;
    dw = nullptr;
    recording_reset(true, true, 3, true);
    {
        // A screen's frames read their depth map: nothing to follow, even
        // when a hook is given.
        write_file("g.dat", grid_text(rows, cols, waves));
        command = std::make_unique<args>(std::vector<std::string>{"zelk", "g.dat", "--table", "--hidden", "--no-ticks",
                                                                  "-o", "5", "-8", "6"});
        plotted = plot_from(*command, recording());
        dw = std::make_unique<drawing>(*plotted, recording());
        dw->hiding = {told::report, &screen};
        dw->start();
        dw->draw_frame();
    }
    EXPECT_TRUE(screen.shares.empty());
}

// The file programs' progress line on standard error: on a terminal from
// the first second on, rewritten in place at most ten times a second and
// wiped at the end; in a log a plain line every ten seconds and one at the
// end, none with --quiet; nothing for work of a second.
TEST(HidingProgress, OnATerminalAndInALog) {
    const struct {
        const char* what;
        bool terminal, quiet;
        std::vector<std::pair<double, double>> at;  // share done, seconds
        const char* written;
    } cases[] = {
        {"a terminal, a long job",
         true,
         false,
         {{0, 0}, {0.1, 0.5}, {0.37, 1.2}, {0.38, 1.25}, {0.40, 1.31}, {0.40, 1.5}, {1, 2}},
         "\rzelksvg: hiding lines  37%\rzelksvg: hiding lines  40%\r\033[K"},
        {"a terminal, quiet: shown all the same",
         true,
         true,
         {{0, 0}, {0.5, 1.5}, {1, 2}},
         "\rzelksvg: hiding lines  50%\r\033[K"},
        {"a terminal, work of a second", true, false, {{0, 0}, {0.5, 0.6}, {1, 0.9}}, ""},
        {"a log, a long job",
         false,
         false,
         {{0, 0}, {0.3, 5}, {0.5, 10.5}, {0.55, 15}, {0.9, 20.1}, {1, 25}},
         "zelksvg: hiding lines 50%\nzelksvg: hiding lines 90%\nzelksvg: hiding lines 100%\n"},
        {"a log, quiet", false, true, {{0, 0}, {0.3, 5}, {0.5, 10.5}, {0.9, 20.1}, {1, 25}}, ""},
        {"a log, work of a few seconds", false, false, {{0, 0}, {0.5, 3}, {1, 6}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        progress_line line(out, c.terminal, c.quiet, "zelksvg");
        for (const auto& [done, seconds] : c.at) line.at(done, seconds);
        fclose(out);
        EXPECT_EQ(std::string(text, size), c.written);
        free(text);
    }
}

// Through the scene: a grid found in a table is drawn as its mesh, and
// with --hidden a marker behind it is not drawn while one in front is.
// Many segments at once (a large mesh's) are worked out on two threads and
// drawn in their order: the very lines the one-by-one drawing draws, from
// outside the surface and from an observer among it (segments reaching the
// eye are drawn by the core); and a stop by the report ends them too.
TEST_F(HiddenLines, ManySegmentsAtOnceAsOneByOne) {
    const int rows = 100, cols = 100;  // 19800 edges: past two chunks of the work
    for (const std::vector<std::string>& view :
         {std::vector<std::string>{"-o", "5", "-8", "6"}, std::vector<std::string>{"-o", "0.3", "-0.2", "0.4"}}) {
        SCOPED_TRACE(view[1]);
        draw(grid_text(rows, cols, waves), view);
        const std::vector<point3> p = world();
        std::vector<double> x, y, z;
        for (const point3& q : p) x.push_back(q.x), y.push_back(q.y), z.push_back(q.z);
        const std::vector<uint8_t> usable(p.size(), 1);
        std::vector<hidden_surface::mesh_edge> edges;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                const int i = r * cols + c;
                for (int j : {c + 1 < cols ? i + 1 : -1, r + 1 < rows ? i + cols : -1})
                    if (j >= 0)
                        edges.push_back({{x[size_t(i)], y[size_t(i)], z[size_t(i)]},
                                         {x[size_t(j)], y[size_t(j)], z[size_t(j)]}, i, j, 0});
            }
        auto lines_of = [&](bool at_once, size_t stop_at) {
            told t;
            t.stop_at = stop_at;
            hidden_surface surface;
            surface.follow({told::report, &t}, static_cast<double>(edges.size()));
            surface.build(dw->core, x, y, z, usable, rows, cols);
            recording_reset();
            if (at_once) {
                surface.segments(edges);
            } else {
                for (const auto& e : edges) surface.segment(e.a, e.b, e.a_id, e.b_id, e.grid);
            }
            // Every call the device had, in order.
            std::vector<std::string> calls;
            for (const device_call& c : rec.calls)
                calls.push_back(c.what + " " + std::to_string(c.a) + " " + std::to_string(c.b) + " " +
                                std::to_string(c.c) + " " + std::to_string(c.d) + " " + c.text);
            return calls;
        };
        const auto one = lines_of(false, 0), many = lines_of(true, 0);
        EXPECT_GT(one.size(), edges.size() / 4);
        EXPECT_TRUE(one == many) << one.size() << " calls one by one, " << many.size() << " at once";
        // Stopped at the fifth report (segment 4097): the same lines as one
        // by one, and fewer than all.
        const auto stopped_one = lines_of(false, 5), stopped_many = lines_of(true, 5);
        EXPECT_TRUE(stopped_one == stopped_many);
        EXPECT_LT(stopped_many.size(), one.size() / 2);
    }
}

TEST_F(HiddenLines, MarkersAndTheMeshInTheScene) {
    // A flat 5 by 5 sheet at z = 0 seen from above, and a second data set of
    // two markers, one above it and one below.
    std::string data = grid_text(5, 5, [](double a, double b) { return point3{a, b, 0.0}; });
    data += "\n0.5 0.5 1\n0.5 0.5 -1\n";  // (after the blank line that ends the last scan: two)
    auto markers = [&](bool hidden) {
        SetUp();
        std::vector<std::string> all = {"zelk", "g.dat", "--table", "--no-ticks", "-o", "0.3", "0.2", "9", "-m", "1", "-33"};
        if (hidden) all.push_back("--hidden");
        run(data, all);
        EXPECT_EQ(plotted->data.grid_rows, 5);
        EXPECT_EQ(plotted->data.grid_cols, 5);
        // The markers' strokes: the lines in neither the mesh's pen (0),
        // the axes' (1) nor the box's (5).
        int n = 0, pen = 0;
        for (const device_call& c : rec.calls) {
            if (c.what == "color") pen = c.a;
            n += c.what == "line" && pen != 0 && pen != 1 && pen != 5;
        }
        return n;
    };
    const int both = markers(false);
    EXPECT_GT(both, 0);
    EXPECT_EQ(markers(true) * 2, both);
}

// A line behind a surface exactly along its mesh lines or its diagonals
// is hidden like one just off them (a point on a triangle's side is
// inside it), here a sheet standing across the view, seen square on, at
// steps of 0.2 that no binary fraction holds.
TEST_F(HiddenLines, ALineBehindAlongTheMeshOrItsDiagonalsIsCut) {
    std::string data;
    char line[100];
    for (int r = 0; r <= 10; r++) {  // z from -1 to 1, a scan a height
        for (int c = 0; c <= 10; c++) {
            snprintf(line, sizeof line, "%.9g 0 %.9g\n", -1 + 0.2 * c, -1 + 0.2 * r);
            data += line;
        }
        data += "\n";
    }
    run(data, {"zelk", "g.dat", "--table", "--hidden", "--no-ticks", "--y-range", "-1,1", "-o", "0", "-9", "0", "-p"});
    ASSERT_EQ(plotted->data.grid_rows, 11);
    const plot_data& v = plotted->data;
    const std::vector<point3> p = world();
    std::vector<double> x, y, z;
    for (const point3& q : p) x.push_back(q.x), y.push_back(q.y), z.push_back(q.z);
    const std::vector<uint8_t> usable(p.size(), 1);
    hidden_surface surface;
    surface.build(dw->core, x, y, z, usable, 11, 11);
    // The ink a line from a to b (data values) leaves, in device units.
    auto ink = [&](double ax, double ay, double az, double bx, double by, double bz) {
        recording_reset();
        const double a[3] = {ax * v.cube[0] - v.origin[0], ay * v.cube[1] - v.origin[1], az * v.cube[2] - v.origin[2]};
        const double b[3] = {bx * v.cube[0] - v.origin[0], by * v.cube[1] - v.origin[1], bz * v.cube[2] - v.origin[2]};
        surface.segment(a, b, -1, -1);
        double length = 0;
        for (const device_call& l : rec.lines()) length += std::hypot(l.c - l.a, l.d - l.b);
        return length;
    };
    const double lines[][4] = {
        // x0, z0, x1, z1 on the sheet's picture
        {-1, -0.4, 1, -0.4},  // along a row of the mesh
        {-1, -1, 1, -1},      // along its lowest row: its edge
        {0.2, -1, 0.2, 1},    // along a column
        {-1, 1, -1, -1},      // along its side
        {-1, -1, 1, 1},       // along the diagonals of the quadrilaterals' triangles
        {-0.6, -1, 1, 0.6},   // along other diagonals
        {-1, -0.3, 1, -0.3},  // between the mesh lines
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << l[0] << "," << l[1] << " to " << l[2] << "," << l[3]);
        const double in_front = ink(l[0], -0.5, l[1], l[2], -0.5, l[3]);
        EXPECT_GT(in_front, 100);  // drawn whole in front
        EXPECT_EQ(ink(l[0], 0.5, l[1], l[2], 0.5, l[3]), 0);  // and not at all behind
    }
    // Beside the sheet, behind it: drawn.
    EXPECT_GT(ink(-1.2, 0.5, -1, -1.2, 0.5, 1), 100);
    // A point on a side of the mesh, behind it, is out of sight.
    const double on_side[3] = {0.2 * v.cube[0] - v.origin[0], 0.5 * v.cube[1] - v.origin[1], -0.4 * v.cube[2] - v.origin[2]};
    EXPECT_FALSE(surface.visible(on_side));
}

// Two surfaces: the nearer hides the farther (the lines of both are drawn
// through one structure of all their triangles).
TEST_F(HiddenLines, SurfacesHideEachOther) {
    // Two flat sheets seen square on from -y: one at y = -0.5, x from -1 to
    // 1, z from -1 to 1; one behind it at y = 0.5, x from 0 to 2, its rows
    // at heights between the first's and its top row above it.
    auto sheet = [](double x0, double y, double z0) {
        std::string s;
        char line[100];
        for (int r = 0; r < 5; r++) {
            for (int c = 0; c < 5; c++) {
                snprintf(line, sizeof line, "%.9g %.9g %.9g\n", x0 + 0.5 * c, y, z0 + 0.5 * r);
                s += line;
            }
            s += "\n";
        }
        return s;
    };
    const std::string data = sheet(-1, -0.5, -1) + "\n" + sheet(0, 0.5, -0.75);
    run(data, {"zelk", "g.dat", "--table", "--hidden", "--no-ticks", "-o", "0", "-9", "0", "-p"});
    ASSERT_EQ(plotted->sc.surfaces.size(), 2u);
    EXPECT_EQ(plotted->sc.surfaces[1].first, 25);
    const plot_data& v = plotted->data;
    auto page = [&](double x, double y, double z, double out[2]) {
        return dw->core.project_point(x * v.cube[0] - v.origin[0], y * v.cube[1] - v.origin[1], z * v.cube[2] - v.origin[2], out);
    };
    // The mesh's ink along a back row (a level line on the page at its
    // height) between the pictures of x = a and x = b.
    auto ink_along = [&](double z, double a, double b) {
        double pa[2], pb[2];
        EXPECT_TRUE(page(a, 0.5, z, pa));
        EXPECT_TRUE(page(b, 0.5, z, pb));
        const double lo = std::min(pa[0], pb[0]), hi = std::max(pa[0], pb[0]);
        double length = 0;
        int pen = 0;
        for (const device_call& c : rec.calls) {
            if (c.what == "color") pen = c.a;
            if (c.what != "line" || pen != 0 || c.b != c.d || std::abs(c.b - pa[1]) > 1) continue;
            length += std::max(0.0, std::min<double>(hi, std::max(c.a, c.c)) - std::max<double>(lo, std::min(c.a, c.c)));
        }
        return std::make_pair(length, hi - lo);
    };
    for (double z : {-0.75, -0.25, 0.25, 0.75}) {
        SCOPED_TRACE(z);
        const auto behind = ink_along(z, 0, 1), beside = ink_along(z, 1, 2);
        EXPECT_GT(behind.second, 50);
        EXPECT_LT(behind.first, 2);  // behind the front sheet: hidden
        EXPECT_GT(beside.first, beside.second - 2);  // beside it: drawn
    }
    const auto above = ink_along(1.25, 0, 2);  // the top row, above the front sheet
    EXPECT_GT(above.first, above.second - 2);
}

}  // namespace

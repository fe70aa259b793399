// The line painter against cairo, which it stands in for: the same runs
// stroked by cairo (round caps and joins, antialiased) and painted by
// line_painter must give nearly the same pixels, and exactly the same
// where a pixel is well inside or well outside the line.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "line_painter.h"

namespace {

struct run {
    std::vector<double> points;  // x, y pairs in pixels
    double width;
};

const int W = 120, H = 90;

// Darkness 0..255 of each pixel of a white image after the runs in black.
std::vector<int> by_cairo(const std::vector<run>& runs) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const run& r : runs) {
        cairo_set_line_width(cr, r.width);
        cairo_move_to(cr, r.points[0], r.points[1]);
        for (size_t i = 2; i < r.points.size(); i += 2) cairo_line_to(cr, r.points[i], r.points[i + 1]);
        if (r.points.size() == 2) cairo_line_to(cr, r.points[0], r.points[1]);
        cairo_stroke(cr);
    }
    cairo_surface_flush(s);
    std::vector<int> dark(W * H);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint32_t word;
            memcpy(&word, data + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
            dark[y * W + x] = 255 - static_cast<int>(word & 255);
        }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return dark;
}

std::vector<int> by_painter(const std::vector<run>& runs, int lattice = 0) {
    std::vector<uint32_t> image(W * H, 0xffffff);
    line_painter p;
    p.attach(reinterpret_cast<unsigned char*>(image.data()), W, H, 4 * W, lattice);
    const double black[3] = {0, 0, 0};
    for (const run& r : runs) {
        if (r.points.size() == 2) p.segment(r.points[0], r.points[1], r.points[0], r.points[1], r.width);
        for (size_t i = 2; i < r.points.size(); i += 2)
            p.segment(r.points[i - 2], r.points[i - 1], r.points[i], r.points[i + 1], r.width);
        p.finish_run(black);
    }
    std::vector<int> dark(W * H);
    for (int i = 0; i < W * H; i++) dark[i] = 255 - static_cast<int>(image[i] & 255);
    return dark;
}

// A dense curve of many short segments, as a million points make.
run dense_spiral() {
    run r{{}, 1.5};
    for (int i = 0; i <= 3000; i++) {
        const double t = i * 0.01;
        r.points.push_back(60 + (10 + t) * std::cos(t));
        r.points.push_back(45 + (10 + t) * std::sin(t) * 0.8);
    }
    return r;
}

TEST(LinePainter, PaintsWhatCairoStrokes) {
    const std::vector<std::pair<const char*, std::vector<run>>> cases = {
        {"long diagonal", {{{10.3, 12.7, 100.2, 70.9}, 1.5}}},
        {"level and upright", {{{5, 20.5, 110, 20.5}, 3}, {{60.5, 5, 60.5, 85}, 3}}},
        {"a dot", {{{40.25, 40.75}, 4.5}}},
        {"short steps", {{{10, 10, 10.4, 10.3, 10.9, 10.5, 11.6, 10.6, 12.5, 10.4, 13.3, 9.9}, 1.5}}},
        {"thin", {{{10, 80, 110, 60}, 0.5}}},
        {"wide corner", {{{20, 70, 60, 20, 100, 70}, 9}}},
        {"dense spiral", {dense_spiral()}},
    };
    for (const auto& [name, runs] : cases) {
        SCOPED_TRACE(name);
        const std::vector<int> want = by_cairo(runs), got = by_painter(runs);
        long ink_want = 0, ink_got = 0;
        int worst = 0;
        for (int i = 0; i < W * H; i++) {
            ink_want += want[i], ink_got += got[i];
            worst = std::max(worst, std::abs(want[i] - got[i]));
            // Solid where cairo is solid, nearly blank where it is blank (a
            // line thinner than a pixel is painted a pixel wide, lighter).
            if (want[i] == 255) {
                EXPECT_GE(got[i], 230) << "pixel " << i % W << "," << i / W;
            } else if (want[i] == 0) {
                EXPECT_LE(got[i], 40) << "pixel " << i % W << "," << i / W;
            }
        }
        ASSERT_GT(ink_want, 0);
        // The same ink within 8 %, no pixel more than a quarter off (cairo
        // samples coverage on a grid, the painter by distance).
        EXPECT_NEAR(static_cast<double>(ink_got) / ink_want, 1.0, 0.08);
        EXPECT_LE(worst, 64);
    }
}

// A run of many thousands of segments (painted on a thread of its own as
// they come) against cairo, several runs in turn; and in the reverse order,
// the very same pixels.
TEST(LinePainter, ALongRunIsPaintedWholeWhateverItsOrder) {
    run long_run{{}, 1.5}, back{{}, 1.5};
    for (int i = 0; i <= 40000; i++) {
        const double t = i * 0.0031;
        long_run.points.push_back(60 + (8 + t) * std::cos(t * 7.3));
        long_run.points.push_back(45 + (8 + t) * std::sin(t * 7.3) * 0.7);
    }
    for (size_t i = long_run.points.size(); i >= 2; i -= 2) {
        back.points.push_back(long_run.points[i - 2]);
        back.points.push_back(long_run.points[i - 1]);
    }
    const std::vector<run> runs = {long_run, {{10, 80, 110, 80}, 3}, long_run};
    const std::vector<int> want = by_cairo(runs), got = by_painter(runs);
    long ink_want = 0, ink_got = 0;
    for (int i = 0; i < W * H; i++) {
        ink_want += want[i], ink_got += got[i];
        if (want[i] == 255) {
            EXPECT_GE(got[i], 230) << "pixel " << i % W << "," << i / W;
        } else if (want[i] == 0) {
            EXPECT_LE(got[i], 40) << "pixel " << i % W << "," << i / W;
        }
    }
    EXPECT_NEAR(static_cast<double>(ink_got) / ink_want, 1.0, 0.08);
    EXPECT_EQ(by_painter({long_run}), by_painter({back}));
}

TEST(LinePainter, ClipsToTheImageAndSurvivesWildCoordinates) {
    const std::vector<run> runs = {{{-50, -50, 200, 150}, 3},
                                   {{-1e300, 5, 1e300, 5}, 1.5},
                                   {{NAN, 1, 5, 5}, 1.5},
                                   {{119.9, 89.9, 130, 100}, 6}};
    const std::vector<int> got = by_painter(runs);
    long ink = 0;
    for (int v : got) ink += v;
    EXPECT_GT(ink, 0);
    // The first run crosses the whole image: at x = 60 it is at y = 38.
    EXPECT_GE(got[38 * W + 60], 200);
}

// Segments that end on a lattice (a device's whole units) are painted from
// patterns worked out once a width: the picture must be the one painted
// segment by segment, pixel for pixel, for short and long steps, dots,
// points off the lattice, the image's edges, and more widths than the
// patterns are kept for (some too wide for them).
TEST(LinePainter, LatticeSegmentsArePaintedAsAnyOther) {
    for (const int lattice : {1, 2, 4, 8}) {
        std::vector<run> runs;
        uint32_t seed = 12345u + static_cast<uint32_t>(lattice);
        auto next = [&seed](int n) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
        };
        const double widths[] = {1.5, 0.8, 3, 1.5, 2.2, 9, 1.2, 0.8};
        for (const double width : widths) {
            run r{{}, width};
            // A walk on the lattice, some of it beyond the image's edges.
            int x = next(W * lattice), y = next(H * lattice);
            for (int i = 0; i < 8000; i++) {
                const int step = lattice <= 2 ? 2 * lattice + 1 : 2;  // (mostly within the patterns' reach)
                const int reach = next(10) == 0 ? 12 * lattice : step;
                x += next(2 * reach + 1) - reach, y += next(2 * reach + 1) - reach;
                if (x < -4 * lattice || x > (W + 4) * lattice) x = W * lattice / 2;
                if (y < -4 * lattice || y > (H + 4) * lattice) y = H * lattice / 2;
                const double off = next(50) == 0 ? 0.3 / lattice : 0;  // now and then off the lattice
                r.points.push_back(static_cast<double>(x) / lattice + off);
                r.points.push_back(static_cast<double>(y) / lattice);
                if (next(20) == 0) {  // a dot: the same point twice
                    r.points.push_back(static_cast<double>(x) / lattice);
                    r.points.push_back(static_cast<double>(y) / lattice);
                }
            }
            runs.push_back(r);
        }
        // Short segments each a run of its own, apart: every pixel of
        // theirs is laid over the image by its own run.
        for (int i = 0; i < 3000; i++) {
            const int x = next(W / 4) * 4 * lattice, y = next(H / 4) * 4 * lattice;
            runs.push_back(run{{static_cast<double>(x) / lattice, static_cast<double>(y) / lattice,
                                static_cast<double>(x + next(5) - 2) / lattice, static_cast<double>(y + next(5) - 2) / lattice},
                               1.5});
        }
        const std::vector<int> plain = by_painter(runs), patterned = by_painter(runs, lattice);
        long differ = 0, ink = 0;
        for (int i = 0; i < W * H; i++) differ += plain[i] != patterned[i], ink += plain[i] > 0;
        EXPECT_EQ(differ, 0) << "lattice " << lattice;
        EXPECT_GT(ink, W * H / 4) << "lattice " << lattice;
    }
}

}  // namespace

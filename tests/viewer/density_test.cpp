// --density: points counted in the device's image cells where the view
// puts them, cells coloured by their counts through the palette, the colour
// bar labelled with the counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "density.h"
#include "error.h"
#include "palette.h"
#include "plot_testing.h"
#include "recording_device.h"
#include "scratch.h"
#include "viewer.h"

namespace {

uint32_t rgb_word(int palette, double t) {
    double rgb[3];
    palette_colour(palette, t, rgb);
    uint32_t c = 0;
    for (int k = 0; k < 3; k++) c = (c << 8) | static_cast<uint32_t>(std::lround(rgb[k] * 255));
    return c;
}

TEST(DensityColour, CountsMapThroughThePaletteLinearlyOrByTheirLogarithm) {
    const int viridis = palette_index("viridis"), magma = palette_index("magma");
    struct row {
        int palette;
        bool log;
        uint64_t count, most;
        double t;  // where on the palette; < 0: the cell stays clear
    } rows[] = {
        {viridis, false, 0, 10, -1},     {viridis, true, 0, 10, -1},
        {viridis, false, 10, 10, 1.0},   {viridis, false, 5, 10, 0.5},  {magma, false, 1, 4, 0.25},
        {viridis, true, 100, 100, 1.0},  {viridis, true, 10, 100, 0.5}, {viridis, true, 1, 100, 0.0},
        {magma, true, 1, 1, 1.0},  // one point at most: the top of the scale
    };
    for (const row& r : rows) {
        const uint32_t got = density_colour(r.palette, r.log, r.count, r.most);
        if (r.t < 0)
            EXPECT_EQ(got, IMAGE_CLEAR) << r.count;
        else
            EXPECT_EQ(got, rgb_word(r.palette, r.t)) << r.count << " of " << r.most << (r.log ? " log" : "");
    }
}

// A view whose matrix is the identity in x and y: device (x, y) is the
// point's (x, y) and z does not matter; cells of 10 by 10 units.
density_view plain_view(int w, int h) {
    density_view v;
    v.matrix[0][0] = 1, v.matrix[1][1] = 1, v.matrix[2][2] = 1;
    for (int k = 0; k < 3; k++) v.inside_lo[k] = -1e9, v.inside_hi[k] = 1e9;
    v.window[0] = 0, v.window[1] = w * 10 - 1, v.window[2] = 0, v.window[3] = h * 10 - 1;
    v.unit[0] = v.unit[1] = 10;
    v.width = w, v.height = h;
    return v;
}

TEST(DensityCount, EachPointFallsInTheCellOfItsDevicePointOnceInsideTheBoxAndWindow) {
    density_view v = plain_view(4, 3);
    v.inside_lo[2] = 0, v.inside_hi[2] = 1;  // z outside 0..1: outside the box
    const double x[] = {5, 5, 15, 39, 0, 25, 50, -1, 5, NAN};
    const double y[] = {5, 9, 5, 29, 0, 12, 5, 5, 5, 5};
    const double z[] = {0, 1, 0.5, 0, 0, 0, 0, 0, 2, 0};
    std::vector<uint64_t> counts(12, 0);
    count_arrays(v, x, y, z, 10, counts.data());
    const std::vector<uint64_t> expected = {
        3, 1, 0, 0,  // (5,5) (5,9) (0,0); (15,5)
        0, 0, 1, 0,  // (25,12)
        0, 0, 0, 1,  // (39,29); x 50 and -1 outside the window, z 2 outside the box, NaN nowhere
    };
    EXPECT_EQ(counts, expected);
}

TEST(DensityCount, RowsOfFloatsOrDoublesWithMoreColumnsCountAsTheirFirstThree) {
    const density_view v = plain_view(2, 1);
    const float f[] = {5, 5, 0, 99, 15, 5, 0, 99};
    const double d[] = {5, 5, 0, 99, 15, 5, 0, 99};
    std::vector<uint64_t> a(2, 0), b(2, 0);
    count_rows(v, f, 2, 4, a.data());
    count_rows(v, d, 2, 4, b.data());
    EXPECT_EQ(a, (std::vector<uint64_t>{1, 1}));
    EXPECT_EQ(b, a);
}

TEST(DensityCount, PerspectiveDividesByDepthAndDropsPointsAtOrBehindTheEye) {
    density_view v = plain_view(4, 1);
    v.perspective = 1;
    v.matrix[2][2] = 0, v.matrix[2][3] = 1, v.matrix[2][0] = 0;
    v.matrix[2][1] = 0;
    // Z = z + 1 here: (30, 5, 1) is at 15, 2.5; (5, 5, -1) has Z 0; (5, 5, -3) is behind.
    v.matrix[2][2] = 1;
    const double x[] = {30, 5, 5}, y[] = {5, 5, 5}, z[] = {1, -1, -3};
    std::vector<uint64_t> counts(4, 0);
    count_arrays(v, x, y, z, 3, counts.data());
    EXPECT_EQ(counts, (std::vector<uint64_t>{0, 1, 0, 0}));
}

// A window reaching left of and above the image: a device point less than a
// cell before it still falls in the first cell (the cell is the device
// point's, truncated), one a cell or more before it in none.  Long runs
// (thousands of points, in rows of three or four values, or in arrays)
// count as the points one at a time do.
TEST(DensityCount, AWindowBeyondTheImageAndLongRunsCountAsEachPointAlone) {
    density_view v = plain_view(4, 3);
    v.window[0] = -25, v.window[2] = -25;
    const double x[] = {-5, -10, -15, 5, 5, -9.99}, y[] = {5, 5, 5, -5, -10, -9.99}, z[] = {0, 0, 0, 0, 0, 0};
    std::vector<uint64_t> counts(12, 0);
    count_arrays(v, x, y, z, 6, counts.data());
    EXPECT_EQ(counts, (std::vector<uint64_t>{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    const density_view w = plain_view(7, 5);
    const int n = 5003;
    std::vector<double> xs(n), ys(n), zs(n, 0);
    std::vector<float> rows3(3 * n), rows4(4 * n);
    std::vector<uint64_t> expected(35, 0);
    for (int i = 0; i < n; i++) {
        // Points inside and outside the window, in a pattern of no period a chunk has.
        xs[i] = (i * 37 % 90) - 10 + 0.25, ys[i] = (i * 53 % 70) - 10 + 0.5;
        rows3[3 * i] = rows4[4 * i] = static_cast<float>(xs[i]);
        rows3[3 * i + 1] = rows4[4 * i + 1] = static_cast<float>(ys[i]);
        rows3[3 * i + 2] = rows4[4 * i + 2] = 0;
        if (xs[i] >= 0 && xs[i] <= 69 && ys[i] >= 0 && ys[i] <= 49)
            expected[static_cast<size_t>(static_cast<int>(ys[i] / 10) * 7 + static_cast<int>(xs[i] / 10))]++;
    }
    std::vector<uint64_t> a(35, 0), b(35, 0), c(35, 0);
    count_arrays(w, xs.data(), ys.data(), zs.data(), n, a.data());
    count_rows(w, rows3.data(), n, 3, b.data());
    count_rows(w, rows4.data(), n, 4, c.data());
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
    EXPECT_EQ(c, expected);
}

// A table of points for the recording device.
std::string cloud(int n) {
    std::string s;
    char line[96];
    for (int i = 0; i < n; i++) {
        // A helix wound tightly: many points share cells.
        const double t = i * 0.01;
        snprintf(line, sizeof line, "%.6f %.6f %.6f\n", std::cos(t), std::sin(t), t / 50);
        s += line;
    }
    return s;
}

TEST(DensityFrame, EveryPointInsideTheWindowIsCountedWhereTheCoreProjectsIt) {
    scratch_dir dir;
    write_file("helix.txt", cloud(3000));
    recording_reset();
    args a{"--density", "helix.txt"};
    auto p = plot_from(a, recording());
    drawing dw(*p, recording());
    dw.start();
    dw.begin_frame();
    frame f(dw.core, recording(), *p, dw.view);
    draw_density(f);
    ASSERT_EQ(rec.count("image"), 1);
    ASSERT_EQ(rec.image_width, recording().x_pixels / 10);
    ASSERT_EQ(rec.image_height, recording().y_pixels / 10);
    // Counted again from the core's own projection of each point.
    std::vector<uint64_t> expected(rec.image.size(), 0);
    const plot_data& d = p->data;
    for (int64_t i = 0; i < d.n; i++) {
        double at[2];
        ASSERT_TRUE(dw.core.project_point(d.x[i] - d.origin[0], d.y[i] - d.origin[1], d.z[i] - d.origin[2], at));
        expected[static_cast<size_t>(int(at[1] / 10)) * rec.image_width + static_cast<size_t>(int(at[0] / 10))]++;
    }
    uint64_t most = 0, total = 0;
    for (uint64_t c : expected) most = std::max(most, c), total += c;
    EXPECT_EQ(total, 3000u);
    EXPECT_EQ(f.density_most, most);
    for (size_t i = 0; i < expected.size(); i++)
        ASSERT_EQ(rec.image[i], density_colour(p->sc.palette, false, expected[i], most)) << "cell " << i;
}

TEST(DensityFrame, ThreadsCountWhatOneCounts) {
    // Enough points for the counting to be shared among threads.
    plot_data d;
    const int64_t n = 1000003;
    d.x.resize(n), d.y.resize(n), d.z.resize(n);
    for (int64_t i = 0; i < n; i++) d.x[i] = (i * 7919) % 400, d.y[i] = (i * 104729) % 300, d.z[i] = 0;
    d.n = n;
    const density_view v = plain_view(40, 30);
    std::vector<uint64_t> one(1200, 0);
    count_arrays(v, d.x.data(), d.y.data(), d.z.data(), n, one.data());
    const density_counts all = count_density(d, v);
    EXPECT_EQ(all.cells, one);
    uint64_t total = 0;
    for (uint64_t c : all.cells) total += c;
    EXPECT_EQ(total, static_cast<uint64_t>(n));
}

TEST(DensityFrame, TheColourBarRunsFromNoneToTheMostOrFromOneOnALogScale) {
    scratch_dir dir;
    write_file("helix.txt", cloud(3000));
    for (const char* scale : {"linear", "log"}) {
        recording_reset();
        args a{"--density", scale, "helix.txt"};
        auto p = plot_from(a, recording());
        drawing dw(*p, recording());
        dw.start();
        dw.draw_frame();
        std::vector<std::string> texts;
        for (const device_call& c : rec.calls)
            if (c.what == "text") texts.push_back(c.text);
        auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
        EXPECT_TRUE(has("points")) << scale;
        EXPECT_TRUE(has(std::string(scale) == "log" ? "1" : "0")) << scale;
        // The data are not drawn as lines as well: only the box, axes,
        // ticks and the bar's outline and ticks.
        EXPECT_LT(rec.count("line"), 300) << scale;
    }
}

// Held points (a density's, a screen's) of a large file are read in two
// halves side by side: the same points, marks and labels as read whole.
TEST(DensityReading, AFileReadInHalvesHoldsWhatItHoldsReadWhole) {
    scratch_dir dir;
    std::string text = "# x y z\n" + cloud(700);
    text += "\n1 2 3 first\n\n";  // a break and a labelled point near the middle
    text += cloud(900) + "4 5 6 last\n";
    write_file("t.txt", text);
    recording_reset();
    std::unique_ptr<plot> held[2];
    for (int halves = 0; halves < 2; halves++) {
        args a{"--density", "t.txt"};
        request r = checked_request(a, recording());
        r.halves_from = halves ? 1 : int64_t(1) << 40;
        held[halves] = plot_of(std::move(r), recording());
    }
    const plot_data &whole = held[0]->data, &split = held[1]->data;
    ASSERT_EQ(whole.n, 1602);
    ASSERT_EQ(split.n, whole.n);
    for (int64_t i = 0; i < whole.n; i++) {
        ASSERT_EQ(split.x[i], whole.x[i]) << i;
        ASSERT_EQ(split.y[i], whole.y[i]) << i;
        ASSERT_EQ(split.z[i], whole.z[i]) << i;
        ASSERT_EQ(split.marks[i], whole.marks[i]) << i;
    }
    ASSERT_EQ(split.labels.size(), whole.labels.size());
    for (size_t i = 0; i < whole.labels.size(); i++) {
        EXPECT_EQ(split.labels[i].point, whole.labels[i].point);
        EXPECT_STREQ(split.labels[i].text, whole.labels[i].text);
    }
    EXPECT_FALSE(whole.labels.empty());
}

TEST(DensityOptions, OnlyLinearOrLogAreTakenAfterItOrAfterAnEqualsSign) {
    recording_reset();
    {
        args a{"--density=cubic", "x.txt"};
        EXPECT_THROW(parse_request(a.argc(), a.data(), recording()), zelk_error);
    }
    {
        args a{"--density", "log", "x.txt"};
        request r = parse_request(a.argc(), a.data(), recording());
        EXPECT_EQ(r.density, density_scale::log);
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_STREQ(r.files[0], "x.txt");
    }
    {
        args a{"--density", "x.txt"};
        request r = parse_request(a.argc(), a.data(), recording());
        EXPECT_EQ(r.density, density_scale::linear);
        EXPECT_EQ(r.files.size(), 1u);
    }
}

TEST(DensityOptions, SurfacesAreNotDrawnWithIt) {
    recording_reset();
    for (const char* other : {"--hidden", "--color-by=z"}) {
        args a{"--density", other, "x.txt"};
        try {
            checked_request(a, recording());
            ADD_FAILURE() << other << " was taken";
        } catch (const zelk_error& e) {
            EXPECT_EQ(e.status, EXIT_USAGE);
            EXPECT_NE(e.err.find(std::string("not drawn with ") + (other[2] == 'h' ? "--hidden" : "--color-by")),
                      std::string::npos)
                << e.err;
        }
    }
}

}  // namespace

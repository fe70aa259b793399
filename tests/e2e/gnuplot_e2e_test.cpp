// Hidden lines beside gnuplot's `set hidden3d`: klein.dat (gnuplot's own
// example) and a 40 by 40 grid of sin(x)·cos(y), drawn by zelkpng and by
// gnuplot's pngcairo terminal at the same view (`set view 60,30`, parallel
// projection, each axis scaled to the same length).  gnuplot stretches its
// picture to the canvas, which changes no visibility, so its ink is mapped
// onto ours by the two pictures' extents, axis by axis; then every inked
// pixel of each must lie within 3 pixels of the other's ink, but for a few
// in a thousand.  The same comparison without --hidden must fail, so that
// it is known to tell.
#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// The dark pixels of a PNG (the mesh: ZELK's axes and box are coloured).
struct ink_map {
    int width = 0, height = 0;
    std::vector<unsigned char> ink;
    int x0 = INT_MAX, x1 = -1, y0 = INT_MAX, y1 = -1;  // their extent
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<size_t>(y) * width + x];
    }
};

bool read_ink(const std::string& path, ink_map& m) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(s);
        m.width = cairo_image_surface_get_width(s);
        m.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
        const unsigned char* data = cairo_image_surface_get_data(s);
        m.ink.assign(static_cast<size_t>(m.width) * m.height, 0);
        for (int y = 0; y < m.height; y++)
            for (int x = 0; x < m.width; x++) {
                uint32_t px;
                memcpy(&px, data + y * stride + x * 4, 4);
                const int a = alpha ? static_cast<int>(px >> 24) : 255;
                const int r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
                // (Premultiplied: transparent is the white sheet.)
                const bool dark = a > 128 && std::max({r, g, b}) * 255 < 110 * a;
                if (!dark) continue;
                m.ink[static_cast<size_t>(y) * m.width + x] = 1;
                m.x0 = std::min(m.x0, x), m.x1 = std::max(m.x1, x), m.y0 = std::min(m.y0, y), m.y1 = std::max(m.y1, y);
            }
    }
    cairo_surface_destroy(s);
    return ok && m.x1 > m.x0 && m.y1 > m.y0;
}

// `from`'s ink mapped onto `to` by their extents.
ink_map mapped(const ink_map& from, const ink_map& to) {
    ink_map m;
    m.width = to.width, m.height = to.height;
    m.ink.assign(static_cast<size_t>(m.width) * m.height, 0);
    const double sx = static_cast<double>(to.x1 - to.x0) / (from.x1 - from.x0);
    const double sy = static_cast<double>(to.y1 - to.y0) / (from.y1 - from.y0);
    for (int y = from.y0; y <= from.y1; y++)
        for (int x = from.x0; x <= from.x1; x++) {
            if (!from.at(x, y)) continue;
            const int mx = static_cast<int>(std::lround(to.x0 + (x - from.x0) * sx));
            const int my = static_cast<int>(std::lround(to.y0 + (y - from.y0) * sy));
            if (mx >= 0 && my >= 0 && mx < m.width && my < m.height) m.ink[static_cast<size_t>(my) * m.width + mx] = 1;
        }
    return m;
}

// The share of a's ink with none of b's within `reach` pixels (steps along
// the rows and columns).
double far_share(const ink_map& a, const ink_map& b, int reach) {
    long inked = 0, far = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            if (!a.at(x, y)) continue;
            inked++;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; dy++)
                for (int dx = -(reach - std::abs(dy)); dx <= reach - std::abs(dy) && !near; dx++) near = b.at(x + dx, y + dy);
            far += !near;
        }
    return inked ? static_cast<double>(far) / inked : 1.0;
}

class BesideGnuplot : public ::testing::Test {
protected:
    scratch_dir dir;
    // gnuplot's picture of the file, and ours with the options.
    void draw(const std::string& data, bool hidden, ink_map& theirs, ink_map& ours) {
        draw(std::vector<std::string>{data}, hidden, theirs, ours);
    }
    // (Several files: gnuplot's surfaces one a file, ours one a grid.)
    void draw(const std::vector<std::string>& data, bool hidden, ink_map& theirs, ink_map& ours) {
        std::string plots;
        for (const std::string& file : data)
            plots += (plots.empty() ? "'" : ", '") + file + "' with lines lc rgb 'black' dt 1";
        write_file(dir.path() + "/plot.gp",
                   "set terminal pngcairo size 900,700 mono\nset output 'gnuplot.png'\n"
                   "unset border\nunset tics\nunset key\nset view 60,30\nset hidden3d\n"
                   "set autoscale fix\nset xyplane 0\nsplot " +
                       plots + "\n");
        run_result r = run_program(find_tool("gnuplot"), {"plot.gp"}, "", {}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> args = {"--batch", "--quiet"};
        args.insert(args.end(), data.begin(), data.end());
        args.insert(args.end(), {"--table", "--view", "60,30", "-p", "-s", "--no-ticks", "-f", "--size", "900px,700px",
                                 "--output", "zelk.png"});
        if (hidden) args.push_back("--hidden");
        r = run_program(path_of("zelkpng"), args, "", clean_env(), dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(read_ink(dir.path() + "/gnuplot.png", theirs));
        ASSERT_TRUE(read_ink(dir.path() + "/zelk.png", ours));
    }
};

TEST_F(BesideGnuplot, HiddenLinesAgreeWithHidden3d) {
    REQUIRE_TOOL(find_tool("gnuplot"), "gnuplot (gnuplot-nox)");
    std::string waves;
    char line[100];
    for (int i = 0; i < 40; i++) {
        for (int j = 0; j < 40; j++) {
            const double x = -3 + 6.0 * i / 39, y = -3 + 6.0 * j / 39;
            snprintf(line, sizeof line, "%.6f %.6f %.6f\n", x, y, std::sin(x) * std::cos(y));
            waves += line;
        }
        waves += "\n";
    }
    write_file(dir.path() + "/waves.dat", waves);
    std::vector<std::string> files = {"waves.dat"};
    const std::string klein = "/usr/share/doc/gnuplot/examples/klein.dat";
    if (file_exists(klein)) files.push_back(klein);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ink_map theirs, ours;
        draw(file, true, theirs, ours);
        const ink_map placed = mapped(theirs, ours);
        // No line gnuplot hides is drawn, none it shows is missing.
        EXPECT_LT(far_share(ours, placed, 3), 0.005);
        EXPECT_LT(far_share(placed, ours, 3), 0.005);
        // Without --hidden the pictures differ (by 4 and 15 in a hundred
        // when this was written): the comparison tells.
        ink_map open;
        draw(file, false, theirs, open);
        EXPECT_GT(far_share(open, mapped(theirs, open), 3), 0.02);
    }
}

// Many surfaces in one file (whale.dat, gnuplot's example: 24 data sets,
// each scans of one length, drawn with hidden3d as one closed body), and
// two surfaces from two files that pass through each other: each hides
// the other, and both are cut where they meet.
TEST_F(BesideGnuplot, SeveralSurfacesHideEachOther) {
    REQUIRE_TOOL(find_tool("gnuplot"), "gnuplot (gnuplot-nox)");
    // A bowl and a tilted saddle through it, 30 by 30 each, on the same
    // ground (x and y from -2 to 2).
    std::string bowl, saddle;
    char line[100];
    for (int i = 0; i < 30; i++) {
        for (int j = 0; j < 30; j++) {
            const double x = -2 + 4.0 * i / 29, y = -2 + 4.0 * j / 29;
            snprintf(line, sizeof line, "%.6f %.6f %.6f\n", x, y, (x * x + y * y) / 2 - 1);
            bowl += line;
            snprintf(line, sizeof line, "%.6f %.6f %.6f\n", x, y, (x * x - y * y) / 3 + x / 2);
            saddle += line;
        }
        bowl += "\n", saddle += "\n";
    }
    write_file(dir.path() + "/bowl.dat", bowl);
    write_file(dir.path() + "/saddle.dat", saddle);
    std::vector<std::vector<std::string>> cases = {{"bowl.dat", "saddle.dat"}};
    const std::string whale = "/usr/share/doc/gnuplot/examples/whale.dat";
    if (file_exists(whale)) cases.push_back({whale});
    for (const auto& files : cases) {
        SCOPED_TRACE(files[0]);
        ink_map theirs, ours;
        draw(files, true, theirs, ours);
        const ink_map placed = mapped(theirs, ours);
        EXPECT_LT(far_share(ours, placed, 3), 0.005);
        EXPECT_LT(far_share(placed, ours, 3), 0.005);
        ink_map open;
        draw(files, false, theirs, open);
        EXPECT_GT(far_share(open, mapped(theirs, open), 3), 0.02);
    }
}

}  // namespace

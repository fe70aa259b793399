// A scatter of 10,000 points coloured by a fourth column (with a colour
// bar) and sized by a fifth, in every modern format, read back: the
// colours and sizes from the SVG's paths, the colours from the PNG's
// pixels (and the PDF's, rendered by pdftoppm).
#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Two clouds of 5,000 points: the left one's fourth column 0 and fifth 0,
// the right one's 1 and 1.  Seen from -y, x runs to the right.
std::string scatter() {
    std::string text = "x y z t s\n";
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    char line[128];
    for (int i = 0; i < 10000; i++) {
        const bool right = i % 2;
        const double x = (right ? 0.6 : -1) + 0.4 * next(), y = next() - 0.5, z = next() - 0.5;
        snprintf(line, sizeof line, "%.5f %.5f %.5f %d %d\n", x, y, z, right ? 1 : 0, right ? 1 : 0);
        text += line;
    }
    return text;
}

// The ends of the colour map (viridis): the least value's and the greatest's.
const unsigned low = 0x440154, high = 0xfde725;

const std::vector<std::string> options = {"scatter.dat", "--color-by", "t", "--size-by", "s", "-p", "-o", "0",
                                          "-10", "0"};

struct pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
};

bool read_png(const std::string& path, pixels& p) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(s);
        p.width = cairo_image_surface_get_width(s);
        p.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++) {
                uint32_t px;
                memcpy(&px, data + y * stride + x * 4, 4);
                p.rgb.push_back(px & 0xffffff);
            }
    }
    cairo_surface_destroy(s);
    return ok && p.width > 0;
}

bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance)
            return false;
    return true;
}

// The picture's pixels of each end colour, left of the colour bar: many of
// each, the low ones left of the high ones.  The bar itself holds both
// ends, at its foot and its head.
void check_picture(const pixels& p) {
    long count[2] = {0, 0};
    double sum_x[2] = {0, 0};
    int bar_left = p.width;
    // The bar: the rightmost column of pixels in the high colour.
    for (int x = p.width - 1; x >= 0 && bar_left == p.width; x--)
        for (int y = 0; y < p.height; y++)
            if (near(p.rgb[static_cast<size_t>(y) * p.width + x], high, 12)) {
                bar_left = x - p.width / 30;
                break;
            }
    ASSERT_LT(bar_left, p.width) << "no colour bar";
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < bar_left; x++) {
            const uint32_t c = p.rgb[static_cast<size_t>(y) * p.width + x];
            for (int k = 0; k < 2; k++)
                if (near(c, k ? high : low, 12)) count[k]++, sum_x[k] += x;
        }
    EXPECT_GT(count[0], 2000);
    EXPECT_GT(count[1], 2000);
    if (count[0] && count[1]) {
        EXPECT_LT(sum_x[0] / count[0] + p.width / 10, sum_x[1] / count[1]);
    }
    // The bar's foot is the low colour.
    bool low_in_bar = false;
    for (int y = 0; y < p.height && !low_in_bar; y++)
        for (int x = bar_left; x < p.width; x++)
            low_in_bar = low_in_bar || near(p.rgb[static_cast<size_t>(y) * p.width + x], low, 12);
    EXPECT_TRUE(low_in_bar);
}

class ColumnColours : public ::testing::Test {
protected:
    run_result run(const std::string& program, std::vector<std::string> extra) {
        std::vector<std::string> args = options;
        args.insert(args.end(), extra.begin(), extra.end());
        return run_program(path_of(program), args, "", clean_env(), dir.path());
    }
    void SetUp() override { write_file("scatter.dat", scatter()); }
    scratch_dir dir;
};

TEST_F(ColumnColours, TheSvgsPointsHaveTheirColumnsColourAndSize) {
    const run_result r = run("zelksvg", {"--output", "s.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = read_file("s.svg");
    // Every marker stroke, by colour: six strokes a hexagon, 5,000 of each
    // end colour; the widest stroke of each is half its marker's width,
    // 2 points for the least size, 12 for the greatest (1/300 inch units).
    std::map<std::string, long> strokes, widest;
    for (size_t at = svg.find("<path stroke=\"#"); at != std::string::npos; at = svg.find("<path stroke=\"#", at + 1)) {
        const std::string colour = svg.substr(at + 14, 7);
        const size_t from = svg.find("d=\"", at) + 3, to = svg.find('"', from);
        const std::string d = svg.substr(from, to - from);
        const char* c = d.c_str();
        long px = 0;
        while (*c) {
            if (*c == 'M' || *c == 'L' || *c == ' ') {
                const bool move = *c == 'M';
                c++;
                char* e;
                const long x = strtol(c, &e, 10);
                strtol(e, &e, 10);
                c = e;
                if (!move) strokes[colour]++, widest[colour] = std::max(widest[colour], std::labs(x - px));
                px = x;
            } else {
                c++;
            }
        }
    }
    EXPECT_EQ(strokes["#440154"], 5000 * 6);
    EXPECT_EQ(strokes["#fde725"], 5000 * 6);
    EXPECT_NEAR(widest["#440154"], 2.0 / 72 * 300 / 2, 1.5);
    EXPECT_NEAR(widest["#fde725"], 12.0 / 72 * 300 / 2, 1.5);
    // The colour bar: its slices filled (the only fills of the picture),
    // and its title the column's name.
    long fills = 0;
    for (size_t at = svg.find("<path fill=\"#"); at != std::string::npos; at = svg.find("<path fill=\"#", at + 1)) fills++;
    EXPECT_GE(fills, 64);
    EXPECT_NE(svg.find("xml:space=\"preserve\">t</text>"), std::string::npos);
    // zelk writes the same file.
    ASSERT_EQ(run("zelk", {"--output", "z.svg"}).status, 0);
    EXPECT_EQ(read_file("z.svg"), svg);
}

TEST_F(ColumnColours, ThePngsPixelsHaveTheColumnsColours) {
    const run_result r = run("zelkpng", {"--output", "s.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    pixels p;
    ASSERT_TRUE(read_png(dir.path() + "/s.png", p));
    check_picture(p);
}

TEST_F(ColumnColours, ThePdfRendersInTheColumnsColours) {
    const std::string pdftoppm = find_tool("pdftoppm");
    REQUIRE_TOOL(pdftoppm, "pdftoppm");
    const run_result r = run("zelkpdf", {"--output", "s.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    const run_result render =
        run_program(pdftoppm, {"-png", "-r", "100", "-singlefile", "s.pdf", "page"}, "", {}, dir.path());
    ASSERT_EQ(render.status, 0) << render.err;
    pixels p;
    ASSERT_TRUE(read_png(dir.path() + "/page.png", p));
    check_picture(p);
}

TEST_F(ColumnColours, AColumnThatIsNotThereIsAWrongCommandLine) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--color-by", "u"}, {"--size-by", "nothing"}, {"--color-by", "0"}}) {
        const run_result r = run("zelksvg", extra);
        EXPECT_EQ(r.status, 2) << extra[1];
        EXPECT_NE(r.err.find(extra[0] + ": \"" + extra[1] + "\""), std::string::npos) << r.err;
    }
}

}  // namespace

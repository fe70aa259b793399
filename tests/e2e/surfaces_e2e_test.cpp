// Surfaces as the programs write them: every file program cuts what a
// sphere hides as line segments its format's real reader takes, formulas
// become surfaces without a data file, and what cannot be drawn is said.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

class Surfaces : public ::testing::TestWithParam<device_entry> {
protected:
    run_result run(const std::string& program, std::vector<std::string> args) {
        return run_program(program, args, "", clean_env(), dir.path());
    }
    scratch_dir dir;
};

double ink_length(const std::vector<segment>& segments) {
    double sum = 0;
    for (const segment& s : segments)
        sum += std::hypot(static_cast<double>(s.x1 - s.x0), static_cast<double>(s.y1 - s.y0));
    return sum;
}

// A sphere of 16 scans of 24 points: from any side about half of its mesh
// is behind it.
std::string sphere() {
    std::string s;
    char line[100];
    for (int r = 0; r < 16; r++) {
        const double lat = -1.45 + 2.9 * r / 15;
        for (int c = 0; c < 24; c++) {
            const double lon = 2 * M_PI * c / 23;
            snprintf(line, sizeof line, "%.6f %.6f %.6f\n", std::cos(lat) * std::cos(lon),
                     std::cos(lat) * std::sin(lon), std::sin(lat));
            s += line;
        }
        s += "\n";
    }
    return s;
}

TEST_P(Surfaces, HiddenLinesAreCutInEveryFormat) {
    const device_entry& d = GetParam();
    const std::string ext = d.extension;
    write_file(dir.path() + "/ball.dat", sphere());
    // (--no-ticks: the same picture in every program, the box and axes
    // alone beside the mesh.)
    ASSERT_EQ(run(d.path, {"--batch", "--quiet", "--no-ticks", "--table", "ball.dat", "--output", "open." + ext}).status,
              0);
    const run_result r =
        run(d.path, {"--batch", "--quiet", "--no-ticks", "--hidden", "ball.dat", "--output", "hidden." + ext});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const std::vector<segment> open = device_segments("." + ext, read_file(dir.path() + "/open." + ext));
    const std::vector<segment> hidden = device_segments("." + ext, read_file(dir.path() + "/hidden." + ext));
    if (!open.empty()) {
        // About half of the mesh (and the box's and axes' parts inside or
        // behind the ball) is gone: cut segments, not a picture of pixels.
        const double ratio = ink_length(hidden) / ink_length(open);
        EXPECT_GT(ratio, 0.35) << ext;
        EXPECT_LT(ratio, 0.75) << ext;
        EXPECT_GT(hidden.size(), 300u);
    }

    // The format's own reader takes it.
    const std::string file = dir.path() + "/hidden." + ext;
    if (ext == "ps") {
        grey_image image;
        std::string log;
        EXPECT_TRUE(render_ps(file, 50, image, log)) << log;
        EXPECT_GT(image.ink(), 500);
    } else if (ext == "hp" && !find_tool("hp2xx").empty()) {
        const run_result h =
            run_program(find_tool("hp2xx"), {"-m", "pbm", "-f", "hidden.pbm", "hidden.hp"}, "", {}, dir.path());
        EXPECT_EQ(h.status, 0) << h.err;
    } else if (ext == "svg" && !find_tool("xmllint").empty()) {
        const run_result x = run_program(find_tool("xmllint"), {"--noout", "--nonet", file}, "", {}, dir.path());
        EXPECT_EQ(x.status, 0) << x.err;
    } else if (ext == "pdf" && !find_tool("qpdf").empty()) {
        const run_result q = run_program(find_tool("qpdf"), {"--check", file}, "", {}, dir.path());
        EXPECT_EQ(q.status, 0) << q.out << q.err;
    } else if (ext == "png" && !find_tool("pngcheck").empty()) {
        const run_result p = run_program(find_tool("pngcheck"), {file}, "", {}, dir.path());
        EXPECT_EQ(p.status, 0) << p.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Surfaces, ::testing::ValuesIn(file_devices()), device_name);

class Formulas : public ::testing::Test {
protected:
    run_result zelksvg(std::vector<std::string> args) {
        args.insert(args.begin(), {"--batch", "--quiet"});
        return run_program(path_of("zelksvg"), args, "", clean_env(), dir.path());
    }
    scratch_dir dir;
};

TEST_F(Formulas, ASurfaceWithoutADataFile) {
    // No file and nothing on standard input: the plot is named after the
    // formula's kind, and its mesh has the samples asked for.
    run_result r = zelksvg({"--function", "sin(x)*cos(y)", "--x-range", "-3,3", "--y-range", "-3,3", "--samples",
                            "12,9", "--no-ticks"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(file_exists(dir.path() + "/function.svg"));
    // 12 rows of 8 segments and 9 columns of 11, as polylines.
    const std::vector<segment> mesh = svg_segments(read_file(dir.path() + "/function.svg"));
    EXPECT_GE(mesh.size(), 12u * 8 + 9u * 11);

    r = zelksvg({"--parametric", "cos(u)*sin(v), sin(u)*sin(v), cos(v)", "--hidden", "--output", "ball.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(dir.path() + "/ball.svg"));

    // A formula with a data file: the file's points drawn with the
    // surface (and hidden by it).
    write_file(dir.path() + "/line.dat", "0 0 -2\n0 0 2\n");
    r = zelksvg({"--function", "0*x", "--x-range", "-1,1", "--y-range", "-1,1", "line.dat", "--hidden", "--output",
                 "both.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
}

TEST_F(Formulas, WhatCannotBeDrawnIsSaid) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--function", "sin(x"}, "zelksvg: --function: "},
        {{"--function", "x, y"}, "zelksvg: --function: one formula is wanted, of x and y\n"},
        {{"--parametric", "u, v"}, "zelksvg: --parametric: three formulas are wanted, for x, y and z, separated by commas\n"},
        {{"--function", "x*y", "--samples", "1,5"}, "--samples"},
        {{"--function", "x*y", "--samples", "3.5,5"}, "--samples"},
        {{"--function", "x*y", "--x-range", "3"}, "--x-range"},
        {{"--function", "x*y", "--y-range", "a,b"}, "--y-range"},
        {{"--grid=2x2y", "--function", "x"}, "--grid"},
        {{"--mesh", "diagonal", "--function", "x"}, "--mesh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const run_result r = zelksvg(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(dir.path() + "/function.svg"));
    }
    // Scattered points are no grid: with --hidden that is said once, and
    // the cloud is drawn as it would be without; it stays a cloud.
    write_file(dir.path() + "/cloud.dat", "0 0 0\n1 0 0\n\n0 1 1\n");
    run_result r = zelksvg({"--hidden", "cloud.dat", "--output", "hidden_cloud.svg"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string said = "--hidden: the data make no surface";
    const size_t at = r.err.find(said);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << r.err;
    EXPECT_TRUE(file_exists(dir.path() + "/hidden_cloud.svg"));
    r = zelksvg({"--table", "cloud.dat", "--output", "open_cloud.svg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(svg_segments(read_file(dir.path() + "/hidden_cloud.svg")).size(),
              svg_segments(read_file(dir.path() + "/open_cloud.svg")).size());
}

}  // namespace

namespace {

// A page rendered by Ghostscript in colour: its pixels, row after row.
struct colour_image {
    int width = 0, height = 0;
    std::string rgb;
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (static_cast<size_t>(y) * width + x);
    }
};

bool render_colour(const std::string& dir, const std::string& file, colour_image& image) {
    const std::string gs = find_tool("gs");
    if (gs.empty()) return false;
    const run_result r = run_program(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=ppmraw", "-r72",
                                          "-sOutputFile=page.ppm", file},
                                     "", {}, dir);
    if (r.status != 0) return false;
    std::string data = read_file(dir + "/page.ppm");
    // (Ghostscript writes a comment line after the magic number.)
    for (size_t hash; (hash = data.find('#')) != std::string::npos && hash < 4;)
        data.erase(hash, data.find('\n', hash) - hash + 1);
    int max = 0, used = 0;
    if (sscanf(data.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &max, &used) != 3) return false;
    image.rgb = data.substr(static_cast<size_t>(used) + 1);
    return image.rgb.size() >= static_cast<size_t>(3) * image.width * image.height;
}

class ColourBy : public ::testing::Test {
protected:
    run_result run(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), {"--batch", "--quiet"});
        return run_program(path_of(program), args, "", clean_env(), dir.path());
    }
    scratch_dir dir;
};

// A sphere coloured by height and seen from straight above: only its upper
// half is in sight, so the faces drawn last (the nearest) are the yellow
// of viridis's top, not the purple of its foot.
TEST_F(ColourBy, NearerFacesCoverFartherOnes) {
    REQUIRE_TOOL(find_tool("gs"), "Ghostscript");
    const run_result r = run("zelkps", {"--color", "--eps", "--color-by", "z", "--mesh", "none", "--parametric",
                                        "cos(u)*sin(v), sin(u)*sin(v), cos(v)", "--samples", "40,30", "-o", "0.001",
                                        "0", "9", "-p", "--output", "ball.eps"});
    ASSERT_EQ(r.status, 0) << r.err;
    colour_image image;
    ASSERT_TRUE(render_colour(dir.path(), "ball.eps", image));
    // The ball's middle: the brightest yellow-green of the picture's centre
    // region, far from viridis's dark purple (68, 1, 84).
    int yellow = 0, purple = 0;
    for (int y = image.height * 2 / 5; y < image.height * 3 / 5; y++)
        for (int x = image.width * 2 / 5; x < image.width / 2; x++) {
            const unsigned char* p = image.at(x, y);
            yellow += p[0] > 150 && p[1] > 180 && p[2] < 120;
            purple += p[0] < 100 && p[1] < 60 && p[2] > 60;
        }
    EXPECT_GT(yellow, 20);
    EXPECT_EQ(purple, 0);
}

TEST_F(ColourBy, EveryFillingProgramWritesWhatItsReaderTakes) {
    const std::vector<std::string> surface = {"--function", "sin(x)*cos(y)", "--x-range", "-3,3", "--y-range", "-3,3",
                                              "--samples", "20,20", "--color-by", "z"};
    for (const char* program : {"zelksvg", "zelkpdf", "zelkpng", "zelkps"}) {
        SCOPED_TRACE(program);
        std::vector<std::string> args = surface;
        if (std::string(program) == "zelkps") args.push_back("--color");
        const run_result r = run(program, args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string svg = read_file(dir.path() + "/function.svg");
    // Faces, and the bar's 64 slices, in viridis's colours, from near its
    // foot (68, 1, 84) to near its head (253, 231, 37).
    auto nearest = [](const std::string& file, int r, int g, int b) {
        int best = 1000;
        for (size_t at = file.find("<path fill=\"#"); at != std::string::npos; at = file.find("<path fill=\"#", at + 1)) {
            unsigned c = 0;
            sscanf(file.c_str() + at + 13, "%6x", &c);
            best = std::min(best, std::abs(static_cast<int>(c >> 16) - r) + std::abs(static_cast<int>((c >> 8) & 255) - g) +
                                      std::abs(static_cast<int>(c & 255) - b));
        }
        return best;
    };
    EXPECT_LE(nearest(svg, 68, 1, 84), 10);
    EXPECT_LE(nearest(svg, 253, 231, 37), 10);
    size_t fills = 0;
    for (size_t at = svg.find("<path fill="); at != std::string::npos; at = svg.find("<path fill=", at + 1)) fills++;
    EXPECT_GE(fills, 19u * 19 + 64);
    if (!find_tool("xmllint").empty()) {
        const run_result x = run_program(find_tool("xmllint"), {"--noout", "--nonet", "function.svg"}, "", {}, dir.path());
        EXPECT_EQ(x.status, 0) << x.err;
    }
    if (!find_tool("qpdf").empty()) {
        const run_result q = run_program(find_tool("qpdf"), {"--check", "function.pdf"}, "", {}, dir.path());
        EXPECT_EQ(q.status, 0) << q.out;
    }
    if (!find_tool("pngcheck").empty()) {
        const run_result p = run_program(find_tool("pngcheck"), {"function.png"}, "", {}, dir.path());
        EXPECT_EQ(p.status, 0) << p.out;
    }
    if (!find_tool("gs").empty()) {
        grey_image image;
        std::string log;
        EXPECT_TRUE(render_ps(dir.path() + "/function.ps", 30, image, log)) << log;
    }
    // Another palette.
    std::vector<std::string> magma = surface;
    magma.insert(magma.end(), {"--palette", "magma", "--output", "magma.svg"});
    ASSERT_EQ(run("zelksvg", magma).status, 0);
    EXPECT_LE(nearest(read_file(dir.path() + "/magma.svg"), 252, 253, 191), 10);  // magma's head
}

TEST_F(ColourBy, WhatCannotBeFilledIsSaid) {
    const std::vector<std::string> surface = {"--function", "x*y", "--samples", "5,5"};
    const struct {
        const char* program;
        std::vector<std::string> more;
        const char* message;
    } cases[] = {
        {"zelkhp", {"--color-by", "z"}, "zelkhp: --color-by: this program draws no filled faces"},
        {"zelkps", {"--color-by", "z"}, "zelkps: --color-by: it needs --color here"},
        {"zelksvg", {"--color-by", "w"}, "--color-by"},
        {"zelksvg", {"--color-by", "z", "--palette", "jet"}, "--palette"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        std::vector<std::string> args = surface;
        args.insert(args.end(), c.more.begin(), c.more.end());
        const run_result r = run(c.program, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    write_file(dir.path() + "/cloud.dat", "0 0 0\n1 0 0\n\n0 1 1\n");
    const run_result r = run("zelksvg", {"--color-by", "z", "cloud.dat"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--color-by: the data are no grid"), std::string::npos) << r.err;
}

}  // namespace

// Surfaces as the programs write them: every file program cuts what a
// sphere hides as line segments its format's real reader takes, formulas
// become surfaces without a data file, and what cannot be drawn is said.
#include <cmath>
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
    // Scattered points are no grid: with --hidden that is said; without,
    // they stay a cloud.
    write_file(dir.path() + "/cloud.dat", "0 0 0\n1 0 0\n\n0 1 1\n");
    run_result r = zelksvg({"--hidden", "cloud.dat"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--hidden: the data are no grid"), std::string::npos) << r.err;
    r = zelksvg({"--table", "cloud.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

// --style in the files: each data set drawn in its look, read back from
// the SVG (colour, width, dashes, markers and their size) and from the
// PostScript (colours with --color, black without).
#include <climits>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Two data sets (two blank lines between them), the second's first point
// far from the first's.
const char* two_sets = "0 0 0\n1 1 1\n2 0 1\n\n\n0 1 0\n1 2 2\n";

// The SVG's path elements, whole.
std::vector<std::string> paths(const std::string& svg) {
    std::vector<std::string> out;
    for (size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1))
        out.push_back(svg.substr(at, svg.find("/>", at) - at));
    return out;
}

class Styles : public ::testing::Test {
protected:
    std::string svg(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"two.dat", "--no-ticks", "-f", "--output", "two.svg"};
        args.insert(args.end(), options.begin(), options.end());
        write_file("two.dat", two_sets);
        const run_result r = run_program(path_of("zelksvg"), args, "", clean_env(), dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file("two.svg");
    }
    scratch_dir dir;
};

TEST_F(Styles, EachSetInItsColourWidthAndDashes) {
    const std::vector<std::string> drawn = paths(svg({"--style", "red, #1f77b4 2pt dashed"}));
    int red = 0, blue_dashed = 0;
    for (const std::string& p : drawn) {
        if (p.find("stroke=\"#ff0000\"") != std::string::npos && p.find("stroke-width") == std::string::npos &&
            p.find("dasharray") == std::string::npos)
            red++;
        // 2 points: three steps of 0.72 point, 9 units of 1/300 inch.
        if (p.find("stroke=\"#1f77b4\" stroke-width=\"9\" stroke-dasharray=") != std::string::npos) blue_dashed++;
    }
    EXPECT_EQ(red, 1);
    EXPECT_EQ(blue_dashed, 1);
    // The sets after the last look take the last.
    const std::vector<std::string> one = paths(svg({"--style", "darkorange"}));
    int orange = 0;
    for (const std::string& p : one) orange += p.find("stroke=\"#ff8c00\"") != std::string::npos;
    EXPECT_EQ(orange, 2);
}

TEST_F(Styles, PointsWithAMarkerOfTheSizeAsked) {
    for (double size : {4.0, 12.0}) {
        SCOPED_TRACE(size);
        char look[64];
        snprintf(look, sizeof look, "points circle %gpt", size);
        const std::vector<std::string> drawn = paths(svg({"--style", look}));
        // Five points, five hexagons of six strokes in black (the axes are
        // blue), each `size` points across (size / 72 * 300 units): its
        // widest stroke, the top's or the bottom's, half of that.
        int strokes = 0;
        long widest = 0;
        for (const std::string& p : drawn) {
            if (p.find("stroke=\"#000000\"") == std::string::npos) continue;
            const std::string d = p.substr(p.find("d=\"") + 3);
            const char* c = d.c_str();
            long px = 0, py = 0;
            while (*c && *c != '"') {
                if (*c == 'M' || *c == 'L' || *c == ' ') {
                    const bool move = *c == 'M';
                    c++;
                    char* e;
                    const long x = strtol(c, &e, 10), y = strtol(e, &e, 10);
                    c = e;
                    if (!move) strokes++, widest = std::max(widest, std::labs(x - px));
                    px = x, py = y;
                } else {
                    c++;
                }
            }
            (void)py;
        }
        EXPECT_EQ(strokes, 5 * 6);
        EXPECT_NEAR(static_cast<double>(widest), size / 72 * 300 / 2, 1.5);
    }
}

// The key's sample of each set is the set's look: the red dashed line of
// 2 points, then three blue circles (the key is drawn last).
TEST_F(Styles, TheKeyShowsEachSetsLook) {
    write_file("two.dat", two_sets);
    const run_result r = run_program(path_of("zelksvg"),
                                     {"two.dat", "--key", "--style", "red 2pt dashed, points circle 4pt blue", "--output", "key.svg"},
                                     "", clean_env(), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> drawn = paths(read_file("key.svg"));
    size_t last_red = drawn.size();
    for (size_t i = 0; i < drawn.size(); i++)
        if (drawn[i].find("stroke=\"#ff0000\"") != std::string::npos) last_red = i;
    ASSERT_LT(last_red, drawn.size());
    const std::string& sample = drawn[last_red];
    EXPECT_NE(sample.find("stroke-width=\"9\" stroke-dasharray="), std::string::npos) << sample;
    int x0, y0, x1, y1;
    ASSERT_EQ(sscanf(sample.substr(sample.find(" d=\"")).c_str(), " d=\"M%d %dL%d %d\"", &x0, &y0, &x1, &y1), 4) << sample;
    EXPECT_EQ(y0, y1) << "the sample is a level line";
    EXPECT_GT(x1 - x0, 50);
    int blue = 0;
    for (size_t i = last_red + 1; i < drawn.size(); i++) {
        EXPECT_NE(drawn[i].find("stroke=\"#0000ff\""), std::string::npos) << drawn[i];
        blue++;
    }
    EXPECT_GE(blue, 3) << "three markers";
}

TEST_F(Styles, AWrongWordIsAWrongCommandLine) {
    write_file("two.dat", two_sets);
    const run_result r = run_program(path_of("zelksvg"), {"two.dat", "--style", "reddish"}, "", clean_env(), dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--style: \"reddish\""), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists("two.svg"));
}

TEST_F(Styles, PostScriptInColourOnlyWithColor) {
    write_file("two.dat", two_sets);
    ASSERT_EQ(run_program(zelkps, {"two.dat", "--batch", "--style", "red", "--color", "--output", "c.ps"}, "",
                          clean_env(), dir.path())
                  .status,
              0);
    EXPECT_NE(read_file("c.ps").find("\n1 0 0 setrgbcolor\n"), std::string::npos);
    ASSERT_EQ(run_program(zelkps, {"two.dat", "--batch", "--style", "red", "--output", "b.ps"}, "", clean_env(),
                          dir.path())
                  .status,
              0);
    EXPECT_EQ(read_file("b.ps").find("setrgbcolor"), std::string::npos);
}

}  // namespace

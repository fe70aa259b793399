// zelkhp, zelkhi and zelkli end to end: what they write is read back, by
// hp2xx for HP-GL and by small readers of the drawing commands here, and
// checked against the picture zelkps draws.
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "e2e.h"

namespace {

// Four points; the last one carries the label "peak".
const char* const small_data = "0 0 0\n1 0 0.5\n1 1 1\n0 1 0.5 peak\n";
const size_t small_segments = 3 + 15 + 4;  // axes, frame, data

// Writes the data afresh on every call and appends its name as the last argument. The answers are
// fed on standard input to the dialogue.
class Devices : public ::testing::Test {
protected:
    run_result plot(const std::string& program, const std::string& answers,
                    std::vector<std::string> args = {}, const std::string& data = small_data) {
        write_file("small.dat", data);
        args.push_back("small.dat");
        return run_program(program, args, answers, clean_env(), dir.path());
    }
    scratch_dir dir;
};

TEST_F(Devices, HpglIsReadByHp2xx) {
    const std::string hp2xx = find_tool("hp2xx");
    REQUIRE_TOOL(hp2xx, "hp2xx");
    write_file("helix.dat", read_file(examples + "/helix.dat"));
    // Three empty lines answer the dialogue's questions with their defaults.
    run_result r = run_program(zelkhp, {"helix.dat", "-m", "213", "2*-25", "12"}, "\n\n\n",
                               clean_env(), dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    run_result h = run_program(hp2xx, {"-m", "pbm", "-f", "helix.pbm", "helix.hp"}, "", {},
                               dir.path());
    EXPECT_EQ(h.status, 0) << h.err;
    // hp2xx reports a count of commands it did not understand; zero means it understood all of the
    // file.
    EXPECT_NE(h.err.find("Unexpected event(s):  0"), std::string::npos) << h.err;
    // The bitmap is not blank.
    std::string pbm = read_file(dir.path() + "/helix.pbm");
    ASSERT_EQ(pbm.rfind("P4", 0), 0u);
    // Skips three header lines (magic, comment, size) of the P4 bitmap. The data starts after the
    // third newline, one bit per pixel, with set bits as ink.
    size_t start = pbm.find('\n', pbm.find('\n', pbm.find('\n') + 1) + 1);
    int ink = 0;
    for (size_t i = start + 1; i < pbm.size(); i++) ink += __builtin_popcount((unsigned char)pbm[i]);
    EXPECT_GT(ink, 500);
}

TEST_F(Devices, HpglDrawsTheSceneInsideThePlotArea) {
    ASSERT_EQ(plot(zelkhp, "\n\n\n").status, 0);
    std::string file = read_file("small.hp");
    auto segments = hpgl_segments(file);
    // 22 segments, as the small data's axes, frame and data give.
    EXPECT_EQ(segments.size(), small_segments);
    for (const auto& s : segments)
        for (auto [x, y] : {std::pair{s.x0, s.y0}, std::pair{s.x1, s.y1}}) {
            // Both ends of every segment stay within the plot area: x from 1499 to 9497 and y from
            // 999 to 7198 plotter units.
            EXPECT_TRUE(x >= 1499 && x <= 1499 + 7998) << x;
            EXPECT_TRUE(y >= 999 && y <= 999 + 6199) << y;
        }
    // An HP-GL label ends with ETX (byte 3).
    EXPECT_NE(file.find("LBpeak\003"), std::string::npos);
    // The file's exact 19-byte tail: a pen-up move, pen put away, and the closing device escape.
    EXPECT_EQ(file.substr(file.size() - 19), "PU0,7200; SP; \033.Z \n");
}

TEST_F(Devices, DmpDrawsTheSceneInsideThePlotArea) {
    run_result r = plot(zelkhi, "\n\n\n\n\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Please put caps back on pens.\nlast viewpoint was"), std::string::npos);
    std::string file = read_file("small.hi");
    int texts = 0;
    // The drawing commands are parsed from just after the "ET5f" command; texts counts the labels
    // met on the way.
    auto segments = dmp_segments(file.substr(file.find("ET5f") + 4), &texts);
    EXPECT_EQ(segments.size(), small_segments);
    EXPECT_EQ(texts, 4);
    for (const auto& s : segments)
        for (long v : {s.x0, s.x1, s.y0, s.y1}) EXPECT_TRUE(v >= 0 && v <= 1598) << v;
    for (const auto& s : segments) EXPECT_LE(std::max(s.y0, s.y1), 1248);
    EXPECT_EQ(file.substr(file.size() - 3), "P0@");
}

TEST_F(Devices, LipsDrawsWhatPostScriptDraws) {
    // Both count 1/300 inch on the same plot area; PostScript writes y upward
    // in 1/1000 inch.
    for (const auto& args : {std::vector<std::string>{}, {"-m", "-13", "24"}, {"-p", "-t"}}) {
        ASSERT_EQ(plot(zelkli, "\n\n\n", args).status, 0);
        ASSERT_EQ(plot(zelkps, "\n\n\n", args).status, 0);
        // When Ghostscript is present, the PostScript must also render without error.
        if (!find_tool("gs").empty()) {
            grey_image image;
            std::string log;
            EXPECT_TRUE(render_ps(dir.path() + "/small.ps", 10, image, log)) << log;
        }
        auto lips = lips_segments(read_file("small.li"));
        auto ps = parse_ps(read_file("small.ps")).segments;
        // As undirected segments: after a label each interface takes its own
        // unknown pen position, so either end may come first.
        std::multiset<std::tuple<long, long, long, long>> from_lips, from_ps;
        auto add = [](auto& set, long x0, long y0, long x1, long y1) {
            // Orders each segment's ends so the lexicographically smaller end comes first; the
            // multiset keeps repeated segments, so counts must match too.
            if (std::tie(x1, y1) < std::tie(x0, y0)) std::swap(x0, x1), std::swap(y0, y1);
            set.insert({x0, y0, x1, y1});
        };
        for (const auto& s : lips)
            add(from_lips, s.x0 * 10 / 3, (1873 - s.y0) * 10 / 3, s.x1 * 10 / 3,
                (1873 - s.y1) * 10 / 3);
        for (const auto& s : ps) add(from_ps, s.x0, s.y0, s.x1, s.y1);
        EXPECT_EQ(from_lips, from_ps) << args.size();
        for (const auto& s : lips) {
            for (long x : {s.x0, s.x1}) EXPECT_TRUE(x >= 0 && x <= 2398) << x;
            for (long y : {s.y0, s.y1}) EXPECT_TRUE(y >= 0 && y <= 1873) << y;
        }
        if (args.empty()) {
            // Only the run without options is held to the exact segment count.
            EXPECT_EQ(lips.size(), small_segments);
        }
    }
    // Software dashes on LIPS: a dashed line becomes several draws.
    ASSERT_EQ(plot(zelkli, "\n\n\n", {"-m", "13"}).status, 0);
    // Each dash is a separate draw, so a dashed line adds several segments beyond the undashed
    // count.
    EXPECT_GT(lips_segments(read_file("small.li")).size(), small_segments + 4);
}

TEST_F(Devices, SetupVariables) {
    // This first run has no data file yet; its result is overwritten below.
    run_result r = run_program(zelkhp, {"small.dat"}, "\n\n\n",
                               clean_env({{"PLOT_PORT", "out.hp"}, {"PLOT_SETUP", "IN;"}}),
                               dir.path());
    write_file("small.dat", small_data);
    r = run_program(zelkhp, {"small.dat"}, "\n\n\n",
                    clean_env({{"PLOT_PORT", "out.hp"}, {"PLOT_SETUP", "IN;"}}), dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    // PLOT_PORT names the output file, and the PLOT_SETUP string appears right after the opening
    // initialisation sequence.
    EXPECT_EQ(read_file("out.hp").rfind("\033.Y DT\003; IN;\n", 0), 0u);

    r = run_program(zelkhi, {"small.dat"}, "\n\n\n\n\n", clean_env({{"PLOTTER", "DMP-7"}}),
                    dir.path());
    // PLOTTER becomes the default shown in the plotter prompt.
    EXPECT_EQ(r.out.rfind("Enter plotter name:  DMP-29 or DMP-7  (default DMP-7): ", 0), 0u);

    // An empty PLOT_PORT names no file that can be opened, so the run ends with status 1.
    r = run_program(zelkhp, {"small.dat"}, "\n\n\n", clean_env({{"PLOT_PORT", ""}}), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("can't open output file "), std::string::npos);
}

}  // namespace

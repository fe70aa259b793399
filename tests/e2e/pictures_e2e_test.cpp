// What a user sees first: the picture keeps the data's shape, the plot goes
// beside its data, dots show, the orientation answer means what it says,
// and data left out by the limits is reported.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "e2e.h"

namespace {

const char* const unit_square = "0 0 0\n1 0 0\n1 0 1\n0 0 1\n0 0 0\n";

struct extent {
    long width, height;
};

extent extent_of(const std::vector<segment>& segments) {
    long x0 = LONG_MAX, x1 = LONG_MIN, y0 = LONG_MAX, y1 = LONG_MIN;
    for (const auto& s : segments) {
        x0 = std::min({x0, s.x0, s.x1}), x1 = std::max({x1, s.x0, s.x1});
        y0 = std::min({y0, s.y0, s.y1}), y1 = std::max({y1, s.y0, s.y1});
    }
    return {x1 - x0, y1 - y0};
}

class Pictures : public ::testing::Test {
protected:
    scratch_dir dir;
};

TEST_F(Pictures, AUnitSquareSeenFaceOnIsDrawnSquare) {
    struct {
        const char* name;
        const std::string& program;
        const char* ext;
        std::string answers;
    } cases[] = {
        {"zelkps, default answers", zelkps, ".ps", "\n\n\n"},
        {"zelkps, portrait", zelkps, ".ps", "p\n\n\n\n"},
        {"zelkps, 5 by 7 portrait", zelkps, ".ps", "p\n\n5 7\n"},
        {"zelkps, 10 by 3", zelkps, ".ps", "\n0.5 1\n10 3\n"},
        {"zelkhp, 10 by 3", zelkhp, ".hp", "\n\n10 3\n"},
        {"zelkhi, default answers", zelkhi, ".hi", "\n\n\n\n\n"},
        {"zelkli, portrait", zelkli, ".li", "p\n\n\n\n"},
    };
    write_file("sq.dat", unit_square);
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> runs;
    for (const auto& c : cases) runs.push_back({c.name, c.program, c.ext, c.answers});
    // And every device of the list with its default answers.
    for (const auto& d : file_devices())
        runs.push_back({std::string(d.program) + ", default answers", d.path, d.extension, default_answers});
    for (const auto& [name, program, ext, answers] : runs) {
        SCOPED_TRACE(name);
        // Parallel projection along +y, no frame: the axes lie on the square,
        // which is shrunk a little to be clear of the edges of a narrow page.
        run_result r = run_program(program, {"sq.dat", "-p", "-f", "-o", "0", "-10", "0", "-s", "0.8"},
                                   answers, clean_env(), dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const auto segments = device_segments(ext, read_file("sq" + ext));
        if (segments.empty()) continue;  // a format these tests cannot read back
        const extent e = extent_of(segments);
        EXPECT_GT(e.width, 100);
        // Each corner is truncated to whole device units, so each side may be
        // one unit short: square means within two units (it was 8 % off).
        EXPECT_LE(std::abs(e.width - e.height), 2) << e.width << " by " << e.height;
        // The report still gives the view as it was asked for.
        EXPECT_NE(r.out.find("last viewpoint was (0.000000, -10.000000, 0.000000),\n"
                             "scale factor 0.800000\n"),
                  std::string::npos);
    }
}

TEST_F(Pictures, ThePlotGoesBesideItsData) {
    mkdir("work", 0700);
    mkdir("v1.2", 0700);
    write_file("path.dat", unit_square);
    write_file("v1.2/run.dat", unit_square);
    write_file("trial.1.dat", unit_square);
    struct {
        const char* dir;
        const char* data;
        const char* told;     // after "output written to"
        const char* written;  // from the scratch directory
    } cases[] = {
        {"work", "../path.dat", "../path.ps", "path.ps"},
        {".", "./path.dat", "./path.ps", "path.ps"},
        {".", "v1.2/run.dat", "v1.2/run.ps", "v1.2/run.ps"},
        {".", "trial.1.dat", "trial.ps", "trial.ps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        run_result r = run_program(zelkps, {c.data}, "\n\n\n", clean_env(),
                                   dir.path() + "/" + c.dir);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.rfind(std::string("\noutput written to ") + c.told + "\n", 0), 0u) << r.out;
        EXPECT_TRUE(file_exists(c.written));
        remove(c.written);
    }
    EXPECT_FALSE(file_exists(".ps"));
    EXPECT_FALSE(file_exists("work/.ps"));
}

TEST_F(Pictures, DotMarkersAskForRoundCapsFirst) {
    write_file("sq.dat", unit_square);
    ASSERT_EQ(run_program(zelkps, {"sq.dat", "-m", "-11"}, "\n\n\n", clean_env(), dir.path()).status,
              0);
    const std::string file = read_file("sq.ps");
    // A marker dot is a line of no length: "x y m", then "x y l" to the same point.
    size_t dot = std::string::npos;
    for (size_t at = file.find(" m \n"); at != std::string::npos; at = file.find(" m \n", at + 1)) {
        const size_t start = file.rfind('\n', at) + 1;
        const std::string point = file.substr(start, at - start);
        if (file.compare(at + 4, point.size() + 4, point + " l \n") == 0) {
            dot = start;
            break;
        }
    }
    ASSERT_NE(dot, std::string::npos) << "no dot in the file";
    const size_t caps = file.find("1 setlinecap");
    EXPECT_LT(caps, dot) << "round caps must be in force before the first dot";
    if (!find_tool("gs").empty()) {
        grey_image image;
        std::string log;
        EXPECT_TRUE(render_ps(dir.path() + "/sq.ps", 20, image, log)) << log;
    }
}

TEST_F(Pictures, TheOrientationAnswersFirstLetterDecides) {
    write_file("sq.dat", unit_square);
    struct {
        const char* answer;
        bool portrait;
    } cases[] = {{"landscape", false}, {"Landscape", false}, {"l", false},   {"", false},
                 {"   ", false},       {"p", true},          {"Portrait", true}, {"  portrait", true},
                 {"xp", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
        const std::string answers = std::string(c.answer) + "\n\n\n\n\n";
        run_result r = run_program(zelkps, {"sq.dat"}, answers, clean_env(), dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(read_file("sq.ps").find(c.portrait ? "% portrait orientation"
                                                     : "% landscape orientation"),
                  std::string::npos);
        r = run_program(zelkli, {"sq.dat"}, answers, clean_env(), dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file("sq.li").find("SPO L; FONT 3;") != std::string::npos, !c.portrait);
    }
}

std::string points(int from, int to, bool labelled) {
    std::string s;
    for (int i = from; i < to; i++)
        s += std::to_string(i % 37) + " " + std::to_string(i % 11) + " " + std::to_string(i % 5) +
             (labelled ? " L" + std::to_string(i) : "") + "\n";
    return s;
}

TEST_F(Pictures, DataLeftOutIsReportedAndNothingElseChanges) {
    struct {
        const char* name;
        std::string all;        // what the user gave
        std::string kept;       // what the limits let through, as a file of its own
        std::string warning;    // on standard error
    } cases[] = {
        {"points past 3000", points(0, 3005, false), points(0, 3000, false),
         "zelkps: data.dat, line 3001: more than 3000 points; this point and all later ones "
         "were left out\n"},
        {"labels past 200", "; labelled\n" + points(0, 210, true), "; labelled\n" + points(0, 199, true),
         "zelkps: data.dat, line 201: the label table is full (200 entries); this point and all "
         "later ones were left out\n"},
    };
    mkdir("all", 0700);
    mkdir("kept", 0700);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("all/data.dat", c.all);
        write_file("kept/data.dat", c.kept);
        run_result all = run_program(zelkps, {"data.dat"}, "\n\n\n", clean_env(), dir.path() + "/all");
        run_result kept = run_program(zelkps, {"data.dat"}, "\n\n\n", clean_env(), dir.path() + "/kept");
        ASSERT_EQ(all.status, 0);
        EXPECT_EQ(all.err, c.warning);
        EXPECT_EQ(kept.err, "") << "the limit itself is no loss";
        EXPECT_EQ(all.out, kept.out);
        EXPECT_EQ(read_file("all/data.ps"), read_file("kept/data.ps"));
    }
    // A line longer than the reader's piece: its rest becomes a line of its own.
    write_file("long.dat", "0 0 0\n1 1 1 " + std::string(250, 'x') + "\n2 0 1\n" +
                               std::string(198, ' ') + "\n3 3 3 " + std::string(300, 'y') + "\n");
    run_result r = run_program(zelkps, {"long.dat"}, "\n\n\n", clean_env(), dir.path());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "zelkps: long.dat, line 2: no numbers; the previous point was drawn again (2 such "
              "lines)\n"
              "zelkps: long.dat, line 2: longer than 199 characters; its rest was read as a line "
              "of its own (2 such lines)\n");
    EXPECT_EQ(r.out.find("zelkps:"), std::string::npos);
}

}  // namespace

// Results a script can trust: every program says a failure with its exit
// status, draws the points the user gave, keeps what a replaced plot had,
// and says on standard error when a data line or an answer was not read as
// written.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e.h"

namespace {

const char* const good_data = "0 0 0\n1 0 0.5\n1 1 1 top\n0 1 0.5\n";

class Honest : public ::testing::TestWithParam<device_entry> {
protected:
    run_result run(const std::vector<std::string>& args, const std::string& input = default_answers) {
        return run_program(GetParam().path, args, input, clean_env(), dir.path());
    }
    std::string output(const std::string& base = "data") const { return base + GetParam().extension; }
    scratch_dir dir;
};

// 0 a plot (or the usage asked for), 1 a run that failed, 2 a wrong command
// line; nothing is asked and no file is made before a command line error.
TEST_P(Honest, ExitStatuses) {
    write_file("data.dat", good_data);
    write_file("one.dat", "1 2 3\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;  // in standard output or standard error
    } cases[] = {
        {"a plot", {"data.dat"}, 0, "last viewpoint was"},
        {"--help", {"data.dat", "--help"}, 0, "usage:"},
        {"a typo", {"data.dat", "-q"}, 2, "-q\n isn't a legal argument"},
        {"an unknown long option", {"data.dat", "--colour"}, 2, "--colour\n isn't a legal argument"},
        {"no argument", {}, 2, "usage:"},
        {"a missing file", {"missing.dat"}, 1, "file missing.dat not found"},
        {"one point", {"one.dat"}, 1, "no data points found"},
        {"an inverted range", {"data.dat", "-x", "5", "-3"}, 2,
         "-x 5 -3: the x range is inverted (its minimum 5 is above its maximum -3)"},
        {"an inverted range against the data", {"data.dat", "-z", "4"}, 2,
         "-z 4: the z range is inverted (its minimum 4 is above its maximum 1, the data's largest z)"},
        {"a range end that is not finite", {"data.dat", "-y", "0", "1e400"}, 2,
         "-y: the y range end inf is not finite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        if (c.status != 0) {
            EXPECT_FALSE(file_exists(output())) << "a failed run made its output";
            EXPECT_EQ(r.out.find("Enter"), std::string::npos) << "a question was asked";
        }
        remove(output().c_str());
    }
}

// Data on standard input make a plot named after it, never a hidden file.
TEST_P(Honest, DataFromStandardInputMakeStdinPlot) {
    const run_result r = run({"-d"}, good_data);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("output written to " + output("stdin")), std::string::npos) << r.out;
    EXPECT_TRUE(file_exists(output("stdin")));
    EXPECT_FALSE(file_exists(GetParam().extension));
}

// A range that leaves out every point still makes the plot, and says so.
TEST_P(Honest, RangesThatLeaveOutEveryPointAreSaid) {
    write_file("data.dat", good_data);
    const run_result r = run({"data.dat", "-x", "10", "20"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("no data point lies inside the ranges"), std::string::npos) << r.err;
    EXPECT_TRUE(file_exists(output()));
    // Points inside: no such word.
    EXPECT_EQ(run({"data.dat", "-x", "0", "1"}).err, "");
}

// A plot that replaces an older one keeps its permission bits, and its
// group where the user may give it.
TEST_P(Honest, AReplacedPlotKeepsItsModeAndGroup) {
    write_file("data.dat", good_data);
    write_file(output(), "yesterday's plot\n");
    chmod(output().c_str(), 0640);
    gid_t group = getegid();
    if (geteuid() == 0) {
        // Root may give the file any group: one that is not its own.
        if (const struct group* g = getgrnam("daemon")) group = g->gr_gid;
        ASSERT_EQ(chown(output().c_str(), static_cast<uid_t>(-1), group), 0);
    }
    ASSERT_EQ(run({"data.dat"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat(output().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_NE(read_file(output()), "yesterday's plot\n");
}

// Lines that are not read as written: one warning per kind and file, with
// the first line and the count; the console text stays as it was.
TEST_P(Honest, MisreadDataLinesAreSaid) {
    write_file("data.dat", "# x y z\n0 0 0\n1,2,3\n1 1 1\n# end\n1 0 1\n2 2\n");
    write_file("clean.dat", "0 0 0\n1 1 1\n1 0 1\n");
    const run_result r = run({"data.dat", "clean.dat"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string me = GetParam().program;
    EXPECT_EQ(r.err, me + ": data.dat, line 1: no numbers; the previous point was drawn again (2 such lines)\n" +
                         me + ": data.dat, line 3: fewer than 3 numbers; the others were kept from the line "
                              "before (2 such lines)\n");
    // With -a the mode reads two numbers.
    write_file("yz.dat", "1 2\n3\n4 5\n");
    EXPECT_EQ(run({"yz.dat", "-a"}).err,
              me + ": yz.dat, line 2: fewer than 2 numbers; the others were kept from the line before (1 such line)\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, Honest, ::testing::ValuesIn(classic_file_devices()), device_name);

// A point written in the file at exactly a range end is drawn, whether the
// end comes from -x or from the scaling into a cube.
TEST(HonestPoints, PointsAtTheEndsOfTheBoxAreDrawn) {
    scratch_dir dir;
    write_file("s2.dat", "0.1 0.2 0.3\n0.7 0.9 1.3\n");
    write_file("r.dat", "0 0 0\n0.3 1 1\n0.1 0.5 0.2\n");
    const struct {
        std::vector<std::string> args;
        const char* file;
        size_t segments;  // the three axes, and a zero-length line then one line per point
    } cases[] = {
        {{"s2.dat", "-s", "-f", "--no-ticks"}, "s2", 3 + 2},
        {{"r.dat", "-x", "0", "0.3", "-f", "--no-ticks"}, "r", 3 + 3},
    };
    for (const auto& c : cases)
        for (const char* program : {"zelkps", "zelksvg"}) {
            SCOPED_TRACE(std::string(program) + " " + c.file);
            const device_entry* d = nullptr;
            for (const auto& e : zelk_devices)
                if (std::string(e.program) == program) d = &e;
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(run_program(d->path, c.args, default_answers, clean_env(), dir.path()).status, 0);
            const std::string file = std::string(c.file) + d->extension;
            EXPECT_EQ(device_segments(d->extension, read_file(file)).size(), c.segments);
        }
}

// A numeric answer with anything but the numbers asked for is shown back
// with what is expected, and the question is asked again.
TEST(HonestAnswers, ANumericAnswerIsTakenWholeOrNotAtAll) {
    scratch_dir dir;
    write_file("data.dat", good_data);
    // Orientation, margins, size: a size of 6x4 is rejected, the default follows.
    run_result r = run_program(zelkps, {"data.dat"}, "\n\n6x4\n\n", clean_env(), dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"6x4\": two numbers, the width and the height in inches\n"), std::string::npos)
        << r.out;
    EXPECT_NE(read_file("data.ps").find("plot width: 7.997 in"), std::string::npos)  // 8 inches, 2399 units
        << "the rejected answer changed the plot";
    // Margins "7,5 5" and then "foo": both rejected, then the default.
    r = run_program(zelkps, {"data.dat"}, "\n7,5 5\nfoo\n\n\n", clean_env(), dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"7,5 5\": two numbers, the left and the top margin in inches"), std::string::npos);
    EXPECT_NE(r.out.find("\"foo\": two numbers, the left and the top margin in inches"), std::string::npos);
    EXPECT_NE(read_file("data.ps").find("left margin: 1.500 in"), std::string::npos);
    // A pen velocity must be one whole number.
    r = run_program(zelkhp, {"data.dat"}, "fast\n12\n\n\n", clean_env(), dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"fast\": one whole number, the pen velocity"), std::string::npos) << r.out;
    EXPECT_NE(read_file("data.hp").find("VS12;"), std::string::npos);
}

// W by H inches at R dots per inch are round(W R) by round(H R) pixels.
TEST(HonestPng, PixelsAreTheSizeTimesTheResolution) {
    const std::string zelkpng = path_of("zelkpng");
    if (zelkpng.empty()) GTEST_SKIP() << "zelkpng is not built here";
    scratch_dir dir;
    write_file("data.dat", good_data);
    const struct {
        const char* config;
        unsigned width, height;
    } cases[] = {{"-s 4 3\n-r 300\n", 1200, 900}, {"-s 8 6.25\n-r 150\n", 1200, 938}, {"-s 1 1\n-r 72\n", 72, 72}};
    for (const auto& c : cases) {
        write_file("zelk.cfg", c.config);
        ASSERT_EQ(run_program(zelkpng, {"data.dat", "&zelk.cfg"}, "", clean_env(), dir.path()).status, 0);
        const std::string png = read_file("data.png");
        ASSERT_GE(png.size(), 24u);
        auto be32 = [&](size_t at) {
            return (unsigned(static_cast<unsigned char>(png[at])) << 24) |
                   (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
                   (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(be32(16), c.width) << c.config;
        EXPECT_EQ(be32(20), c.height) << c.config;
    }
}

}  // namespace

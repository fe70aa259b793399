// Plots from scripts: every answer on the command line, no questions, the
// plot to a pipe, and exit statuses a script can act on.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "e2e.h"

namespace {

const char* const good_data = "0 0 0\n1 0 0.5\n1 1 1 top\n0 1 0.5\n";

class Scripts : public ::testing::TestWithParam<device_entry> {
protected:
    void SetUp() override { write_file("data.dat", good_data); }
    run_result run(const std::vector<std::string>& args, const std::string& input = "") {
        return run_program(GetParam().path, args, input, clean_env(), dir.path());
    }
    std::string ext() const { return GetParam().extension; }
    scratch_dir dir;
};

// --batch asks nothing and draws what the default answers draw; standard
// input is not read for answers (here it holds none at all).
TEST_P(Scripts, BatchDrawsWhatTheDefaultAnswersDraw) {
    ASSERT_EQ(run({"data.dat"}, default_answers).status, 0);
    const std::string asked = read_file("data" + ext());
    remove(("data" + ext()).c_str());
    const run_result r = run({"--batch", "data.dat"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Enter"), std::string::npos) << "a question was asked";
    EXPECT_NE(r.out.find("output written to data" + ext()), std::string::npos) << r.out;
    EXPECT_TRUE(read_file("data" + ext()) == asked) << "--batch drew another plot";
}

// --output - : the plot and nothing else on standard output, the same plot
// as in a file; the rest on standard error.  --quiet drops the report.
TEST_P(Scripts, OutputToStandardOutput) {
    ASSERT_EQ(run({"--batch", "data.dat"}).status, 0);
    const std::string in_file = read_file("data" + ext());
    remove(("data" + ext()).c_str());
    run_result r = run({"--batch", "--output", "-", "data.dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == in_file) << "standard output is not the plot alone";
    EXPECT_NE(r.err.find("last viewpoint was"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists("data" + ext()));
    EXPECT_FALSE(file_exists("-"));
    // --output=- and --quiet: the plot, and nothing on standard error.
    r = run({"--batch", "--output=-", "--quiet", "data.dat"});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == in_file);
    EXPECT_EQ(r.err, "");
    // Above the configuration file and PLOT_PORT.
    write_file("zelk.cfg", "-f fromcfg.out\n");
    r = run_program(GetParam().path, {"--batch", "--output", "named.out", "data.dat", "&zelk.cfg"}, "",
                    clean_env({{"PLOT_PORT", "port.out"}}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists("named.out"));
    EXPECT_FALSE(file_exists("fromcfg.out"));
    EXPECT_FALSE(file_exists("port.out"));
}

// --output - with no standard output to write to (closed, or open for
// reading only) is refused: no file named "-", no plot anywhere, status 1.
TEST_P(Scripts, OutputToAClosedStandardOutputIsRefused) {
    const std::string program = "'" + std::string(GetParam().path) + "'";
    for (const std::string redirect : {">&-", "1</dev/null"}) {
        SCOPED_TRACE(redirect);
        for (const std::string mode : {"--batch", ""}) {
            const run_result r = run_program(
                "/bin/sh", {"-c", program + " " + mode + " --output - data.dat " + redirect + " < /dev/null"}, "",
                clean_env(), dir.path());
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(std::string(GetParam().program) + ": can't open output file -: standard output is"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(file_exists("-")) << "a file named - was written";
            EXPECT_FALSE(file_exists("data" + ext()));
        }
    }
}

// The statuses a script acts on: success, a bad option value, an output
// that cannot be written, a missing data file.
TEST_P(Scripts, ExitStatusesHold) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--batch", "data.dat"}, 0, "last viewpoint was"},
        {{"--batch", "--size", "6x4", "data.dat"}, 2, "--size: \"6x4\": two lengths, such as 6,4 or 15cm,10cm"},
        {{"--batch", "--size", "99,99", "data.dat"}, 2, "--size: \"99,99\": width outside valid range 0.1 to "},
        {{"--batch", "--size"}, 2, "--size needs a value"},
        {{"--batch=yes", "data.dat"}, 2, "--batch takes no value"},
        {{"--batch", "--output", "no/such/folder/plot", "data.dat"}, 1, "can't open output file no/such/folder/plot"},
        {{"--batch", "missing.dat"}, 1, "file missing.dat not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        if (c.status) {
            EXPECT_FALSE(file_exists("data" + ext())) << "a failed run made its output";
        }
        remove(("data" + ext()).c_str());
    }
}

// With no controlling terminal (run_program's children have none) and
// standard input from /dev/null, a file or a pipe, every program finishes
// with the same plot.
TEST_P(Scripts, NoTerminalNoInput) {
    ASSERT_EQ(run({"--batch", "data.dat"}).status, 0);
    const std::string want = read_file("data" + ext());
    const std::string program = "'" + std::string(GetParam().path) + "' --batch";
    const struct {
        std::string command, plot;
    } cases[] = {
        {program + " data.dat < /dev/null", "data" + ext()},
        {program + " < data.dat", "stdin" + ext()},
        {"cat data.dat | " + program, "stdin" + ext()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        remove(c.plot.c_str());
        const run_result r = run_program("/bin/sh", {"-c", c.command}, "", clean_env(), dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(read_file(c.plot) == want);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Scripts, ::testing::ValuesIn(file_devices()), device_name);

// The plot on standard output, read by the tools a pipeline would hand it to.
TEST(ScriptsPipes, PlotsGoDownPipesToTheirReaders) {
    scratch_dir dir;
    write_file("helix.dat", read_file(examples + "/helix.dat"));
    const std::string ps2pdf = find_tool("ps2pdf"), qpdf = find_tool("qpdf"), rsvg = find_tool("rsvg-convert");
    REQUIRE_TOOL(ps2pdf, "ps2pdf (ghostscript)");
    REQUIRE_TOOL(qpdf, "qpdf");
    REQUIRE_TOOL(rsvg, "rsvg-convert");
    auto pipe = [&](const std::string& command) {
        return run_program("/bin/sh", {"-c", command}, "", clean_env(), dir.path());
    };
    run_result r = pipe("'" + zelkps + "' --batch --output - helix.dat | ps2pdf - out.pdf");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_program(qpdf, {"--show-npages", "out.pdf"}, "", {}, dir.path());
    EXPECT_EQ(r.out, "1\n") << "a one-page PDF";
    r = pipe("'" + path_of("zelksvg") + "' --batch --output - helix.dat | rsvg-convert -o out.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("out.png").compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    if (!path_of("zelkpdf").empty()) {
        r = pipe("'" + path_of("zelkpdf") + "' --batch --output - helix.dat > piped.pdf");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(run_program(qpdf, {"--check", "piped.pdf"}, "", {}, dir.path()).status, 0);
    }
    // A reader that stops early ends the run without a hang.
    r = pipe("'" + zelkps + "' --batch --output - helix.dat | head -c 10 > /dev/null");
    EXPECT_EQ(r.status, 0);
}

// The size in other units, and in pixels for zelkpng.
TEST(ScriptsSizes, UnitsAndPixels) {
    scratch_dir dir;
    write_file("data.dat", good_data);
    const std::string zelkpng = path_of("zelkpng");
    if (!zelkpng.empty()) {
        const struct {
            std::vector<std::string> args;
            unsigned width, height;
        } cases[] = {{{"--size", "4,3", "--dpi", "300"}, 1200, 900},
                     {{"--size", "1000px,750px"}, 1000, 750},
                     {{"--size=640px,480px", "--dpi=72"}, 640, 480}};
        for (const auto& c : cases) {
            std::vector<std::string> args = {"--batch", "data.dat"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            ASSERT_EQ(run_program(zelkpng, args, "", clean_env(), dir.path()).status, 0);
            const std::string png = read_file("data.png");
            auto be32 = [&](size_t at) {
                return (unsigned(static_cast<unsigned char>(png[at])) << 24) |
                       (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
                       (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) |
                       static_cast<unsigned char>(png[at + 3]);
            };
            EXPECT_EQ(be32(16), c.width) << c.args[0];
            EXPECT_EQ(be32(20), c.height) << c.args[0];
        }
    }
    // 10cm,7.5cm is 3.937,2.953 inches: the same plot area, within a unit.
    auto area = [&](const std::string& size) {
        EXPECT_EQ(run_program(zelkps, {"--batch", "--size", size, "data.dat"}, "", clean_env(), dir.path()).status, 0);
        const std::string ps = read_file("data.ps");
        int w = 0, h = 0;
        const size_t at = ps.find("plot width:"), at2 = ps.find("plot height:");
        sscanf(ps.c_str() + ps.find("=", ps.find("cm =", at)) + 1, "%d", &w);
        sscanf(ps.c_str() + ps.find("=", ps.find("cm =", at2)) + 1, "%d", &h);
        return std::pair<int, int>{w, h};
    };
    const auto metric = area("10cm,7.5cm"), inches = area("3.937,2.953"), points = area("283.46pt,212.6pt");
    EXPECT_LE(std::abs(metric.first - inches.first), 1);
    EXPECT_LE(std::abs(metric.second - inches.second), 1);
    EXPECT_LE(std::abs(points.first - inches.first), 1);
    EXPECT_GT(metric.first, 1000);
}

// The set-up options go to the questions they answer: none of those is
// asked, and the plot is the one the answers give.
TEST(ScriptsSetup, OptionsAnswerTheirQuestions) {
    scratch_dir dir;
    write_file("data.dat", good_data);
    const struct {
        const std::string& program;
        std::vector<std::string> args;
        std::string answers;  // the dialogue's answers for the same plot
    } cases[] = {
        {zelkps, {"--orientation", "portrait", "--margins", "1,2", "--size", "5,4"}, "p\n1 2\n5 4\n"},
        {zelkli, {"--orientation=landscape", "--margins=2,1", "--size=6,5"}, "l\n2 1\n6 5\n"},
        {zelkhp, {"--velocity", "20", "--margins", "1,2", "--size", "4,3"}, "20\n1 2\n4 3\n"},
        {zelkhi, {"--plotter", "DMP-7", "--velocity", "4", "--origin", "2,1", "--size", "4,3"},
         "DMP-7\n\n4\n2 1\n4 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const std::string ext = "." + c.program.substr(c.program.size() - 2);
        ASSERT_EQ(run_program(c.program, {"data.dat"}, c.answers, clean_env(), dir.path()).status, 0);
        const std::string answered = read_file("data" + ext);
        std::vector<std::string> args = c.args;
        args.push_back("data.dat");
        const run_result r = run_program(c.program, args, "", clean_env(), dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("Enter"), std::string::npos) << "a question the options answer was asked:\n" << r.out;
        EXPECT_TRUE(read_file("data" + ext) == answered);
    }
}

// The options take what the questions take and give what they give, with
// --batch too: the file of the dialogue answered so is the file of --batch
// with these options.  (dialogue_e2e_test tries random scenarios; these are
// the faults it found, as a user meets them.)
TEST(ScriptsSetup, OptionsTakeWhatTheQuestionsTake) {
    scratch_dir dir;
    write_file("data.dat", good_data);
    const struct {
        const char* why;
        const std::string& program;
        std::string config;  // VORAMxx.CFG, "" for none
        std::map<std::string, std::string> env;
        std::string answers;
        std::vector<std::string> options;
        const char* warning;  // on standard error of the --batch run, or null
    } cases[] = {
        {"a velocity of 0 is the default", zelkhp, "", {}, "0\n\n\n", {"--velocity", "0"}, nullptr},
        {"a negative velocity is the default", zelkhi, "", {}, "\n\n-2\n\n\n", {"--velocity=-2"}, nullptr},
        {"the largest velocity %d reads", zelkhp, "", {}, "2147483647\n\n\n", {"--velocity", "2147483647"}, nullptr},
        {"+p in the file: the question's default is portrait", zelkli, "+p\n", {}, "\n\n5 5\n",
         {"--size", "5,5"}, nullptr},
        {"-p: the default size does not fit, the proposal is taken", zelkps, "-p\n", {}, "\n\n",
         {}, "width outside valid range 0.1 to 6.650; the default the dialogue offers next is taken"},
        {"a configured size the checks reject", zelkhp, "-s 99 99\n", {}, "\n\n\n",
         {}, "width outside valid range 0.1 to 48.000; the default the dialogue offers next is taken"},
        {"PLOTTER that names no plotter: DMP-29 is offered", zelkhi, "", {{"PLOTTER", "foo"}}, "\n\n\n\n\n",
         {}, nullptr},
        {"a margin too small to hold is 0", zelkps, "", {}, "\n1e-400 1\n\n", {"--margins", "1e-400,1"}, nullptr},
        {"the orientation's first letter, in capitals", zelkps, "", {}, "P\n\n\n", {"--orientation", "P"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string ext = "." + c.program.substr(c.program.size() - 2);
        const std::string config = "VORAM" + std::string(ext == ".ps" ? "PS" : ext == ".li" ? "LI" : ext == ".hp" ? "HP" : "HI") + ".CFG";
        remove(config.c_str());
        if (!c.config.empty()) write_file(config, c.config);
        const run_result asked = run_program(c.program, {"data.dat"}, c.answers, clean_env(c.env), dir.path());
        ASSERT_EQ(asked.status, 0) << asked.out << asked.err;
        const std::string answered = read_file("data" + ext);
        remove(("data" + ext).c_str());
        std::vector<std::string> args = {"--batch", "data.dat"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = run_program(c.program, args, "", clean_env(c.env), dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(read_file("data" + ext) == answered) << "--batch drew another plot";
        if (c.warning) {
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        }
        remove(config.c_str());
    }
}

// A value of an option that the dialogue would reject ends a run without
// questions with status 2, naming the option and its value, and no file.
TEST(ScriptsSetup, RefusedValuesNameTheirOption) {
    scratch_dir dir;
    write_file("data.dat", good_data);
    const std::string zelkpng = path_of("zelkpng");
    struct refusal {
        const std::string& program;
        std::vector<std::string> options;
        const char* message;
    };
    std::vector<refusal> cases = {
        {zelkps, {"--size", "99,99"}, "zelkps: --size: \"99,99\": width outside valid range 0.1 to 9.250"},
        {zelkps, {"--orientation=portrait", "--size=8,6.25"}, "--size: \"8,6.25\": width outside valid range 0.1 to 6.650"},
        {zelkli, {"--margins", "9,9"}, "zelkli: --margins: \"9,9\": no room left for plot!"},
        {zelkhp, {"--margins", "0.1,2"}, "zelkhp: --margins: \"0.1,2\": left margin outside valid range .2 - 10."},
        {zelkhi, {"--origin", "20,0"}, "zelkhi: --origin: \"20,0\": x displacement outside valid range -4...16"},
        {zelkhi, {"--size", "18,5"}, "zelkhi: --size: \"18,5\": width outside valid range 0.1 to 17.000"},
        {zelkhi, {"--plotter", "DMP7"}, "zelkhi: --plotter: \"DMP7\": not a plotter: DMP-29 or DMP-7"},
        {zelkhp, {"--velocity", "3.5"}, "zelkhp: --velocity: \"3.5\": a whole number"},
        {zelkhp, {"--velocity", "2147483648"}, "zelkhp: --velocity: \"2147483648\": a whole number"},
        {zelkps, {"--orientation", "sideways"}, "zelkps: --orientation: \"sideways\": portrait or landscape"},
    };
    if (!zelkpng.empty()) cases.push_back({zelkpng, {"--dpi", "5"}, "zelkpng: --dpi: \"5\": a whole number of pixels per inch from 10 to 2400"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options.back());
        const std::string ext = "." + c.program.substr(c.program.rfind("zelk") + 4);
        std::vector<std::string> args = {"--batch", "data.dat"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = run_program(c.program, args, "", clean_env(), dir.path());
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists("data" + ext)) << "a refused run made its output";
    }
}

// zelkpng's size in pixels is held to what a PNG of it may be, and a size
// refused is said in pixels.
TEST(ScriptsSizes, PixelSizesAreCheckedInPixels) {
    const std::string zelkpng = path_of("zelkpng");
    if (zelkpng.empty()) GTEST_SKIP() << "zelkpng is not built here";
    scratch_dir dir;
    write_file("data.dat", good_data);
    auto dimensions = [&] {
        const std::string png = read_file("data.png");
        auto be32 = [&](size_t at) {
            return (unsigned(static_cast<unsigned char>(png[at])) << 24) |
                   (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
                   (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        return png.size() < 24 ? std::pair<unsigned, unsigned>{0, 0} : std::pair{be32(16), be32(20)};
    };
    const struct {
        std::vector<std::string> options;
        unsigned width, height;  // 0: refused
        const char* message;
    } cases[] = {
        // 53 by 40 inches at 150 dpi, 48 million pixels: a PNG zelkpng makes.
        {{"--size", "8000px,6000px"}, 8000, 6000, nullptr},
        {{"--size", "16384px,100px"}, 16384, 100, nullptr},
        {{"--size", "15px,15px"}, 15, 15, nullptr},
        {{"--size", "16385px,100px"}, 0, 0, "--size: \"16385px,100px\": width outside valid range 15 to 16384 whole pixels at 150 dpi"},
        {{"--size", "100px,14px"}, 0, 0, "--size: \"100px,14px\": height outside valid range 15 to 16384 whole pixels at 150 dpi"},
        {{"--size", "100px,29px", "--dpi", "300"}, 0, 0, "height outside valid range 30 to 16384 whole pixels at 300 dpi"},
        {{"--size", "100.5px,100px"}, 0, 0, "width outside valid range 15 to 16384 whole pixels"},
        {{"--size", "8000px,6251px"}, 0, 0,
         "--size: \"8000px,6251px\": 8000 by 6251 pixels is more than the 50 million pixels a PNG may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[1]);
        remove("data.png");
        std::vector<std::string> args = {"--batch", "--quiet", "data.dat"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = run_program(zelkpng, args, "", clean_env(), dir.path());
        if (c.width) {
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(dimensions(), (std::pair<unsigned, unsigned>{c.width, c.height}));
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(" inches"), std::string::npos) << "a size in pixels refused in inches: " << r.err;
            EXPECT_FALSE(file_exists("data.png"));
        }
    }
}

// zelk takes the options that make sense for a screen; those of the files
// it writes only with --output, and it says so.
TEST(ScriptsScreen, ZelkRefusesWhatIsNotForAScreen) {
    scratch_dir dir;
    write_file("data.dat", good_data);
    const std::string zelk = path_of("zelk");
    for (const char* option : {"--batch", "--quiet", "--size=4,3", "--dpi=300"}) {
        const run_result r = run_program(zelk, {option, "data.dat"}, "", clean_env(), dir.path());
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_NE(r.err.find("is an option of the files zelk writes: give --output FILE too"), std::string::npos)
            << r.err;
    }
    EXPECT_EQ(run_program(zelk, {"--help"}, "", clean_env(), dir.path()).status, 0);
}

// make, run in a real terminal, plots data from standard input with
// --batch and finishes without waiting for a key.
TEST(ScriptsMake, AMakeRuleFinishesInATerminal) {
    const std::string tmux = find_tool("tmux"), make = find_tool("make");
    REQUIRE_TOOL(tmux, "tmux");
    REQUIRE_TOOL(make, "make");
    scratch_dir dir;
    write_file("data.dat", good_data);
    write_file("Makefile", "plot.ps: data.dat\n\t'" + zelkps + "' --batch --quiet --output $@ < data.dat\n");
    const std::string socket = "zelk-make-" + std::to_string(getpid());
    auto t = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-L", socket, "-f", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(tmux, all, "", {{"TMUX", "<unset>"}});
    };
    t({"new-session", "-d", "-x", "80", "-y", "24",
       "cd '" + dir.path() + "' && make > make.log 2>&1; echo $? > make.done; sleep 30"});
    bool done = false;
    for (int i = 0; i < 1000 && !done; i++) {
        done = !read_file("make.done").empty();
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    t({"kill-server"});
    ASSERT_TRUE(done) << "make waited: " << read_file("make.log");
    EXPECT_EQ(read_file("make.done"), "0\n") << read_file("make.log");
    EXPECT_GT(read_file("plot.ps").size(), 1000u);
}

// Every long option is in --help, in the man pages and in the README, and
// nowhere is one that does not exist.
TEST(ScriptsDocs, EveryLongOptionIsDocumentedEverywhere) {
    const std::regex long_name("--([a-z][a-z-]*)");
    auto names_in = [&](const std::string& text) {
        std::set<std::string> names;
        for (std::sregex_iterator i(text.begin(), text.end(), long_name), end; i != end; ++i) names.insert((*i)[1]);
        return names;
    };
    // The option table, as the programs list it.
    std::set<std::string> table;
    for (const auto& d : zelk_devices) {
        const run_result r = run_program(d.path, {"--help"}, "", clean_env());
        ASSERT_EQ(r.status, 0);
        const size_t at = r.out.find("long options");
        ASSERT_NE(at, std::string::npos) << d.program;
        for (const auto& n : names_in(r.out.substr(at))) table.insert(n);
    }
    // The man pages' LONG OPTIONS (\-\- in roff).
    for (const auto& d : zelk_devices) {
        std::string page = read_file(std::string(BUILD_DIR) + "/docs/man/" + d.program + ".1");
        ASSERT_FALSE(page.empty()) << d.program;
        const size_t from = page.find(".SH \"LONG OPTIONS\""), to = page.find(".SH", from + 4);
        ASSERT_NE(from, std::string::npos) << d.program;
        std::string section = page.substr(from, to - from);
        section = std::regex_replace(section, std::regex("\\\\-"), "-");
        EXPECT_EQ(names_in(section), table) << d.program << "'s man page";
    }
    // The README's table of long options.
    const std::string readme = read_file(source_dir + "/README.md");
    const size_t from = readme.find("| long option |"), to = readme.find("\n\n", from);
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(names_in(readme.substr(from, to - from)), table) << "the README";
}

}  // namespace

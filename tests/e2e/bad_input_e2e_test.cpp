// Every program against bad input: each case ends with a known status and
// message, and leaves either a complete output file or none at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "e2e.h"

namespace {

// A device as these cases see it.
struct program {
    // Its name is used in every expected error prefix ("name: file: reason"), and ext gives the
    // output file's name, data plus ext.
    std::string path, name, ext;
    // Taken from default_answers for every program; check and the console tests replay it whenever
    // a case does not give its own answers.
    std::string answers;  // every question answered with its default
    // ConsoleInputEndingAtEachQuestion cuts the input at each count from 0 to this one, and
    // LongAnswersAreTakenInPieces puts the long answer at each position below it.
    int questions;        // console reads with those answers
    std::string ending;   // how a complete output file ends
    std::string config;
};

// Builds each program's description once, on first request, and caches it by program name. The
// returned reference stays usable because std::map never moves its nodes when later entries are
// added.
const program& program_of(const device_entry& d) {
    static std::map<std::string, program> made;
    auto found = made.find(d.program);
    if (found != made.end()) return found->second;
    const device_facts& f = facts_of(d);
    // Assigning through made[...] both stores the new entry and returns a reference to the stored
    // copy rather than to a temporary.
    return made[d.program] = {d.path, d.program, d.extension, default_answers, f.console_reads,
                              f.ending, d.config};
}

// Four points, one of them carrying a fourth token as its label; several cases plot this to reach
// the "plotted" outcome.
const char* const good_data = "0 0 0\n1 0 0.5\n1 1 1 top\n0 1 0.5\n";

// What a case expects.
struct outcome {
    int status;
    std::string message;     // in standard output or standard error
    // When false, check fails if any data<ext> was left behind, so a run that stops must leave no
    // partial file.
    bool output_complete;    // true: data.<ext> is complete; false: there is none
};

struct bad_case {
    const char* name;
    std::function<void()> prepare;  // files in the scratch directory
    std::vector<std::string> args;
    outcome expect;
    // "<defaults>" is a marker that check swaps for the program's default answers; an empty string
    // is a real answer and means the console input ends at once.
    std::string answers = "<defaults>";
    // Extra environment variables, passed through clean_env for this run only.
    std::map<std::string, std::string> env = {};
};

// Reserving the full size first means the big inputs are built in a single allocation; for
// example, "1 2 3 " six characters times 170000 gives 1,020,000 characters, the line of about 1
// MB.
std::string repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; i++) out += s;
    return out;
}

// Runs one case in the scratch directory and checks its exit status and its message. It then
// checks the output file, which must either end with the program's ending or not exist, and
// finally removes it so the next case starts without one.
void check(const program& p, const bad_case& c, const std::string& dir) {
    SCOPED_TRACE(std::string(p.name) + ": " + c.name);
    const std::string answers = c.answers == "<defaults>" ? p.answers : c.answers;
    run_result r = run_program(p.path, c.args, answers, clean_env(c.env), dir);
    EXPECT_EQ(r.status, c.expect.status) << r.out << r.err;
    // The message may appear on either stream, so it is looked for in the two joined together.
    EXPECT_NE((r.out + r.err).find(c.expect.message), std::string::npos)
        << "expected \"" << c.expect.message << "\" in\n" << r.out << r.err;
    const std::string output = std::string("data") + p.ext;
    if (c.expect.output_complete) {
        std::string file = read_file(output);
        // Asserted first so the substr below never starts before the beginning of a file shorter
        // than the ending.
        ASSERT_GE(file.size(), p.ending.size());
        EXPECT_EQ(file.substr(file.size() - p.ending.size()), p.ending);
        // Rendering is tried only for PostScript output and only where Ghostscript is installed;
        // elsewhere the check of the ending is all there is.
        if (p.ext == ".ps" && !find_tool("gs").empty()) {
            grey_image image;
            std::string log;
            EXPECT_TRUE(render_ps(dir + "/" + output, 10, image, log)) << log;
        }
    } else {
        EXPECT_FALSE(file_exists(output)) << "a half-written " << output << " was left";
    }
    remove(output.c_str());
}


// One instance per device entry; each test gets a fresh scratch directory of its own.
class BadInput : public ::testing::TestWithParam<device_entry> {
protected:
    scratch_dir dir;
};

// The normal result: status 0, the closing viewpoint report, and a complete output file.
const outcome plotted{0, "last viewpoint was", true};

TEST_P(BadInput, DataFiles) {
    const program& p = program_of(GetParam());
    // An empty file gets the "no data points" report followed by the version banner.
    const std::string usage = std::string("no data points found \n\nZELK   version 1.51");
    std::vector<bad_case> cases = {
        {"missing file", [] {}, {"missing.dat"}, {1, "file missing.dat not found\n", false}},
        {"directory", [] { mkdir("adir", 0700); }, {"adir"}, {1, "file adir not found\n", false}},
        {"path through a file", [] { write_file("data.dat", good_data); }, {"data.dat/x"},
         {1, "file data.dat/x not found\n", false}},
        {"empty file", [] { write_file("data.dat", ""); }, {"data.dat"}, {1, usage, false}},
        {"all points equal", [] { write_file("data.dat", "1 2 3\n1 2 3\n"); }, {"data.dat"},
         {1, "no extent", false}},
        {"binary bytes",
         [] {
             // The explicit length carries the string past its embedded NUL byte; without it the
             // constructor would stop at the first \0.
             write_file("data.dat", std::string("1 2 3\n\0\xff\xfe\n4 5 6\n\xff\xff\xff\n7 8 9 \xff\xfe\x01\n", 28));
         },
         {"data.dat"}, plotted},
        {"a line of 1 MB", [] { write_file("data.dat", repeat("1 2 3 ", 170000) + "\n4 5 6\n"); },
         {"data.dat"}, plotted},
        {"a million comment lines",
         [] { write_file("data.dat", repeat("; nothing here\n", 1000000) + good_data); },
         {"data.dat"}, plotted},
        {"a million points",
         [] {
             std::string s;
             // The x values repeat every 977 points and the z values every 13, so the million
             // points share many coordinates.
             for (int i = 0; i < 1000000; i++) s += std::to_string(i % 977) + " 1 " + std::to_string(i % 13) + "\n";
             write_file("data.dat", s);
         },
         {"data.dat"}, plotted},
        {"numbers beyond range",
         [] { write_file("data.dat", std::string(good_data) + "nan 1 2\ninf 1 1\n1 1e308 1\n1 -1e308 -inf\n1e999 0 0\n"); },
         {"data.dat"}, plotted},
        {"ranges beyond range", [] { write_file("data.dat", good_data); },
         {"data.dat", "-x", "1e999", "-y", "-1e308", "1e308"}, {2, "range end inf is not finite", false}},
        {"a box too large to size", [] { write_file("data.dat", good_data); },
         {"data.dat", "-y", "-1e308", "1e308"}, {1, "not finite", false}},
        {"full label table and more files",
         [] {
             std::string s;
             // 250 points, each with its own label, followed by two more data files named on the
             // same command line.
             for (int i = 0; i < 250; i++) s += std::to_string(i) + " " + std::to_string(i % 7) + " 1 L" + std::to_string(i) + "\n";
             write_file("data.dat", s);
             write_file("more.dat", good_data);
             write_file("last.dat", good_data);
         },
         {"data.dat", "more.dat", "last.dat"}, plotted},
        {"3000 and more labelled points",
         [] {
             std::string s;
             // Only every twentieth point (0, 20, 40, …) carries a quoted label, which makes 175
             // labels among the 3500 points.
             for (int i = 0; i < 3500; i++) s += std::to_string(i) + " " + std::to_string(i % 11) + " 2 " + (i % 20 ? "" : "\"label " + std::to_string(i) + "\"") + "\n";
             write_file("data.dat", s);
         },
         {"data.dat", "-b", "-m", "2*12", "-25"}, plotted},
    };
    // All cases share one directory, and data.dat is rewritten by each prepare, so nothing from an
    // earlier case decides a later one except directories such as adir, which stay.
    for (const auto& c : cases) {
        c.prepare();
        check(p, c, dir.path());
    }
}

TEST_P(BadInput, UnreadableFile) {
    const program& p = program_of(GetParam());
    write_file("data.dat", good_data);
    // Mode 0 takes away every permission, so opening the file fails for any user except root.
    chmod("data.dat", 0);
    // Root reads every file: the program then runs as nobody, from a copy in
    // this directory, since nobody may not reach the build directory (a
    // clone under a private home, for one).
    const int user = geteuid() == 0 ? 65534 : -1;
    // The directory is opened to everyone so that the program can still reach it when it runs as
    // nobody.
    chmod(dir.path().c_str(), 0777);
    std::string program = p.path;
    if (user >= 0) program = runnable_copy(GetParam(), dir.path());
    // A user of -1 runs the program as the test's own user.
    run_result r = run_program(program, {"data.dat"}, p.answers, clean_env(), dir.path(), user);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "file data.dat not found\n");
    EXPECT_EQ(r.err, std::string(p.name) + ": data.dat: Permission denied\n");
    EXPECT_FALSE(file_exists(std::string("data") + p.ext));
}

TEST_P(BadInput, ConfigurationFiles) {
    const program& p = program_of(GetParam());
    write_file("data.dat", good_data);
    // The configuration file has the program's own configuration name inside the scratch
    // directory, and each case writes it.
    const std::string cfg = p.config;
    std::vector<bad_case> cases = {
        {"directory as configuration", [] { mkdir("cdir", 0700); }, {"&cdir", "data.dat"},
         {2, "configuration file cdir is a folder", false}},
        {"a configuration file that is not there", [] {}, {"&setings.cfg", "data.dat"},
         {2, "configuration file setings.cfg: No such file or directory", false}},
        {"a device as configuration", [] {}, {"&/dev/zero", "data.dat"},
         {2, "configuration file /dev/zero is not a regular file, a pipe or a terminal", false}},
        {"a 10 KB token", [&] { write_file(cfg, "; a key no device has\n+" + std::string(10240, 'x') + "\n"); },
         // (a line is read in pieces of 79 characters: the token is its first piece)
         {"data.dat"}, {1, "illegal parameter +" + std::string(78, 'x') + " in configuration file " + cfg + "\n", false}},
        {"a + at the end", [&] { write_file(cfg, "; fine so far\n+"); }, {"data.dat"},
         {1, "illegal parameter + in configuration file " + cfg + "\n", false}},
        {"binary bytes", [&] { write_file(cfg, std::string("\xff\x00\x01+o", 5)); }, {"data.dat"},
         {1, "illegal parameter \xff in configuration file", false}},
        {"output in a missing directory", [&] { write_file(cfg, "-f nodir/plot.out\n"); }, {"data.dat"},
         {1, "can't open output file nodir/plot.out", false}},
    };
    for (const auto& c : cases) {
        c.prepare();
        check(p, c, dir.path());
        // Removed after each case so a bad configuration never carries over into the next case.
        remove(cfg.c_str());
    }
}

TEST_P(BadInput, SetupStringEndingInBackslash) {
    const program& p = program_of(GetParam());
    write_file("data.dat", good_data);
    // A setup string ending in a backslash must still produce a normal plot.
    check(p, {"PLOT_SETUP", [] {}, {"data.dat"}, plotted, "<defaults>", {{"PLOT_SETUP", "IN;\\"}}},
          dir.path());
}

TEST_P(BadInput, ConsoleInputEndingAtEachQuestion) {
    const program& p = program_of(GetParam());
    write_file("data.dat", good_data);
    // The answers so far, then nothing more: the rest take their defaults.
    for (int k = 0; k <= p.questions; k++)
        check(p, {"input ends", [] {}, {"data.dat"}, plotted, std::string(k, '\n')}, dir.path());
    // Answers rejected until nothing more can come: no endless question.
    // (The last one meets the end of the input; an empty answer would be
    // the default, which is accepted.)
    std::string rejected;
    // Four rejected answers, each on a full line, then a fifth with no newline, so the input ends
    // in the middle of an answer.
    for (int k = 0; k < 4; k++) rejected += "99 99\n";
    rejected += "99 99";
    check(p, {"rejected at the end", [] {}, {"data.dat"}, {1, "console input ended", false}, rejected},
          dir.path());
}

TEST_P(BadInput, LongAnswersAreTakenInPieces) {
    const program& p = program_of(GetParam());
    write_file("data.dat", good_data);
    // An answer of 10 KB at any question is several answers of at most 4096
    // characters: the run goes on with them, to a plot or to a clear end.
    const std::string long_answer = "1 1" + std::string(10240, ' ') + "3 3\n";
    for (int k = 0; k < p.questions; k++) {
        SCOPED_TRACE("a long answer to question " + std::to_string(k + 1));
        // k empty answers take the defaults up to question k, then the long answer, then the
        // defaults for whatever follows.
        const std::string answers = std::string(k, '\n') + long_answer + p.answers;
        run_result r = run_program(p.path, {"data.dat"}, answers, clean_env(), dir.path());
        // Either the pieces were accepted and a plot was made, or the run stopped with a reason on
        // standard error; a silent status 1 fails.
        EXPECT_TRUE(r.status == 0 || (r.status == 1 && !r.err.empty())) << r.out << r.err;
        // Bounds the standard output so an answer echoed or asked for without end shows up as a
        // failure instead of an endless run.
        EXPECT_LT(r.out.size(), 20000u) << "an answer was echoed or asked for without end";
        remove(("data" + p.ext).c_str());
    }
    check(p, {"a 10 KB word", [] {}, {"data.dat"}, plotted, std::string(10240, 'z') + "\n" + p.answers},
          dir.path());
}

TEST_P(BadInput, EndlessOrBrokenConsole) {
    const program& p = program_of(GetParam());
    write_file("data.dat", good_data);
    const std::string shell = "/bin/sh";
    // An answer line that never ends: pieces of empty answers, and the run ends.
    run_result r = run_program(shell, {"-c", "exec \"$0\" data.dat < /dev/zero", p.path}, "",
                               clean_env(), dir.path());
    // The output is cut to its first 2000 characters because an endless input could make it very
    // large.
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000) << r.err;
    EXPECT_NE(r.out.find("last viewpoint was"), std::string::npos);
    remove((std::string("data") + p.ext).c_str());
    // Answers that are always rejected, as `yes '99 99'` gives them.
    std::string rejected;
    // 1000 rejections, well past the limit of 100 in a row that the expected message names.
    for (int i = 0; i < 1000; i++) rejected += "99 99\n";
    check(p, {"always rejected", [] {}, {"data.dat"},
              {1, std::string(p.name) + ": an answer was rejected 100 times in a row; giving up\n", false},
              rejected},
          dir.path());
    // The closing report cannot be written.
    r = run_program(shell, {"-c", "exec \"$0\" data.dat > /dev/full", p.path}, p.answers,
                    clean_env(), dir.path());
    // The plot is done, but the report to standard output fails on /dev/full, and that failure
    // alone decides the status.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(p.name) + ": write error on standard output: No space left on device\n");
    EXPECT_TRUE(file_exists(std::string("data") + p.ext)) << "the plot itself was complete";
    remove((std::string("data") + p.ext).c_str());
}

TEST_P(BadInput, FailuresGiveTheSystemsReason) {
    const program& p = program_of(GetParam());
    write_file("data.dat", good_data);
    // 304 characters is longer than the 255-byte name limit of common Linux file systems, so the
    // open fails with ENAMETOOLONG.
    const std::string long_name(300, 'n');
    run_result r = run_program(p.path, {long_name + ".dat"}, p.answers, clean_env(), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "file " + long_name + ".dat not found\n");
    EXPECT_EQ(r.err, std::string(p.name) + ": " + long_name + ".dat: File name too long\n");
    mkdir("adir", 0700);
    r = run_program(p.path, {"adir"}, p.answers, clean_env(), dir.path());
    EXPECT_EQ(r.err, std::string(p.name) + ": adir: Is a directory\n");
    // PLOT_PORT sends the output to a path whose directory does not exist.
    r = run_program(p.path, {"data.dat"}, p.answers, clean_env({{"PLOT_PORT", "nodir/x"}}), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("can't open output file nodir/x"), std::string::npos);
    EXPECT_EQ(r.err, std::string(p.name) + ": nodir/x: No such file or directory\n");
}

TEST_P(BadInput, DevicesAndFifosAreNeverRemoved) {
    const program& p = program_of(GetParam());
    write_file("data.dat", good_data);
    const std::string cfg = p.config;
    // Creating device nodes with mknod needs root, so only root runs this part.
    if (geteuid() == 0) {
        // A full device: the write error is reported, the device stays.
        ASSERT_EQ(mknod("full", S_IFCHR | 0600, makedev(1, 7)), 0);
        // The configuration's -f option points the output at the device just created, major 1
        // minor 7, the Linux full device.
        write_file(cfg, "-f full\n");
        run_result r = run_program(p.path, {"data.dat"}, p.answers, clean_env(), dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("error writing output file full"), std::string::npos) << r.err;
        struct stat st;
        ASSERT_EQ(lstat("full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        // A sink device: written, not removed.
        ASSERT_EQ(mknod("null", S_IFCHR | 0600, makedev(1, 3)), 0);
        write_file(cfg, "-f null\n");
        r = run_program(p.path, {"data.dat"}, p.answers, clean_env(), dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_EQ(lstat("null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        remove(cfg.c_str());
    }
    // A FIFO with a reader, as a printer port would be.
    ASSERT_EQ(mkfifo("port", 0600), 0);
    // With a reader holding the other end, the program's open of the FIFO for writing can
    // complete.
    port_reader reader("port");
    ASSERT_TRUE(reader.ok());
    run_result r = run_program(p.path, {"data.dat"}, p.answers, clean_env({{"PLOT_PORT", "port"}}),
                               dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The reader must have received some of the plot through the FIFO.
    EXPECT_FALSE(reader.finish().empty());
    struct stat st;
    ASSERT_EQ(lstat("port", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The skip comes last, so the FIFO checks above have already run and counted.
    if (geteuid() != 0) GTEST_SKIP() << "devices need root (mknod); the FIFO case ran";
}

// One instance per classic file device, with each instance named by device_name.
INSTANTIATE_TEST_SUITE_P(Programs, BadInput, ::testing::ValuesIn(classic_file_devices()), device_name);

}  // namespace

// A plot never costs the user a file: yesterday's plot stays until today's
// is complete, whatever ends the run; data and configuration are never
// overwritten; ports are written through, never replaced; and the size
// question always ends.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

const char* const good_data = "0 0 0\n1 0 0.5\n1 1 1 top\n0 1 0.5\n";
const std::string yesterday = "yesterday's plot, which must survive\n";

// The names in the current directory, hidden ones included.
std::vector<std::string> listing() {
    std::vector<std::string> names;
    DIR* d = opendir(".");
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The size of the plot a running program is writing, or -1: a file of no
// name (an unnamed temporary file shows in /proc as "#inode (deleted)"), or
// a hidden one of the plot's name.
long temporary_size(int pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* d = opendir(fds.c_str())) {
        long size = -1;
        while (dirent* e = readdir(d)) {
            const std::string fd = fds + "/" + e->d_name;
            char to[4096];
            const ssize_t n = readlink(fd.c_str(), to, sizeof to - 1);
            if (n <= 0) continue;
            to[n] = 0;
            struct stat st;
            if (strstr(to, "(deleted)") && stat(fd.c_str(), &st) == 0 && S_ISREG(st.st_mode)) size = st.st_size;
        }
        closedir(d);
        if (size >= 0) return size;
    }
    for (const auto& n : listing())
        if (n[0] == '.' && n.find(".zelk-") != std::string::npos) {
            struct stat st;
            if (stat(n.c_str(), &st) == 0) return st.st_size;
        }
    return -1;
}

class Replace : public ::testing::TestWithParam<device_entry> {
protected:
    void SetUp() override {
        write_file("data.dat", good_data);
        write_file(output(), yesterday);
    }
    std::string output() const { return std::string("data") + GetParam().extension; }
    void expect_yesterday_intact() {
        EXPECT_EQ(read_file(output()), yesterday);
        EXPECT_EQ(listing(), (std::vector<std::string>{"data.dat", output()}))
            << "a temporary file was left behind";
    }
    std::string answers() const { return default_answers; }
    scratch_dir dir;
};

TEST_P(Replace, ASignalAtAnyQuestionLeavesTheOldFile) {
    const device_entry& p = GetParam();
    const int questions = facts_of(p).console_reads;
    ASSERT_GT(questions, 0);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int k = 0; k < questions; k++) {
        const int sig = signals[k % 3];
        SCOPED_TRACE("at question " + std::to_string(k + 1) + ", signal " + std::to_string(sig));
        EXPECT_EQ(signal_at_question(p, {"data.dat"}, dir.path(), k, sig).status, 128 + sig);
        expect_yesterday_intact();
    }
}

// Many wide, dashed lines and markers: a plot that takes a while to write.
std::string big_data() {
    std::string big;
    for (int i = 0; i < 3000; i++)
        big += std::to_string(i % 97) + " " + std::to_string((i * 7) % 89) + " " +
               std::to_string(i % 13) + (i % 50 ? "" : " L") + "\n";
    return big;
}

TEST_P(Replace, ASignalWhileWritingLeavesTheOldFile) {
    const device_entry& p = GetParam();
    write_file("data.dat", big_data());
    const std::vector<std::string> args = {"data.dat", "-m", "F13", "-13", "-t"};
    // The plot as a run to the end writes it.
    const run_result whole = run_program(p.path, args, answers(), clean_env(), dir.path());
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    const std::string complete = read_file(output());
    ASSERT_NE(complete, yesterday);
    write_file(output(), yesterday);

    int caught = 0;
    for (int attempt = 0; attempt < 30 && caught < 3; attempt++) {
        live_program run(p.path, args, clean_env(), dir.path());
        run.send(answers());
        while (run.running() && temporary_size(run.pid()) <= 0) usleep(50);
        run.signal(SIGTERM);
        const run_result r = run.finish();
        EXPECT_EQ(listing(), (std::vector<std::string>{"data.dat", output()})) << "a temporary file was left behind";
        const std::string now = read_file(output());
        if (now == yesterday) {
            caught++;
            EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
            continue;
        }
        // The signal came after the new plot was in place (the run may still
        // have been printing its report): then the plot must be whole.
        EXPECT_EQ(now, complete) << "the signal left a partial plot in place";
        write_file(output(), yesterday);
    }
    EXPECT_GT(caught, 0) << "no run could be interrupted while it wrote";
}

TEST_P(Replace, AWriteErrorLeavesTheOldFile) {
    const device_entry& p = GetParam();
    write_file("data.dat", big_data());
    live_program run(p.path, {"data.dat", "-m", "F13"}, clean_env(), dir.path(), 2048);
    run.send(answers());
    const run_result r = run.finish();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("error writing output file " + output() + ": File too large"),
              std::string::npos)
        << r.err;
    expect_yesterday_intact();
}

TEST_P(Replace, ConsoleInputEndingOnARejectedAnswerLeavesTheOldFile) {
    const device_entry& p = GetParam();
    // (The last one meets the end of the input; an empty answer would be
    // the default, which is accepted.)
    std::string rejected;
    for (int k = 0; k < 4; k++) rejected += "99 99\n";
    rejected += "99 99";
    run_result r = run_program(p.path, {"data.dat"}, rejected, clean_env(), dir.path());
    EXPECT_EQ(r.status, 1);
    expect_yesterday_intact();
}

TEST_P(Replace, ALinkToAPortIsWrittenThroughAndStays) {
    const device_entry& p = GetParam();
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(symlink("fifo", "port"), 0);
    port_reader reader("fifo");
    ASSERT_TRUE(reader.ok());
    run_result r = run_program(p.path, {"data.dat"}, answers(), clean_env({{"PLOT_PORT", "port"}}),
                               dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string got = reader.finish();
    ASSERT_FALSE(got.empty());
    // The reader got the whole plot, as a file of that name would hold it.
    r = run_program(p.path, {"data.dat"}, answers(), clean_env({{"PLOT_PORT", "copy"}}), dir.path());
    EXPECT_EQ(got, read_file("copy"));
    struct stat st;
    ASSERT_EQ(lstat("port", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat("fifo", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_P(Replace, AWriteProtectedFileIsNotReplaced) {
    const device_entry& p = GetParam();
    chmod(output().c_str(), 0444);
    run_result r = run_program(p.path, {"data.dat"}, answers(), clean_env(), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string(p.program) + ": output file " + output() +
                         " is write-protected; it was not replaced\n"),
              std::string::npos)
        << r.err;
    expect_yesterday_intact();
}

TEST_P(Replace, TheDataAndTheConfigurationAreNeverOverwritten) {
    const device_entry& p = GetParam();
    // The data file has the output's name.
    write_file(output(), good_data);
    run_result r = run_program(p.path, {output()}, answers(), clean_env(), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("output file " + output() + " is the data file " + output() +
                         "; nothing was written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(output()), good_data);
    // The output named by PLOT_PORT is the configuration file.
    write_file("c.cfg", "; nothing preset\n");
    r = run_program(p.path, {"data.dat", "&c.cfg"}, answers(), clean_env({{"PLOT_PORT", "./c.cfg"}}),
                    dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is the configuration file c.cfg"), std::string::npos) << r.err;
    EXPECT_EQ(read_file("c.cfg"), "; nothing preset\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"c.cfg", "data.dat", output()}));
}

// Every way the data come in (a table, a formula with a data file beside
// it, standard input, the classic reader) tells the output which files
// are the data: a plot that would replace one is refused before anything is
// written, whatever name reaches the file (another spelling, a hard link, a
// symbolic link, PLOT_PORT, standard output appended to it).
TEST_P(Replace, NoReaderLetsThePlotReplaceItsData) {
    const device_entry& p = GetParam();
    const std::string ext = p.extension;
    const std::string csv = "1,2,3\n4,5,6\n7,8,9\n";
    const struct {
        const char* what;
        std::string data;                   // the data file, written with `csv`
        std::vector<std::string> args;      // --batch is added
        std::map<std::string, std::string> env;
        std::string shell;                  // "": run as it stands; else a sh -c line around PROGRAM
    } cases[] = {
        {"a table named as the plot", "pts" + ext, {"--table", "pts" + ext}, {}, ""},
        {"--output the data's name", "d.csv", {"--output", "d.csv", "d.csv"}, {}, ""},
        {"another spelling", "d.csv", {"--output", "./d.csv", "d.csv"}, {}, ""},
        {"a path through the folder", "d.csv", {"--output", "../" + dir.path().substr(dir.path().rfind('/') + 1) + "/d.csv", "d.csv"}, {}, ""},
        {"a formula with a data file", "k.dat", {"--function", "x*y", "k.dat", "--output", "k.dat"}, {}, ""},
        {"PLOT_PORT", "e.tsv", {"e.tsv"}, {{"PLOT_PORT", "e.tsv"}}, ""},
        {"standard input", "s.dat", {}, {}, "PROGRAM --batch --table --output s.dat < s.dat"},
        {"standard input, classic", "s.dat", {}, {}, "PROGRAM --batch --output s.dat < s.dat"},
        {"standard output appended to the data", "d.csv", {}, {}, "PROGRAM --batch --output - d.csv >> d.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(c.data, csv);
        const std::vector<std::string> before = listing();
        run_result r;
        if (c.shell.empty()) {
            std::vector<std::string> args = {"--batch"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            r = run_program(p.path, args, "", clean_env(c.env), dir.path());
        } else {
            std::string line = c.shell;
            line.replace(line.find("PROGRAM"), 7, "'" + std::string(p.path) + "'");
            r = run_program("/bin/sh", {"-c", line}, "", clean_env(), dir.path());
        }
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("is the data file"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("output written"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(c.data), csv) << "the data were overwritten";
        EXPECT_EQ(listing(), before) << "a file was left behind";
        unlink(c.data.c_str());
    }
    // Through links: a hard link and a symbolic link to the data.
    write_file("d.csv", csv);
    ASSERT_EQ(link("d.csv", ("hard" + ext).c_str()), 0);
    ASSERT_EQ(symlink("d.csv", ("soft" + ext).c_str()), 0);
    for (const std::string& name : {"hard" + ext, "soft" + ext}) {
        const run_result r = run_program(p.path, {"--batch", "--output", name, "d.csv"}, "", clean_env(), dir.path());
        EXPECT_EQ(r.status, 1) << name << ": " << r.err;
        EXPECT_NE(r.err.find("output file " + name + " is the data file d.csv; nothing was written"), std::string::npos)
            << r.err;
        EXPECT_EQ(read_file("d.csv"), csv);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Replace, ::testing::ValuesIn(classic_file_devices()), device_name);

// Proposals that the following check rejected used to be offered for ever.
TEST(SizeQuestion, AlwaysEndsWithAnAcceptableProposal) {
    scratch_dir dir;
    write_file("data.dat", good_data);
    struct {
        const char* name;
        const std::string& program;
        const char* config;
        std::string answers;
    } cases[] = {
        {"zelkli, -p in the configuration", zelkli, "-p\n", ""},
        {"zelkps, -p and -l", zelkps, "-p\n-l\n", ""},
        {"zelkps, large left margin", zelkps, "", "\n9.9 1\n"},
        {"zelkps, large top margin, portrait", zelkps, "", "p\n1 10.6\n"},
        {"zelkli, large margins", zelkli, "", "\n10 2\n"},
    };
    // Empty answers, as `yes ''` gives them.
    const std::string endless(100000, '\n');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("t.cfg", c.config);
        run_result r = run_program(c.program, {"data.dat", "&t.cfg"}, c.answers + endless,
                                   clean_env(), dir.path());
        EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000) << r.err;
        size_t asked = 0;
        for (size_t at = r.out.find("Enter width and height"); at != std::string::npos;
             at = r.out.find("Enter width and height", at + 1))
            asked++;
        EXPECT_LE(asked, 2u) << r.out.substr(0, 2000);
    }
    // Margins that leave no room at all: said, and nothing left behind.
    write_file("t.cfg", "");
    remove("data.ps");
    run_result r = run_program(zelkps, {"data.dat", "&t.cfg"}, "p\n8.2 1\n" + endless, clean_env(),
                               dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zelkps: the margins leave no room for a plot of at least 0.1 by 0.1 inch\n");
    EXPECT_FALSE(file_exists("data.ps"));
}

}  // namespace

// Files that hold: a link another user planted is not followed, a plot
// with several names stays one file, a run killed outright leaves nothing
// behind, and no input can make a program read for ever.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e.h"

namespace {

const char* const good_data = "0 0 0\n1 0 0.5\n1 1 1 top\n0 1 0.5\n";
const std::string yesterday = "yesterday's plot, which must survive\n";
constexpr uid_t nobody = 65534;

std::vector<std::string> listing(const std::string& dir = ".") {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

class Hold : public ::testing::TestWithParam<device_entry> {
protected:
    void SetUp() override { write_file("data.dat", good_data); }
    run_result run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        return run_program(GetParam().path, args, default_answers, clean_env(env), dir.path());
    }
    std::string ext() const { return GetParam().extension; }
    scratch_dir dir;
};

// In a sticky folder anyone may write to, a link another user made is not
// followed (the kernel's protected_symlinks rule): the run stops, names
// the link and touches nothing, whether the name comes from the data file
// or from PLOT_PORT.  A link of the user's own, or one in a folder that is
// not sticky, is followed as before.
TEST_P(Hold, ALinkAnotherUserPlantedIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to a second user";
    mkdir("shared", 01777);
    chmod("shared", 01777);
    write_file("private", "my private file\n");
    chmod("private", 0600);
    const std::string private_file = dir.path() + "/private";
    write_file("shared/data.dat", good_data);
    const std::string planted = "shared/data" + ext();
    ASSERT_EQ(symlink(private_file.c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), nobody, nobody), 0);
    for (const auto& env : {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"PLOT_PORT", planted}}}) {
        const run_result r = run({"shared/data.dat"}, env);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("is a symbolic link (" + planted + ") that another user made"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("output written to"), std::string::npos) << "said before the refusal";
        EXPECT_EQ(read_file("private"), "my private file\n");
        std::vector<std::string> want = {"data" + ext(), "data.dat"};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(listing("shared"), want);
    }
    // The user's own link there is followed: the file it names is the plot.
    ASSERT_EQ(lchown(planted.c_str(), 0, 0), 0);
    ASSERT_EQ(run({"shared/data.dat"}).status, 0);
    EXPECT_NE(read_file("private"), "my private file\n");
    struct stat st;
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    // Another user's link in a folder that is not sticky is followed too.
    write_file("private", "my private file\n");
    chmod("shared", 0777);
    ASSERT_EQ(lchown(planted.c_str(), nobody, nobody), 0);
    EXPECT_EQ(run({"shared/data.dat"}).status, 0);
    EXPECT_NE(read_file("private"), "my private file\n");
}

// A plot with a second name is rewritten in place: both names show the
// new plot, and they are still one file.
TEST_P(Hold, APlotWithSeveralNamesKeepsThem) {
    const std::string plot = "data" + ext();
    write_file(plot, yesterday);
    ASSERT_EQ(link(plot.c_str(), "other-name"), 0);
    ASSERT_EQ(run({"data.dat"}).status, 0);
    const std::string now = read_file(plot);
    EXPECT_NE(now, yesterday);
    EXPECT_EQ(read_file("other-name"), now);
    struct stat a, b;
    ASSERT_EQ(stat(plot.c_str(), &a), 0);
    ASSERT_EQ(stat("other-name", &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
    // A shorter plot leaves no tail of the longer one behind.
    write_file(plot, yesterday + std::string(1 << 20, 'x'));
    ASSERT_EQ(run({"data.dat"}).status, 0);
    EXPECT_EQ(read_file("other-name"), now);
    EXPECT_EQ(listing(), (std::vector<std::string>{"data.dat", plot, "other-name"}));
}

// Killed outright while it writes, a run leaves the old plot and nothing
// else: the plot it was writing had no name yet.
TEST_P(Hold, ARunKilledOutrightLeavesNothingBehind) {
    std::string big;
    for (int i = 0; i < 3000; i++)
        big += std::to_string(i % 97) + " " + std::to_string((i * 7) % 89) + " " + std::to_string(i % 13) + "\n";
    write_file("data.dat", big);
    const std::string plot = "data" + ext();
    const std::vector<std::string> args = {"data.dat", "-m", "F13", "-13", "-t"};
    ASSERT_EQ(run(args).status, 0);
    const std::string complete = read_file(plot);
    write_file(plot, yesterday);
    for (int k = 0; k < 3; k++) {
        live_program p(GetParam().path, args, clean_env(), dir.path());
        p.send(default_answers);
        usleep(1000 * (5 + 10 * k));
        p.signal(SIGKILL);
        p.finish();
        const std::string now = read_file(plot);
        EXPECT_TRUE(now == yesterday || now == complete) << "a partial plot in place";
        write_file(plot, yesterday);
        // A kill in the moment of the rename itself (two system calls) may
        // leave the complete plot under .NAME.zelk, and nothing else.
        std::vector<std::string> left = listing();
        left.erase(std::remove(left.begin(), left.end(), "." + plot + ".zelk"), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"data.dat", plot})) << "something was left behind";
    }
    // Such a file never piles up: the next run takes it away.
    write_file("." + plot + ".zelk", complete);
    ASSERT_EQ(run(args).status, 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{"data.dat", plot})) << "a killed run's file stayed";
}

// Inputs that would never end are refused, or read no further than a bound.
TEST_P(Hold, EndlessInputsEnd) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {"a device as data", {"/dev/zero"}, 1, "/dev/zero is a device, not a file of data points"},
        {"a device as configuration", {"data.dat", "&/dev/zero"}, 2,
         "configuration file /dev/zero is not a regular file, a pipe or a terminal"},
        {"a misspelt configuration file", {"data.dat", "&setings.cfg"}, 2,
         "configuration file setings.cfg: No such file or directory"},
        {"a folder as configuration", {"data.dat", "&."}, 2, "configuration file . is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Enter"), std::string::npos) << "a question was asked";
        EXPECT_FALSE(file_exists("data" + ext()));
    }
    // A pipe that never ends: zeros (no line end) and lines of nothing past
    // the limit of 3000 points.
    const std::string program = GetParam().path;
    run_result r = run_program("/bin/sh", {"-c", "cat /dev/zero | '" + program + "' -d"}, "", clean_env(), dir.path());
    EXPECT_EQ(r.status, 1) << r.err;  // no data points
    EXPECT_NE(r.err.find("standard input, line 1: more than 16777216 bytes without a line end; the rest was not read"),
              std::string::npos)
        << r.err;
    r = run_program("/bin/sh", {"-c", "(i=0; while [ $i -lt 3000 ]; do echo \"$i 1 2\"; i=$((i+1)); done; yes ';') | '" +
                                          program + "' -d"},
                    "", clean_env(), dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("1000000 lines past the limit of 3000 points, none of them data; the rest was not read"),
              std::string::npos)
        << r.err;
    // A configuration file that never ends.
    ASSERT_EQ(mkfifo("endless.cfg", 0600), 0);
    r = run_program("/bin/sh", {"-c", "yes '; nothing' > endless.cfg & '" + program + "' data.dat '&endless.cfg' < /dev/null"},
                    "", clean_env(), dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("is longer than 1048576 bytes; the rest was not read"), std::string::npos) << r.err;
}

// A plot that cannot be made because of its folder says so of the folder.
TEST_P(Hold, AFolderThatCannotBeWrittenIsNamed) {
    const int user = geteuid() == 0 ? static_cast<int>(nobody) : -1;
    mkdir("ro", 0777);
    write_file("ro/data.dat", good_data);
    write_file("ro/data" + ext(), yesterday);
    chmod(("ro/data" + ext()).c_str(), 0666);
    chmod("ro", 0555);
    chmod(dir.path().c_str(), 0777);
    std::string program = GetParam().path;
    if (user >= 0) program = runnable_copy(GetParam(), dir.path());  // nobody may not reach the build directory
    const run_result r = run_program(program, {"data.dat"}, default_answers, clean_env(), dir.path() + "/ro", user);
    chmod("ro", 0755);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("data" + ext() + ": its folder " + dir.path() + "/ro is not writable"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file("ro/data" + ext()), yesterday);
}

// The closing report draws the same view again, at any scale: plot, read
// the report, plot again with its -o and -s, and the two files are one.
TEST_P(Hold, TheReportDrawsTheSameViewAgain) {
    const struct {
        double scale, offset;
    } cases[] = {{1e-8, 0}, {1e-4, 0}, {1, 0}, {1e6, 0}, {1000, 1e9}, {1e-8, 1e-8}, {0, 1e-8}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + ", offset " + std::to_string(c.offset));
        std::string data;
        char line[128];
        for (int i = 0; i < 40; i++) {
            const double t = i / 39.0 * 6.28;
            // (A scale of 0: a circle of the offset's size around it.)
            const double r = c.scale ? c.scale : c.offset;
            snprintf(line, sizeof line, "%.17g %.17g %.17g\n", c.offset + r * cos(t), c.offset + r * sin(t),
                     c.offset + r * t / 6);
            data += line;
        }
        write_file("data.dat", data);
        const run_result first = run({"data.dat"});
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        const std::string plot = read_file("data" + ext());
        const size_t at = first.out.find("last viewpoint was (");
        ASSERT_NE(at, std::string::npos) << first.out;
        char ox[64], oy[64], oz[64], s[64];
        ASSERT_EQ(sscanf(first.out.c_str() + at, "last viewpoint was (%63[^,], %63[^,], %63[^)]),\nscale factor %63s", ox,
                         oy, oz, s),
                  4)
            << first.out;
        remove(("data" + ext()).c_str());
        const run_result again = run({"data.dat", "-o", ox, oy, oz, "-s", s});
        ASSERT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_TRUE(read_file("data" + ext()) == plot) << "-o " << ox << " " << oy << " " << oz << " -s " << s;
    }
}

// Finding the report's digits draws the picture again on a probe; what the
// core says of that drawing's viewing parameters is no part of the run's
// output.  The run's own messages stay, once each.
TEST_P(Hold, TheReportSaysOnlyWhatTheRunSaid) {
    const char* const core_messages[] = {"view plane normal has no length",
                                         "up vector has no length",
                                         "view plane normal and up vector are in same direction",
                                         "parallel/perspective vector has no length",
                                         "window has no width or height",
                                         "invalid viewport",
                                         "can't project view reference point"};
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    };
    // A good plot of data 1e-8 across: six decimals print the observer as 0.
    write_file("small.dat", "0 0 0\n1e-8 0 5e-9\n1e-8 1e-8 1e-8\n0 1e-8 5e-9\n");
    for (const bool batch : {false, true}) {
        std::vector<std::string> args = {"small.dat"};
        if (batch) args.push_back("--batch");
        const run_result r = run(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_NE(r.out.find("last viewpoint was ("), std::string::npos) << r.out;
        for (const char* m : core_messages) EXPECT_EQ(count(r.out + r.err, m), 0) << m << " in:\n" << r.out;
    }
    // Straight above the centre the run's own view says so, once; the
    // report's digits (5.000000 first) are tried on the probe, which says
    // nothing.
    const run_result r = run({"data.dat", "-o", "0", "0", "5.0000001"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(r.out, "view plane normal and up vector are in same direction"), 1) << r.out;
    EXPECT_NE(r.out.find("last viewpoint was (0.000000, 0.000000, 5.0"), std::string::npos) << r.out;
}

// A view that cannot be drawn is refused before any output is made.
TEST_P(Hold, DegenerateViewsAreRefused) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-o", "0", "0", "0"}, "-o 0 0 0: the observer is at the centre of the data box"},
        {{"-s", "0"}, "-s 0: the scale must be a positive number"},
        {{"-s", "-1"}, "-s -1: the scale must be a positive number"},
        {{"-s", "1e300"}, "nothing would show on the page"},
        {{"-s", "1e-12"}, "nothing would show on the page"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"data.dat"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result r = run(args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Enter"), std::string::npos) << "a question was asked";
        EXPECT_FALSE(file_exists("data" + ext()));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Hold, ::testing::ValuesIn(classic_file_devices()), device_name);

}  // namespace

// What the interfaces share: escapes, conversions, the nearer-end rule,
// output files and the console dialogue.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <vector>
#include <cmath>
#include <string>

#include "common.h"
#include "device.h"
#include "error_testing.h"
#include "scratch.h"

namespace {

// A device of no class of its own: what the shared helpers read of one.
// Its state is what owns the outputs it opens: when the device goes, an
// output it did not finish goes with it (as when a run fails).
struct plain_state {};
const device_class plain_class = {.create = create_state<plain_state>, .destroy = destroy_state<plain_state>};
device_kind kind_with(const char* extension) { return {"zelktest", extension, "VORAMTE.CFG", &plain_class}; }
const device_kind ps_kind = kind_with(".ps");
device plain(ps_kind);

TEST(Escapes, Expand) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"$e.R", "\033.R"},     {"a\\nb\\tc\\rd", "a\nb\tc\rd"},
        {"\\q\\\\", "q\\"},     {"$x$", "$x$"},
        {"end\\", "end\\"},     {"", ""},
        {" DF; \033.R ", " DF; \033.R "},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        expand_escapes(s.data());
        EXPECT_STREQ(s.c_str(), c.out) << c.in;
    }
}

TEST(Conversions, InchUnitsTruncateInExtendedPrecision) {
    const double ps = 1.0 / 300, hp = 0.001, dmp = 0.005;
    struct {
        double inches, unit;
        int units;
    } cases[] = {
        {8.0, ps, 2399},  {6.25, ps, 1874}, {5.88, ps, 1763}, {8.38, ps, 2514},
        {8.0, hp, 7999},  {1.5, hp, 1499},  {1.0, hp, 999},   {6.2, hp, 6200},
        {8.0, dmp, 1599}, {6.25, dmp, 1249}, {1.5, dmp, 299}, {1.125, dmp, 224},
        {-4, dmp, -799},  {16, dmp, 3199},
    };
    for (const auto& c : cases) EXPECT_EQ(inch_units(c.inches, c.unit), c.units) << c.inches;
    EXPECT_EQ(inch_units(8.5L - 1.3 - 6.2, hp), 999);
    EXPECT_EQ(inch_units(NAN, hp), 0);
    EXPECT_EQ(inch_units(1e300, hp), INT_MAX);
    EXPECT_EQ(trunc_int(-1e300), INT_MIN);
    EXPECT_EQ(trunc_int(38.9), 38);
}

TEST(Conversions, RoundHundredths) {
    EXPECT_EQ(round_hundredths(5.875), 5.88);
    EXPECT_EQ(round_hundredths(8.375), 8.38);
    EXPECT_EQ(round_hundredths(8.004), 8.0);
}

TEST(NearerEnd, StartsAtTheEndNearerThePen) {
    int x0 = 10, y0 = 10, x1 = 0, y1 = 1;
    EXPECT_EQ(nearer_end(0, 0, x0, y0, x1, y1), 1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 1);
    EXPECT_EQ(x1, 10);
    // Equal distances keep the order.
    int a = 5, b = 0, c = -5, d = 0;
    EXPECT_EQ(nearer_end(0, 0, a, b, c, d), 5);
    EXPECT_EQ(a, 5);
    // Kept when the direction matters.
    int e = 10, f = 10, g = 0, h = 0;
    EXPECT_EQ(nearer_end(0, 0, e, f, g, h, false), 10);
    EXPECT_EQ(e, 10);
    // Far coordinates do not overflow.
    int m = INT_MAX, n = INT_MIN, o = 0, p = 0;
    EXPECT_EQ(nearer_end(INT_MIN, INT_MAX, m, n, o, p, false), 4294967295LL);
}

// A segment's line: every integer written as printf's %lld writes it, and
// a line built in a block's own buffer lands in the file as one copied in.
TEST(OutLine, NumbersAsPrintfAndLinesInPlace) {
    std::vector<long long> numbers = {LLONG_MIN, LLONG_MIN + 1, -100000, -10000, -9999, -1000, -1, 10000,
                                      10001, 99999, 123456789, LLONG_MAX};
    for (long long v = 0; v <= 10000; v++) numbers.push_back(v);
    FILE* in_place = tmpfile();
    FILE* copied = tmpfile();
    ASSERT_TRUE(in_place && copied);
    line_block a, b;
    a.file = in_place, b.file = copied;
    std::string want;
    char text[64];
    for (long long v : numbers) {
        snprintf(text, sizeof text, "%lld", v);
        out_line one;
        one.num(v).text(" ").num(v).ch('\n').write(b);
        out_line(a).num(v).text(" ").num(v).ch('\n').write(a);
        want += std::string(text) + " " + text + "\n";
    }
    a.flush(), b.flush();
    for (FILE* f : {in_place, copied}) {
        rewind(f);
        std::string got;
        for (int c; (c = fgetc(f)) != EOF;) got.push_back(static_cast<char>(c));
        EXPECT_EQ(got, want);
        fclose(f);
    }
}

TEST(OutputName, CutAtFirstDotOfTheFileName) {
    struct {
        const char* viewer_name;
        const char* ext;
        const char* name;
    } cases[] = {
        {"alpha.f", ".hp", "alpha.hp"},
        {"./data/x.f", ".hp", "./data/x.hp"},
        {"../path.f", ".ps", "../path.ps"},
        {"v1.2/run.f", ".ps", "v1.2/run.ps"},
        {"/tmp/a.b/c", ".hi", "/tmp/a.b/c.hi"},
        {"", ".ps", ".ps"},
        {"run1.f", ".li", "run1.li"},
    };
    for (const auto& c : cases) {
        const device_kind k = kind_with(c.ext);
        device d(k);
        d.output_name = c.viewer_name;
        EXPECT_EQ(default_output_name(d), c.name);
    }
    std::string long_name(300, 'n');
    long_name += ".f";
    device d(ps_kind);
    d.output_name = long_name.c_str();
    EXPECT_EQ(default_output_name(d), std::string(300, 'n') + ".ps") << "names are used whole";
}

// Every file in the current directory (hidden ones too), sorted.
std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Output, ReplacesAFileOnlyWithACompletePlot) {
    scratch_dir dir;
    write_file("plot.ps", "yesterday's plot");
    FILE* f = open_output(plain, "plot.ps");
    fputs("new", f);
    fflush(f);
    EXPECT_EQ(read_file("plot.ps"), "yesterday's plot") << "replaced before it was complete";
    close_output(f);
    EXPECT_EQ(read_file("plot.ps"), "new");
    EXPECT_EQ(listing(), std::vector<std::string>{"plot.ps"}) << "a temporary file was left";
    struct stat st;
    ASSERT_EQ(stat("plot.ps", &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the mode of a newly created file";

    // A run that cannot finish leaves the old file as it was: its device
    // goes without closing the output.
    {
        device failed(ps_kind);
        f = open_output(failed, "plot.ps");
        fputs("half a plot", f);
        fflush(f);
    }
    EXPECT_EQ(read_file("plot.ps"), "new");
    EXPECT_EQ(listing(), std::vector<std::string>{"plot.ps"});
}

TEST(Output, WritesThroughLinksAndNeverRemovesPorts) {
    scratch_dir dir;
    // A link to a file: the file gets the plot, the link stays a link.
    mkdir("plots", 0700);
    write_file("plots/target.ps", "old");
    ASSERT_EQ(symlink("plots/target.ps", "link.ps"), 0);
    FILE* f = open_output(plain, "link.ps");
    fputs("new", f);
    close_output(f);
    struct stat st;
    ASSERT_EQ(lstat("link.ps", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file("plots/target.ps"), "new");

    // A FIFO (a printer port), and a link to one: written as they are.
    ASSERT_EQ(mkfifo("port", 0600), 0);
    ASSERT_EQ(symlink("port", "port-link"), 0);
    for (const char* name : {"port", "port-link"}) {
        int reader = open("port", O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        f = open_output(plain, name);
        fputs("to the port", f);
        close_output(f);
        char got[32] = {};
        EXPECT_EQ(read(reader, got, sizeof got - 1), 11);
        EXPECT_STREQ(got, "to the port");
        close(reader);
        ASSERT_EQ(lstat(name, &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), std::string(name) == "port-link");
    }
    ASSERT_EQ(lstat("port", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Output, RefusesItsOwnInputsAndWriteProtectedFiles) {
    scratch_dir dir;
    write_file("pts.ps", "1 2 3\n4 5 6\n");
    write_file("c.cfg", "-o 1 1\n");
    write_file("old.ps", "keep me");
    chmod("old.ps", 0444);
    struct stat data;
    ASSERT_EQ(stat("pts.ps", &data), 0);
    const data_file files[] = {{data.st_dev, data.st_ino, "./pts.ps"}, {0, 0, nullptr}};
    plain.data_files = files;
    plain.config_name = "c.cfg";
    EXPECT_TRUE(ends_run([] { open_output(plain, "pts.ps"); }, 1,
                         "output file pts.ps is the data file ./pts.ps; nothing was written"));
    EXPECT_TRUE(ends_run([] { open_output(plain, "./c.cfg"); }, 1,
                         "output file ./c.cfg is the configuration file c.cfg"));
    EXPECT_TRUE(ends_run([] { open_output(plain, "old.ps"); }, 1,
                         "output file old.ps is write-protected; it was not replaced"));
    plain.data_files = nullptr;
    plain.config_name = nullptr;
    EXPECT_EQ(read_file("pts.ps"), "1 2 3\n4 5 6\n");
    EXPECT_EQ(read_file("c.cfg"), "-o 1 1\n");
    EXPECT_EQ(read_file("old.ps"), "keep me");
    EXPECT_EQ(listing(), (std::vector<std::string>{"c.cfg", "old.ps", "pts.ps"}));
}

TEST(Output, CannotCreate) {
    scratch_dir dir;
    zelk_error e(0, "");
    EXPECT_TRUE(ends_run([] { open_output(plain, "missing/dir/plot.ps"); }, 1,
                         "missing/dir/plot.ps: No such file or directory", &e));
    EXPECT_EQ(e.out, "can't open output file missing/dir/plot.ps") << "what standard output has always said";
    EXPECT_TRUE(ends_run([] { open_output(plain, ""); }, 1, "No such file or directory"));
    mkdir("adir", 0700);
    EXPECT_TRUE(ends_run([] { open_output(plain, "adir"); }, 1, "adir: Is a directory"));
}

TEST(Output, WriteErrorIsNotSuccess) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this machine";
    EXPECT_TRUE(ends_run(
        [] {
            FILE* f = open_output(plain, "/dev/full");
            for (int i = 0; i < 10000; i++) fputs("0123456789", f);
            close_output(f);
        },
        1, "error writing output file /dev/full"));
}

// A signal that ends the run while a plot is being written (or after one
// was) removes what was written and then reaches whatever handled it
// before the writer's guard: the screen's handler, which gives the
// terminal back.  Without such a handler it ends the run as it would have.
TEST(Output, ASignalReachesTheHandlerBeforeTheGuard) {
    scratch_dir dir;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(
            {
                struct sigaction sa {};
                sa.sa_handler = [](int s) {
                    const std::string said = "the screen's handler took " + std::to_string(s) + "\n";
                    if (write(2, said.data(), said.size()) < 0) _exit(8);
                    _exit(7);
                };
                sigemptyset(&sa.sa_mask);
                sigaction(sig, &sa, nullptr);
                // One plot written whole, then one being written.
                FILE* f = open_output(plain, "first.ps");
                fputs("complete", f);
                close_output(f);
                f = open_output(plain, "half.ps");
                fputs("half", f);
                fflush(f);
                raise(sig);
            },
            ::testing::ExitedWithCode(7), "the screen's handler took " + std::to_string(sig));
        EXPECT_EQ(read_file("first.ps"), "complete");
        EXPECT_FALSE(file_exists("half.ps"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << "nothing left beside it";
        remove("first.ps");
    }
    EXPECT_EXIT(
        {
            signal(SIGTERM, SIG_DFL);
            FILE* f = open_output(plain, "half.ps");
            fputs("half", f);
            fflush(f);
            raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_FALSE(file_exists("half.ps"));
}

TEST(Console, AnswersAreLinesInBoundedPieces) {
    scratch_dir dir;
    feed_stdin("first\n" + std::string(5000, 'a') + "\r\n" + std::string("x\0yz\n", 5) + "last");
    console_reset();
    EXPECT_EQ(console_read_line(), "first");
    // A longer line is taken as several answers.
    EXPECT_EQ(console_read_line(), std::string(ANSWER_PIECE, 'a'));
    EXPECT_EQ(console_read_line(), std::string(5000 - ANSWER_PIECE, 'a'));
    EXPECT_EQ(console_read_line(), "x") << "nothing after a NUL byte";
    EXPECT_FALSE(console_ended());
    EXPECT_EQ(console_read_line(), "last");
    EXPECT_TRUE(console_ended());
    EXPECT_EQ(console_read_line(), "");
    EXPECT_EQ(console_read_char(), -1);
}

TEST(Console, RejectedAnswerAfterEndOfInputEndsTheRun) {
    scratch_dir dir;
    feed_stdin("");
    console_reset();
    EXPECT_EQ(console_read_line(), "");
    {
        device d(ps_kind);  // the run's device, gone with the run
        EXPECT_TRUE(ends_run(
            [&] {
                FILE* f = open_output(d, "partial.ps");
                fputs("half", f);
                int rejected = 0;
                console_before_reask(rejected);
            },
            1, "console input ended"));
    }
    EXPECT_FALSE(file_exists("partial.ps"));
}

// Without questions: no prompt, every answer empty (the question's
// default) and standard input untouched; a rejected option's value ends the
// run naming it, any other rejected value is a warning and the dialogue's
// next default is taken.
TEST(Console, WithoutQuestionsEveryAnswerIsTheDefault) {
    scratch_dir dir;
    feed_stdin("6 4\n");
    console_reset();
    console_set_batch(true);
    struct batch_off {
        ~batch_off() { console_set_batch(false); }
    } off;
    testing::internal::CaptureStdout();
    console_prompt("Enter width and height (default, %5.3f by %5.3f): ", 8.0, 6.25);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a prompt was shown";
    EXPECT_EQ(console_read_line(), "");
    EXPECT_EQ(console_read_char(), '\n');
    testing::internal::CaptureStderr();
    console_reject(nullptr, "width outside valid range 0.1 to %2.3f\n", 6.65);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  ": width outside valid range 0.1 to 6.650; the default the dialogue offers next is taken\n"),
              std::string::npos);
    int rejected = 0;
    console_before_reask(rejected);  // goes on: the next default is taken
    {
        device d(ps_kind);  // the run's device, gone with the run
        EXPECT_TRUE(ends_run(
            [&] {
                FILE* f = open_output(d, "partial.ps");
                fputs("half", f);
                console_reject(option_given("size", "99,99").c_str(), "width outside valid range 0.1 to %2.3f\n",
                               9.25);
            },
            2, "--size: \"99,99\": width outside valid range 0.1 to 9.250\n"));
    }
    EXPECT_FALSE(file_exists("partial.ps"));
    console_set_batch(false);
    EXPECT_EQ(console_read_line(), "6 4") << "the answers on standard input were read";
}

TEST(Console, AQuestionRejectedAHundredTimesFromAFileEndsTheRun) {
    scratch_dir dir;
    feed_stdin(std::string(1000, '\n'));
    console_reset();
    int rejected = 0;
    for (int i = 1; i < MAX_REJECTED; i++) {
        console_read_line();
        console_before_reask(rejected);
    }
    EXPECT_EQ(rejected, MAX_REJECTED - 1);
    EXPECT_TRUE(ends_run([&] { console_before_reask(rejected); }, 1,
                         "an answer was rejected 100 times in a row; giving up"));
}

}  // namespace

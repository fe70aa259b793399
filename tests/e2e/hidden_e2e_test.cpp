// Hidden lines whatever the values: a grid with one value a million times
// the others and tan(x) across its poles are drawn and hidden (they took
// minutes once: every triangle was tested against every segment), a long
// hiding says how far it has come on a terminal, and Ctrl-C during it
// leaves yesterday's plot and nothing else.
#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

double ink_length(const std::vector<segment>& segments) {
    double sum = 0;
    for (const segment& s : segments)
        sum += std::hypot(static_cast<double>(s.x1 - s.x0), static_cast<double>(s.y1 - s.y0));
    return sum;
}

// sin(x)cos(y) over -3..3 as rows scans of cols points, with the value
// at (rows/2, cols/2) replaced by `outlier` (0: none).
std::string grid(int rows, int cols, double outlier) {
    std::string s;
    char line[100];
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            const double x = -3 + 6.0 * r / (rows - 1), y = -3 + 6.0 * c / (cols - 1);
            const double z = r == rows / 2 && c == cols / 2 && outlier != 0 ? outlier : std::sin(x) * std::cos(y);
            snprintf(line, sizeof line, "%.6f %.6f %.6f\n", x, y, z);
            s += line;
        }
        s += "\n";
    }
    return s;
}

class Hiding : public ::testing::Test {
protected:
    run_result zelksvg(std::vector<std::string> args) {
        args.insert(args.begin(), {"--batch", "--quiet"});
        return run_program(path_of("zelksvg"), args, "", clean_env(), dir.path());
    }
    // The plot with and without --hidden, as segments.
    void both(const std::vector<std::string>& args, std::vector<segment>& open, std::vector<segment>& hidden) {
        std::vector<std::string> plain = args, cut = args;
        plain.insert(plain.end(), {"--table", "--output", "open.svg"});
        cut.insert(cut.end(), {"--hidden", "--output", "hidden.svg"});
        const run_result a = zelksvg(plain), b = zelksvg(cut);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(b.err, "");
        open = svg_segments(read_file(dir.path() + "/open.svg"));
        hidden = svg_segments(read_file(dir.path() + "/hidden.svg"));
    }
    scratch_dir dir;
};

TEST_F(Hiding, AnOutlierAndPolesAreHiddenInTime) {
    // 150 by 150 with one value of a million: the surface is a speck at the
    // foot of a spike as tall as the page (the old buckets, sized by the
    // triangles, held every triangle of the speck: 7 s).  The speck's own
    // hump hides about a third of its 44,700 edges, each less than a
    // device unit long.
    write_file(dir.path() + "/outlier.dat", grid(150, 150, 1e6));
    std::vector<segment> open, hidden;
    both({"outlier.dat"}, open, hidden);
    EXPECT_GT(open.size(), 44700u);
    EXPECT_LT(hidden.size(), open.size() * 8 / 10);
    EXPECT_GT(hidden.size(), open.size() / 2);

    // tan(x) at 160 by 160: walls from far above to far below at each pole,
    // in front of each other (the old way: 9 s).  Most of the ink goes.
    both({"--function", "tan(x)", "--samples", "160,160"}, open, hidden);
    EXPECT_GT(ink_length(open), 1e5);
    EXPECT_LT(ink_length(hidden), 0.7 * ink_length(open));
    EXPECT_GT(ink_length(hidden), 0.05 * ink_length(open));
}

// The program on a terminal of its own (a pseudo-terminal) in `dir`: what it
// writes there, and a Ctrl-C typed on it.
class on_terminal {
public:
    on_terminal(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
        std::vector<std::string> words = {program};
        words.insert(words.end(), args.begin(), args.end());
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            for (const char* name : {"PLOT_PORT", "PLOT_SETUP", "PLOTTER"}) unsetenv(name);
            std::vector<char*> argv;
            for (auto& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~on_terminal() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }
    // Reads what it writes until `pattern` is found in it (true) or it
    // ends or `seconds` pass (false).
    bool wait_for(const std::regex& pattern, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!std::regex_search(seen, pattern)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;  // it has ended
            seen.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    void type(const std::string& keys) { EXPECT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    // How it ended: the signal that ended it, or 0.
    int end_signal() {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        done_ = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    std::string seen;

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool done_ = false;
};

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Hiding, ALongHidingSaysHowFarItIsAndCtrlCEndsItCleanly) {
    // tan(x) at 600 by 600: seconds of hiding.  After a second the terminal
    // shows how far it has come, rewritten in place; Ctrl-C then ends the
    // run by its signal, and yesterday's plot is still there, whole, with
    // no temporary file beside it.
    const std::string yesterday = "yesterday's plot\n";
    write_file(dir.path() + "/plot.svg", yesterday);
    on_terminal run(path_of("zelksvg"),
                    {"--batch", "--hidden", "--function", "tan(x)", "--samples", "600,600", "--output", "plot.svg"},
                    dir.path());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for(std::regex("\rzelksvg: hiding lines +[0-9]+%"), 120)) << run.seen;
    EXPECT_EQ(run.seen.find('\n'), std::string::npos) << "the line is rewritten in place: " << run.seen;
    run.type("\x03");
    EXPECT_EQ(run.end_signal(), SIGINT) << run.seen;
    EXPECT_EQ(read_file(dir.path() + "/plot.svg"), yesterday);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plot.svg"}) << "a temporary file was left behind";
}

}  // namespace

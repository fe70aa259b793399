// The file programs' progress line for the hidden-line work, on standard
// error.
#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "viewer.h"

progress_line::progress_line(FILE* out, bool terminal, bool quiet, const char* program)
    : out_(out), terminal_(terminal), quiet_(quiet), program_(program) {}

void progress_line::at(double done, double seconds) {
    if (done >= 1) {
        if (shown_ && terminal_) fputs("\r\033[K", out_);  // the line goes, as it came
        if (shown_ && !terminal_) fprintf(out_, "%s: hiding lines 100%%\n", program_);
        shown_ = false;
        next_ = 0;
        fflush(out_);
        return;
    }
    const int percent = static_cast<int>(std::clamp(done, 0.0, 0.99) * 100);
    if (terminal_) {
        // Rewritten in place at most ten times a second, from the first
        // second on.
        if (seconds < 1 || seconds < next_ || (shown_ && percent == percent_)) return;
        fprintf(out_, "\r%s: hiding lines %3d%%", program_, percent);
        next_ = seconds + 0.1;
    } else {
        // A log gets a plain line every ten seconds (none with --quiet).
        if (quiet_ || seconds < 10 || seconds < next_) return;
        fprintf(out_, "%s: hiding lines %d%%\n", program_, percent);
        next_ = std::floor(seconds / 10) * 10 + 10;
    }
    fflush(out_);
    shown_ = true;
    percent_ = percent;
}

namespace {

struct on_stderr {
    progress_line line;
    timespec start{};
};

double since(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

bool report_on_stderr(void* context, double done) {
    on_stderr& s = *static_cast<on_stderr*>(context);
    if (done == 0) clock_gettime(CLOCK_MONOTONIC, &s.start);  // a frame's hiding begins
    s.line.at(done, since(s.start));
    return true;
}

}  // namespace

hiding_progress stderr_hiding_progress(bool quiet) {
    static on_stderr state{progress_line(stderr, isatty(2), quiet, program_invocation_short_name)};
    state.line = progress_line(stderr, isatty(2), quiet, program_invocation_short_name);
    return hiding_progress{report_on_stderr, &state};
}

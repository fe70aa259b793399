// The file programs' progress line for the hidden-line work, on standard
// error.
#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "progress.h"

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

static double since(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

stderr_progress::stderr_progress(bool quiet) : line_(stderr, isatty(2), quiet, program_invocation_short_name) {}

bool stderr_progress::report(void* context, double done) {
    stderr_progress& s = *static_cast<stderr_progress*>(context);
    if (done == 0) clock_gettime(CLOCK_MONOTONIC, &s.start_);  // a frame's hiding begins
    s.line_.at(done, since(s.start_));
    return true;
}

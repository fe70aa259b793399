// The file programs' progress line for long hidden-line work, on standard
// error: on a terminal, once the work has taken a second, "zelksvg: hiding
// lines 37%" rewritten in place and wiped at its end; elsewhere (a log) a
// plain line every ten seconds and one at the end, none with --quiet.
#pragma once

#include <time.h>

#include <cstdio>

#include "surface.h"

class progress_line {
public:
    progress_line(FILE* out, bool terminal, bool quiet, const char* program);
    // The share done (1: the work has ended), `seconds` after it began.
    void at(double done, double seconds);

private:
    FILE* out_;
    bool terminal_, quiet_;
    const char* program_;
    bool shown_ = false;
    int percent_ = -1;
    double next_ = 0;  // when the line may be written again
};

// The line on standard error, as a surface's progress hook: it lives as
// long as the drawing it is given to.
class stderr_progress {
public:
    explicit stderr_progress(bool quiet);
    hiding_progress hook() { return hiding_progress{report, this}; }

private:
    static bool report(void* context, double done);
    progress_line line_;
    timespec start_{};
};

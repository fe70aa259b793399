// Standard output as the console: flushed before every console read, with
// the reason of its first failure kept for the report at exit.
#include <errno.h>

#include <cstdio>

#include "program_exit.h"

static int first_error = 0;

void flush_stdout() {
    if (fflush(stdout) != 0 && !first_error) first_error = errno ? errno : EIO;
}

int stdout_error() { return first_error; }

#include "program_exit.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int finish_standard_output(int status) {
    // The console's text is part of the result (the closing report gives
    // the view to draw again): a failed write to standard output is a failed
    // run, as in careful Unix tools.
    flush_stdout();
    int err = stdout_error();
    bool failed = ferror(stdout) || err;
    if (fclose(stdout) != 0 && !failed) {
        failed = true;
        err = errno;
    }
    if (failed) {
        fprintf(stderr, "%s: write error on standard output: %s\n", program_invocation_short_name,
                strerror(err ? err : EIO));
        if (status == 0) status = 1;
    }
    return status;
}

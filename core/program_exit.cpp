/*
 * Flushes standard output, then ends the process with the given status.
 */
#include "program_exit.h"

#include <cstdio>
#include <cstdlib>

void zelk_exit(int status) {
    fflush(stdout);
    exit(status);
}

// The LIPS 10 printer interface (program zelkli): a command file in device
// units of 1/300 inch, y downward as the core produces it.
#pragma once

#include <cstdio>

#include "config.h"

// Test hooks: restore the state of program start; draw into `out` without
// the set-up dialogue.
void lips_reset();
void lips_attach_output(FILE* out);

// The configuration table dev_init reads its file against (fuzzers).
const config_param* lips_config_table();

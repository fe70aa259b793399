// The HP 7470A pen plotter interface (program zelkhp): HP-GL instructions
// in plotter units of 0.001 inch, y upward, with the plot area's lower left
// corner at (left margin, 8.5 - top margin - plot height) inches.
#pragma once

#include <cstdio>

#include "config.h"

// Test hooks: restore the state of program start; draw into `out` without
// the set-up dialogue, with the plot area's offsets.
void hp_reset();
void hp_attach_output(FILE* out, int x_offset, int y_offset);

// The configuration table dev_init reads its file against (fuzzers).
const config_param* hp_config_table();

// The DMP-29/DMP-7 pen plotter interface (program zelkhi): the plotters'
// command language in steps of 0.005 inch, y upward, relative to the origin
// the operator and the set-up leave.
#pragma once

#include <cstdio>

#include "config.h"

// Test hooks: restore the state of program start; draw into `out` without
// the set-up dialogue.
void dmp_reset();
void dmp_attach_output(FILE* out);
int dmp_plotter_model();

// The configuration table dev_init reads its file against (fuzzers).
const config_param* dmp_config_table();

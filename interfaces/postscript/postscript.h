// The PostScript interface (program zelkps): a PostScript page file with a
// fixed prologue, one command line per segment, move, dash or width change
// and text string, and a trailer.  Device unit 1/300 inch; the file counts
// 1/1000 inch with y upward from the plot area's lower left corner.
#pragma once

#include <cstdio>

#include "config.h"

// Test hooks: restore the state of program start, and draw into `out`
// without the set-up dialogue.
void ps_reset();
void ps_attach_output(FILE* out);

// The configuration table dev_init reads its file against (fuzzers).
const config_param* ps_config_table();

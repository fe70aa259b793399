// For the PostScript device's own tests.
#pragma once

#include <cstdio>

#include "device.h"

// Draws into `out` without the set-up dialogue, with the plot area the
// default answers give.
void postscript_attach(device& d, FILE* out);
// The segments' lines written so far, passed on to the file (they wait in
// a block of their own until it is full or something else is written).
void postscript_flush_lines(device& d);

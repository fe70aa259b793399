// For the PostScript device's own tests.
#pragma once

#include <cstdio>

#include "device.h"

// Draws into `out` without the set-up dialogue, with the plot area the
// default answers give.
void postscript_attach(device& d, FILE* out);

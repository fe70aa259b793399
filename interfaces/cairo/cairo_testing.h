// For the cairo devices' own tests.
#pragma once

#include <cstdio>

#include "device.h"

// Draws without the set-up dialogue, with the plot area the default answers
// give (the output stream is kept for close, which has nothing to close).
void cairo_attach(device& d, FILE* out);

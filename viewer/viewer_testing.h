// What the viewer's tests and fuzzers need beyond the viewer's own use: its
// state as at program start again, and the data it read freed.
#pragma once

#include "viewer.h"

// Restores the settings to their values at program start; the device is
// kept.
void viewer_reset();
// Frees what read_data allocated (tests read many times).
void release_data();

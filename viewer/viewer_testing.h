// What the viewer's tests and fuzzers need beyond the viewer's own use: its
// state as at program start again, and the data it read freed.
#pragma once

#include "viewer.h"

// Restores the settings to their values at program start; the device is
// kept.
void viewer_reset();
// Frees what read_data allocated (tests read many times).
void release_data();
// Tables from this many bytes on are read in halves (8 MB; tests and
// fuzzers make it small).
void set_halves_from(int64_t bytes);
// A grid found while a hard copy's table is read is held (for its lines
// across the scans) up to this many points (4 million; tests make it small).
void set_hold_budget(int64_t points);

// A picture as one number: the plot drawn from a view on a probe device
// with the extents and optional entries of a real one (so that the core
// draws dashes and widths the same way), everything that reaches it folded
// into a fingerprint.  Equal numbers, the same picture.
#pragma once

#include <cstdint>

#include "device.h"

struct plot;
struct view_state;

uint64_t picture_fingerprint(const plot& p, const view_state& from, const device& like, const double numbers[4]);

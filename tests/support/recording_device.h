// A device for the core's and the viewer's tests: it records every call of
// the contract with its arguments.  Tests choose which optional entries it
// has, its width unit, and whether it is a screen (with keys from a script).
#pragma once

#include <string>
#include <vector>

#include "device.h"

struct device_call {
    std::string what;  // "init", "line", "text", "move", "linestyle", "linewidth", "color", ...
    int a = 0, b = 0, c = 0, d = 0;
    std::string text;
};

struct recording_device {
    std::vector<device_call> calls;
    int init_count = 0;
    int close_count = 0;
    // Extents init sets (the static values before it are the PostScript ones).
    int x_pixels = 3300, y_pixels = 2550;
    double ndc_width = 1.0, ndc_height = 0.72;
    // A screen's keys: the bytes next_byte gives, one after the other.
    std::string keys;
    size_t keys_at = 0;

    std::vector<device_call> lines() const;
    int count(const std::string& what) const;
};

extern recording_device rec;

// Makes the recording device anew: no calls, both optional line entries
// present, the given width unit; a hard-copy device, or a screen (with
// flush and keys).
void recording_reset(bool has_linestyle = true, bool has_linewidth = true, int width_unit = 3,
                     bool screen = false);

// The recording device itself (for the viewer, and for reading its extents).
device& recording();

// Gives the recording device the entries of a device that draws from any
// view (or takes them away; recording_reset leaves them as they are).
void recording_world(bool on);

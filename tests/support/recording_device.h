// A device for the core's and the viewer's tests: it records every call of
// the contract with its arguments.  Tests choose which optional entries it
// has, its extents and its width unit.
#pragma once

#include <string>
#include <vector>

struct device_call {
    std::string what;  // "init", "line", "text", "move", "linestyle", "linewidth", "color", ...
    int a = 0, b = 0, c = 0, d = 0;
    std::string text;
};

struct recording_device {
    std::vector<device_call> calls;
    int init_count = 0;
    int close_count = 0;
    // Extents dev_init sets (the static values before it are the PostScript ones).
    int x_pixels = 3300, y_pixels = 2550;
    double ndc_width = 1.0, ndc_height = 0.72;

    std::vector<device_call> lines() const;
    int count(const std::string& what) const;
};

extern recording_device rec;

// Restores the device: no calls, both optional line entries present, the
// given width unit; a hard-copy device, or a screen (dev_hardcopy 0, with
// dev_flush).
void recording_reset(bool has_linestyle = true, bool has_linewidth = true, int width_unit = 3,
                     bool screen = false);

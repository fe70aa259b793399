// Helpers on the plot area's extents, which the device sets in init, and on
// the pen's place in it.
#include <climits>
#include <cstdint>

#include "common.h"
#include "device.h"

int flip_y(const device& d, int y) {
    return clamp_int(static_cast<int64_t>(d.y_pixels) - 1 - y, INT_MIN, INT_MAX);
}

bool move_target(const device& d, int& x, int& y, bool y_upward, int pen_x, int pen_y) {
    if (y_upward) y = flip_y(d, y);
    x = clamp_int(x, 0, d.x_pixels - 1);
    y = clamp_int(y, 0, d.y_pixels - 1);
    return x != pen_x || y != pen_y;
}

void set_ndc_from_plot_area(device& d) {
    if (d.x_pixels >= d.y_pixels) {
        d.ndc_width = 1.0;
        d.ndc_height = static_cast<double>(d.y_pixels) / d.x_pixels;
    } else {
        d.ndc_width = static_cast<double>(d.x_pixels) / d.y_pixels;
        d.ndc_height = 1.0;
    }
}

void set_plot_area(device& d, double width, double height, double unit) {
    d.x_pixels = inch_units(width, unit);
    d.y_pixels = inch_units(height, unit);
    set_ndc_from_plot_area(d);
}

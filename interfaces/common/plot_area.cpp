// Helpers on the plot area's extents, which the interface sets in dev_init,
// and on the pen's place in it.
#include <climits>
#include <cstdint>

#include "common.h"
#include "device.h"

int flip_y(int y) { return clamp_int(static_cast<int64_t>(dev_y_pixels) - 1 - y, INT_MIN, INT_MAX); }

bool move_target(int& x, int& y, bool y_upward, int pen_x, int pen_y) {
    if (y_upward) y = flip_y(y);
    x = clamp_int(x, 0, dev_x_pixels - 1);
    y = clamp_int(y, 0, dev_y_pixels - 1);
    return x != pen_x || y != pen_y;
}

void set_extents(const device_extents& e) {
    dev_x_pixels = e.x_pixels;
    dev_y_pixels = e.y_pixels;
    dev_ndc_width = e.ndc_width;
    dev_ndc_height = e.ndc_height;
}

void set_ndc_from_plot_area() {
    if (dev_x_pixels >= dev_y_pixels) {
        dev_ndc_width = 1.0;
        dev_ndc_height = static_cast<double>(dev_y_pixels) / dev_x_pixels;
    } else {
        dev_ndc_width = static_cast<double>(dev_x_pixels) / dev_y_pixels;
        dev_ndc_height = 1.0;
    }
}

void set_plot_area(double width, double height, double unit) {
    dev_x_pixels = inch_units(width, unit);
    dev_y_pixels = inch_units(height, unit);
    set_ndc_from_plot_area();
}

// Helpers on the plot area's extents, which the interface sets in dev_init.
#include <climits>
#include <cstdint>

#include "common.h"
#include "device.h"

int flip_y(int y) { return clamp_int(static_cast<int64_t>(dev_y_pixels) - 1 - y, INT_MIN, INT_MAX); }

void set_ndc_from_plot_area() {
    if (dev_x_pixels >= dev_y_pixels) {
        dev_ndc_width = 1.0;
        dev_ndc_height = static_cast<double>(dev_y_pixels) / dev_x_pixels;
    } else {
        dev_ndc_width = static_cast<double>(dev_x_pixels) / dev_y_pixels;
        dev_ndc_height = 1.0;
    }
}

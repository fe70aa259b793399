// The SVG device (program zelksvg): SVG 1.1 written by hand, the size in
// inches and the drawing in device units of 1/300 inch, y downward; one
// path per run of connected segments with the same pen, width and dashes,
// labels as text.
#pragma once

#include "device.h"

extern const device_class svg_device;

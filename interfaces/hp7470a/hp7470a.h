// The HP 7470A pen plotter device (program zelkhp): HP-GL instructions in
// plotter units of 0.001 inch, y upward, with the plot area's lower left
// corner at (left margin, 8.5 - top margin - plot height) inches.
#pragma once

#include "device.h"

extern const device_class hp7470a_device;

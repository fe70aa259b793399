// The DMP-29/DMP-7 pen plotter device (program zelkhi): the plotters'
// command language in steps of 0.005 inch, y upward, relative to the origin
// the operator and the set-up leave.
#pragma once

#include "device.h"

extern const device_class dmp_device;

// The LIPS 10 printer device (program zelkli): a command file in device
// units of 1/300 inch, y downward as the core produces it.
#pragma once

#include "device.h"

extern const device_class lips_device;

// The cairo devices (programs zelkpdf and zelkpng): the picture drawn by
// cairo in device units of 1/300 inch, as a vector PDF or an antialiased PNG
// at a settable resolution.
#pragma once

#include "device.h"

extern const device_class pdf_device;
extern const device_class png_device;

// The PDF device (program zelkpdf): a vector page in device units of 1/300
// inch, written by pdf_file as it is drawn, its labels the letters'
// outlines that cairo gives.
#pragma once

#include "device.h"

extern const device_class pdf_device;

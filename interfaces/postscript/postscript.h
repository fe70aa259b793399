// The PostScript device (program zelkps): a PostScript page file with a
// fixed prologue, one command line per segment, move, dash or width change
// and text string, and a trailer.  Device unit 1/300 inch; the file counts
// 1/1000 inch with y upward from the plot area's lower left corner.
#pragma once

#include "device.h"

extern const device_class postscript_device;

// The HP 7470A pen plotter interface (program zelkhp): HP-GL instructions
// in plotter units of 0.001 inch, y upward, with the plot area's lower left
// corner at (left margin, 8.5 - top margin - plot height) inches.  It fills
// the contract of core/device.h and nothing more.
#pragma once

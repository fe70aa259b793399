// The LIPS 10 printer interface (program zelkli): a command file in device
// units of 1/300 inch, y downward as the core produces it.  It fills the
// contract of core/device.h and nothing more.
#pragma once

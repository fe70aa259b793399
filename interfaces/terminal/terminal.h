// The terminal screen device (program zelk): the picture as a grid of
// braille cells, 2 by 4 dots each (or plain ASCII where the locale is not
// UTF-8), in terminal colours, on the alternate screen, with a status row;
// frames are written as the cells that changed, at once.  The device owns
// the terminal, its input mode and its output mode together, and gives the
// viewer its keys and mouse reports.
#pragma once

#include "device.h"

extern const device_class terminal_device;

// For the terminal device's tests, its fuzzer and the benchmark: the frame
// it would write, without a terminal.
#pragma once

#include <string>

#include "device.h"

// A grid of 40 by 11 cells without a terminal, as init would set it.
void terminal_attach(device& d);

// The terminal device drawing on such a grid, without a terminal: init
// attaches it, flush and close do nothing.
device_class terminal_grid_class();
// The device's keys decoded from these bytes instead of a terminal's.
void terminal_use_bytes(device& d, int (*next_byte)(device&), bool (*key_waiting)(device&));

// The escape sequences and characters that bring the screen up to date with
// the picture (all of it when `full`), as flush writes them.
std::string terminal_render(device& d, bool full);

// The frames begun so far (shown in the status row).
int terminal_frames(device& d);

// Braille or plain ASCII, colours or none, as init would choose them, and a
// grid of a given size, as a terminal of that size would give it.
void terminal_set_modes(device& d, bool braille, bool colour);
void terminal_set_grid(device& d, int cols, int rows);

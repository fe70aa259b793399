// The terminal screen interface (program zelk): the picture as a grid of
// braille cells, 2 by 4 dots each (or plain ASCII where the locale is not
// UTF-8), in terminal colours, on the alternate screen, with a status row;
// frames are written as the cells that changed, at once.  Besides the
// contract of core/device.h it lets its tests see the frame it would write.
#pragma once

#include <string>

// The escape sequences and characters that bring the screen up to date with
// the picture (all of it when `full`), as term_flush writes them.
std::string terminal_render(bool full);

// The frames begun so far (shown in the status row).
int terminal_frames();

// Braille or plain ASCII, colours or none, as dev_init would choose them,
// and a grid of a given size, as a terminal of that size would give it
// (for tests and the benchmark; dev_test_attach gives 40 by 11 cells).
void terminal_set_modes(bool braille, bool colour);
void terminal_set_grid(int cols, int rows);

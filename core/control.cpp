// Core control, attributes and inquiry.
#include <cmath>
#include <cstdio>

#include "core.h"
#include "core_state.h"
#include "program_exit.h"
#include "device.h"

// Each core holds its own copy of the unscaled marker table, so scaling one core's markers leaves
// other cores' copies as they were.
graphics_core::graphics_core(device& d) : dev(&d) {
    for (int i = 0; i < MARKER_STROKES; i++) markers[i] = unscaled_markers[i];
}

// Truncates toward zero after clamping: 3.7 gives 3, -3.7 gives -3, and 2e7 gives 16777215.
int to_device(double v) {
    if (std::isnan(v)) return 0;
    if (v >= DEV_COORD_LIMIT) return DEV_COORD_LIMIT;
    if (v <= -DEV_COORD_LIMIT) return -DEV_COORD_LIMIT;
    return static_cast<int>(v);
}

void graphics_core::open_device(int /*surface*/) {
    // The device's init runs only when device_open is 0, which is at the start and after
    // terminate_view_surface resets it.
    if (device_open == 0) dev_class().init(*dev);
    device_open = 1;
}

void graphics_core::initialize_core(int output_level, int input_level, int /*dimension*/) {
    // Levels above 1 only print a warning and wait for a byte on standard input; the device is
    // opened regardless.
    if (output_level > 1 || input_level > 1) {
        printf("WARNING: no retained segments or input primitives supported\n\n");
        flush_stdout();
        getchar();
    }
    open_device(0);
}

void graphics_core::initialize_view_surface(int surface) { open_device(surface); }

void graphics_core::terminate_view_surface(int /*surface*/) {
    if (device_open == 1) {
        // Closed before the device is told, so that a close that fails (and
        // throws) is not tried again.
        device_open = 0;
        dev_class().close(*dev);
    }
    device_open = 0;
}

void graphics_core::new_frame() { dev_class().end_page(*dev); }

void graphics_core::set_window_clipping(int on) {
    window_clipping = on;
    setup_pipeline();
}

static int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void graphics_core::set_linestyle(int style) {
    // Out-of-range styles are pinned, not refused: 12 becomes 9, and -1 becomes 0.
    line_style = clamp(style, 0, 9);
    setup_pipeline();
}

void graphics_core::set_linewidth(int width) {
    // A width of 0 becomes 1.
    line_width = clamp(width, 1, 25);
    setup_pipeline();
}

void graphics_core::set_marker_symbol(int symbol) { marker_symbol = clamp(symbol, 1, 9); }

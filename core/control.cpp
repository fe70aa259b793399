// Core control, attributes and inquiry.
#include <cmath>
#include <cstdio>

#include "core.h"
#include "core_state.h"
#include "program_exit.h"
#include "device.h"

static const core_state initial_state = [] {
    core_state s{};
    s.z_sign = 1.0;
    s.view_plane_normal = {0, 0, 1};
    s.view_up = {0, 1, 0};
    s.projection_vector = {0, 0, 1};
    s.umin = 0, s.umax = 1, s.vmin = 0, s.vmax = 1;
    s.vp_xmin = 0, s.vp_xmax = 1, s.vp_ymin = 0, s.vp_ymax = 1, s.vp_zmin = 0, s.vp_zmax = 1;
    s.ndc_width = 1, s.ndc_height = 1, s.ndc_depth = 1;
    s.line_style = 0;
    s.line_width = 0;
    s.marker_symbol = 1;
    s.aspect10 = 10;
    for (int i = 0; i < MARKER_STROKES; i++) s.markers[i] = unscaled_markers[i];
    return s;
}();

core_state core = initial_state;

void core_reset() { core = initial_state; }

void core_use_device(device& d) { core.dev = &d; }

int to_device(double v) {
    if (std::isnan(v)) return 0;
    if (v >= DEV_COORD_LIMIT) return DEV_COORD_LIMIT;
    if (v <= -DEV_COORD_LIMIT) return -DEV_COORD_LIMIT;
    return static_cast<int>(v);
}

void open_device(int /*surface*/) {
    if (core.device_open == 0) dev_class().init(dev());
    core.device_open = 1;
}

void initialize_core(int output_level, int input_level, int /*dimension*/) {
    if (output_level > 1 || input_level > 1) {
        printf("WARNING: no retained segments or input primitives supported\n\n");
        flush_stdout();
        getchar();
    }
    open_device(0);
}

void initialize_view_surface(int surface) { open_device(surface); }

void terminate_view_surface(int /*surface*/) {
    if (core.device_open == 1) dev_class().close(dev());
    core.device_open = 0;
}

void new_frame() { dev_class().end_page(dev()); }

void close_temporary_segment() { core.segment_open = 0; }

void set_window_clipping(int on) {
    core.window_clipping = on;
    setup_pipeline();
}

void set_coordinate_system_type(int other) { core.z_sign = other ? -1.0 : 1.0; }

static int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void set_linestyle(int style) {
    core.line_style = clamp(style, 0, 9);
    setup_pipeline();
}

void set_linewidth(int width) {
    core.line_width = clamp(width, 1, 25);
    setup_pipeline();
}

void set_marker_symbol(int symbol) { core.marker_symbol = clamp(symbol, 1, 9); }

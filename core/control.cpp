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
    s.front_distance = 0, s.back_distance = 1;
    s.vp_xmin = 0, s.vp_xmax = 1, s.vp_ymin = 0, s.vp_ymax = 1, s.vp_zmin = 0, s.vp_zmax = 1;
    s.ndc_width = 1, s.ndc_height = 1, s.ndc_depth = 1;
    s.line_style = 0;
    s.line_width = 0;
    s.marker_symbol = 1;
    s.aspect10 = 10;
    return s;
}();

core_state core = initial_state;

void core_reset() {
    core = initial_state;
    markers_reset();
}

int to_device(double v) {
    if (std::isnan(v)) return 0;
    if (v >= DEV_COORD_LIMIT) return DEV_COORD_LIMIT;
    if (v <= -DEV_COORD_LIMIT) return -DEV_COORD_LIMIT;
    return static_cast<int>(v);
}

void open_device(int surface) {
    if (core.device_open == 0) dev_init(surface);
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
    if (core.device_open == 1) dev_close();
    core.device_open = 0;
}

void terminate_core() { terminate_view_surface(0); }

void new_frame() { dev_end_page(); }

void close_temporary_segment() { core.segment_open = 0; }

static void update_depth_needed() {
    core.depth_needed = core.perspective || core.front_clipping || core.back_clipping;
}

void set_window_clipping(int on) {
    core.window_clipping = on;
    setup_pipeline();
}

void set_front_plane_clipping(int on) {
    core.front_clipping = on;
    update_depth_needed();
}

void set_back_plane_clipping(int on) {
    core.back_clipping = on;
    update_depth_needed();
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

void inquire_current_position_2(double* x, double* y) {
    *x = core.current_position.x;
    *y = core.current_position.y;
}

void inquire_current_position_3(double* x, double* y, double* z) {
    *x = core.current_position.x;
    *y = core.current_position.y;
    *z = core.current_position.z;
}

int inquire_linestyle(int* style) { return *style = core.line_style; }
int inquire_linewidth(int* width) { return *width = core.line_width; }
int inquire_marker_symbol(int* symbol) { return *symbol = core.marker_symbol; }

void inquire_ndc_space_2(double* width, double* height) {
    *width = core.ndc_width;
    *height = core.ndc_height;
}

void inquire_ndc_space_3(double* width, double* height, double* depth) {
    inquire_ndc_space_2(width, height);
    *depth = core.ndc_depth;
}

void inquire_viewport_2(double* xmin, double* xmax, double* ymin, double* ymax) {
    *xmin = core.vp_xmin;
    *xmax = core.vp_xmax;
    *ymin = core.vp_ymin;
    *ymax = core.vp_ymax;
}

void inquire_viewport_3(double* xmin, double* xmax, double* ymin, double* ymax, double* zmin,
                        double* zmax) {
    inquire_viewport_2(xmin, xmax, ymin, ymax);
    *zmin = core.vp_zmin;
    *zmax = core.vp_zmax;
}

void inquire_window(double* umin, double* umax, double* vmin, double* vmax) {
    *umin = core.umin;
    *umax = core.umax;
    *vmin = core.vmin;
    *vmax = core.vmax;
}

int inquire_open_temporary_segment() { return core.segment_open; }

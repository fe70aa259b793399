// The graphics core's API: a small 3D package in the manner of CORE.
// The viewer calls these; the core drives the one linked interface through
// the contract in device.h.  Not reentrant: one device, one view set-up.
#pragma once

// Control (core control, attributes and inquiry)
void initialize_core(int output_level, int input_level, int dimension);
void initialize_view_surface(int surface);
void terminate_view_surface(int surface);
void terminate_core();
void new_frame();
void create_temporary_segment(int unused);
void close_temporary_segment();
void set_window_clipping(int on);
void set_front_plane_clipping(int on);
void set_back_plane_clipping(int on);
void set_coordinate_system_type(int other);

void set_linestyle(int style);
void set_linewidth(int width);
void set_marker_symbol(int symbol);

void inquire_current_position_2(double* x, double* y);
void inquire_current_position_3(double* x, double* y, double* z);
int inquire_linestyle(int* style);
int inquire_linewidth(int* width);
int inquire_marker_symbol(int* symbol);
void inquire_ndc_space_2(double* width, double* height);
void inquire_ndc_space_3(double* width, double* height, double* depth);
void inquire_viewport_2(double* xmin, double* xmax, double* ymin, double* ymax);
void inquire_viewport_3(double* xmin, double* xmax, double* ymin, double* ymax, double* zmin,
                        double* zmax);
void inquire_window(double* umin, double* umax, double* vmin, double* vmax);
int inquire_open_temporary_segment();

// Viewing parameters
void set_view_reference_point(double x, double y, double z);
void set_view_plane_normal(double dx, double dy, double dz);
void set_view_plane_distance(double dist);
void set_view_depth(double front, double back);
void set_view_up_3(double dx, double dy, double dz);
void set_view_up_2(double dx, double dy);
void set_projection_parallel(double dx, double dy, double dz);
void set_projection_perspective(double dx, double dy, double dz);
void set_window(double umin, double umax, double vmin, double vmax);
void set_viewport_3(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);
void set_ndc_space_3(double width, double height, double depth);
void set_ndc_space_2(double width, double height);

// Output primitives
void move_abs_3(double x, double y, double z);
void line_abs_3(double x, double y, double z);
void marker_abs_3(double x, double y, double z);
void prepare_markers(int surface);

void polyline_abs_3(const double* x, const double* y, const double* z, int n);
void polyline_abs_2(const double* x, const double* y, int n);
void polyline_rel_3(const double* dx, const double* dy, const double* dz, int n);
void polyline_rel_2(const double* dx, const double* dy, int n);
void polygon_abs_3(const double* x, const double* y, const double* z, int n);
void polygon_abs_2(const double* x, const double* y, int n);
void polygon_rel_3(const double* dx, const double* dy, const double* dz, int n);
void polygon_rel_2(const double* dx, const double* dy, int n);
void polymarker_abs_3(const double* x, const double* y, const double* z, int n);
void polymarker_abs_2(const double* x, const double* y, int n);
void polymarker_rel_3(const double* dx, const double* dy, const double* dz, int n);
void polymarker_rel_2(const double* dx, const double* dy, int n);

// Text
void text(const char* s);

// The graphics core's API: a small 3D package in the manner of CORE.
// The viewer calls these; the core drives the device it is given through
// the contract in device.h.  Not reentrant: one device at a time, one view
// set-up.
#pragma once

struct device;

// The device the following calls draw on (from the next initialize_core).
void core_use_device(device& d);

// Control (core control, attributes and inquiry)
void initialize_core(int output_level, int input_level, int dimension);
void initialize_view_surface(int surface);
void terminate_view_surface(int surface);
void new_frame();
void create_temporary_segment(int unused);
void close_temporary_segment();
void set_window_clipping(int on);
void set_coordinate_system_type(int other);

void set_linestyle(int style);
void set_linewidth(int width);
void set_marker_symbol(int symbol);

// Viewing parameters
void set_view_reference_point(double x, double y, double z);
void set_view_plane_normal(double dx, double dy, double dz);
void set_view_up_3(double dx, double dy, double dz);
void set_projection_parallel(double dx, double dy, double dz);
void set_projection_perspective(double dx, double dy, double dz);
void set_window(double umin, double umax, double vmin, double vmax);
void set_viewport_3(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);
void set_ndc_space_2(double width, double height);

// Output primitives
void move_abs_3(double x, double y, double z);
void line_abs_3(double x, double y, double z);
void marker_abs_3(double x, double y, double z);
void prepare_markers(int surface);

// Text
void text(const char* s);

// Device-level drawing, for what the viewer lays out on the page itself
// (tick numbers, titles, a key): device coordinates, y downward.
// The device point of a world point under the current view (false at or
// behind the eye).
bool project_point(double x, double y, double z, double out[2]);
// The same with a third coordinate that grows toward the eye (1/depth in
// perspective, minus the depth in parallel): a plane of the world is a
// plane in these coordinates, so what hides what can be found there.
bool view_point(double x, double y, double z, double out[3]);
// Fills a polygon of device points in the colour rgb, when the device can
// (see device_class::fill).
void fill_at(const int* xy, int n, const double rgb[3]);
// The device point of the current position (false where text() would draw
// nothing).
bool current_device_point(int out[2]);
void line_at(int x0, int y0, int x1, int y1);  // clipped to the viewport, in the current style
void text_at(int x, int y, const char* s);     // the text's start, as move then text
void marker_at(int x, int y);                  // the current marker symbol

// The graphics core: a small 3D package in the manner of CORE.
//
// A graphics_core is a value: its state record and the calls that act on
// it.  Whoever draws owns one and gives it the device it drives; several
// cores can be alive at once (a plot drawn on two devices, two plots in
// one process, threads that draw side by side), each driving its own
// device.  The calls keep the names of the CORE vocabulary: set_ and
// inquire_ prefixes, _2 and _3 for 2D and 3D, abs and rel.
//
// The core never ends the run: bad viewing parameters are reported on
// standard output (unless `quiet`) and replaced by fixed substitutes,
// attribute values are clamped.  A device that cannot go on (its output
// cannot be opened) throws zelk_error from its entry, and the error passes
// through the core to whoever drew.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core_state.h"
#include "device.h"

class graphics_core;

// trunc toward zero, clamped to +-DEV_COORD_LIMIT; NaN gives 0.
int to_device(double v);

// A stage of the line pipeline: takes a device segment and hands it on.
typedef void (*stage_fn)(graphics_core& c, int at, int x0, int y0, int x1, int y1);

class graphics_core {
public:
    // A core as at program start (the marker table unscaled), driving d.
    explicit graphics_core(device& d);
    graphics_core(const graphics_core&) = default;
    graphics_core& operator=(const graphics_core&) = default;

    // The device the following calls draw on; the core's state is kept
    // (a view drawn on a second device starts from a fresh core instead).
    void use_device(device& d) { dev = &d; }

    // Control (core control, attributes and inquiry)
    void initialize_core(int output_level, int input_level, int dimension);
    void initialize_view_surface(int surface);
    void terminate_view_surface(int surface);
    void terminate_core() { terminate_view_surface(0); }
    void new_frame();
    void create_temporary_segment(int unused);
    void close_temporary_segment() { segment_open = 0; }
    void set_window_clipping(int on);
    void set_coordinate_system_type(int other) { z_sign = other ? -1.0 : 1.0; }

    void set_linestyle(int style);
    void set_linewidth(int width);
    void set_marker_symbol(int symbol);

    int inquire_linestyle() const { return line_style; }
    int inquire_linewidth() const { return line_width; }
    int inquire_marker_symbol() const { return marker_symbol; }
    int inquire_open_temporary_segment() const { return segment_open; }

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
    void move_abs_3(double x, double y, double z) { transform_to_current(x, y, z); }
    void line_abs_3(double x, double y, double z);
    // Lines on from the current position through n points (x, y, z after
    // each other), drawn as line_abs_3 draws them one by one; the points'
    // projections are worked out a block at a time first, where their
    // divisions overlap instead of each waiting on the last.
    void polyline_abs_3(const double* xyz, size_t n);
    void marker_abs_3(double x, double y, double z);
    void prepare_markers(int surface);

    // Text
    void text(const char* s);

    // Device-level drawing, for what the viewer lays out on the page itself
    // (tick numbers, titles, a key): device coordinates, y downward.
    // The device point of a world point under the current view (false at or
    // behind the eye).
    bool project_point(double x, double y, double z, double out[2]) const;
    // The same with a third coordinate that grows toward the eye (1/depth in
    // perspective, minus the depth in parallel): a plane of the world is a
    // plane in these coordinates, so what hides what can be found there.
    bool view_point(double x, double y, double z, double out[3]) const;
    // Fills a polygon of device points in the colour rgb, when the device can
    // (see device_class::fill).
    void fill_at(const int* xy, int n, const double rgb[3]);
    // The device point of the current position (false where text() would draw
    // nothing).
    bool current_device_point(int out[2]);
    void line_at(int x0, int y0, int x1, int y1) { pipeline_entry(x0, y0, x1, y1); }  // clipped, in the current style
    void text_at(int x, int y, const char* s);  // the text's start, as move then text
    void marker_at(int x, int y);               // the current marker symbol

    // ---- the state record --------------------------------------------------
    // Public for the inquiries' sake and for the core's own tests; the
    // viewer changes it only through the calls above.
    device* dev;  // the device the core drives
    bool quiet = false;  // the substitutes' messages are not written (a probe's drawing)
    int device_open = 0;
    int segment_open = 0;
    int window_clipping = 0;
    int perspective = 0;
    double z_sign = 1.0;

    vec3 view_reference_point = {0, 0, 0};
    vec3 view_plane_normal = {0, 0, 1};
    vec3 view_up = {0, 1, 0};
    vec3 projection_vector = {0, 0, 1};
    double umin = 0, umax = 1, vmin = 0, vmax = 1;
    double vp_xmin = 0, vp_xmax = 1, vp_ymin = 0, vp_ymax = 1, vp_zmin = 0, vp_zmax = 1;
    double ndc_width = 1, ndc_height = 1, ndc_depth = 1;

    int line_style = 0;
    int line_width = 0;
    int marker_symbol = 1;
    // The markers' size as a multiple of the table's (a style's or a data
    // column's size); 1 draws them exactly as scaled for the device.
    double marker_scale = 1;

    vec3 current_position = {0, 0, 0};
    hpoint current = {0, 0, 0};  // homogeneous device point of current_position
    int device_position[2] = {0, 0};
    // In perspective, device_position is current's projection only when
    // this is set (a polyline projects each point once, not twice).
    bool projected = false;
    // current_device_point has given the point a label is placed from: the
    // next text_at goes with that point (a device that draws from any view).
    bool label_point_pending = false;

    // How near an edge between device units the points of this segment
    // came (the least distance of a projected coordinate from a whole
    // number), and whether every point drawn was a projected point (no line
    // cut where it passes behind the eye): a change of view that moves no
    // point by as much leaves the picture as it is.  Reset by
    // create_temporary_segment.
    double nearest_edge = HUGE_VAL;
    bool edges_exact = true;

    // Derived by create_temporary_segment.
    double view_matrix[3][4] = {};
    int device_viewport[4] = {0, 0, 0, 0};  // x_lo, x_hi, y_lo, y_hi
    clip_plane_t window_planes[4] = {};     // left, right, top, bottom

    // The marker symbols, scaled to the device once.
    marker_stroke markers[MARKER_STROKES];
    int markers_scaled = 0;

    // Line pipeline.
    stage_fn chain[4] = {};  // chain[0] is the entry; the last is the device stage
    int chain_length = 0;
    // The chain is the viewport's clipping, then the device (1), or the
    // device alone (2): a polyline's segments may then be clipped and
    // handed to the device many at once; 0 otherwise.
    int plain_chain = 0;
    int hardware_dashes = 0;
    int swapped = 0;
    int aspect10 = 10;
    int64_t dash_pattern[8] = {};
    int dash_index = 0;
    int64_t dash_left = 0;

    // ---- shared by the core's parts ----------------------------------------
    void setup_pipeline();
    void pipeline_entry(int x0, int y0, int x1, int y1);
    int64_t approx_length(int64_t dx, int64_t dy) const;
    // Computes device_position of the current position for markers and text;
    // false when it is clipped or lies at or behind the eye.
    bool current_device_point_visible();
    // Opens the device on first need.
    void open_device(int surface);
    const device_class& dev_class() const { return *dev->cls; }

private:
    // A projected coordinate as a device coordinate (to_device), noting in
    // `nearest` how near an edge between units it lies (nearest_edge, or a
    // copy of it a loop keeps in a register).
    static int edge_noted(double v, double& nearest) {
        if (!(std::fabs(v) < DEV_COORD_LIMIT)) {  // (clamped, or NaN: no telling)
            nearest = 0;
            return to_device(v);
        }
        // (Without a branch: the fractions come in no order a branch
        // could foresee.)
        const int i = static_cast<int>(v);
        const double f = std::fabs(v - i), d = std::min(f, 1 - f);
        nearest = std::min(nearest, d);
        return i;
    }
    int edge_noted(double v) { return edge_noted(v, nearest_edge); }
    hpoint viewed(double x, double y, double z) const;
    hpoint transform_to_current(double x, double y, double z);
    void draw_projected(const hpoint& p0, const hpoint& p1);
    // line_abs_3's line to a point in front of the eye, from one (p0, and
    // its device point when p0_projected), given the point's projection.
    void line_to_projected(const hpoint& p0, int i0x, int i0y, bool p0_projected, double qx, double qy);
    // Device segments (x0 y0 x1 y1 each) to the device's line entry, many
    // in one call where it takes them so.
    void lines_to_device(const int* xy, size_t n);
    // Its line where one end is at or behind the eye.
    void line_near_eye(hpoint p0, hpoint p1);
    void marker_strokes(int dx, int dy);
    void message(const char* text) const;
};


bool clip_plane(hpoint& p, hpoint& q, const clip_plane_t& plane);

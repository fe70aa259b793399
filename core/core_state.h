// The core's one state record and the helpers its parts share.
// Internal to core/ and to the core's tests.
#pragma once

#include <cstdint>

#include "device.h"

struct vec3 {
    double x, y, z;
};

// A clip plane on homogeneous device points: inside when a*X + b*Y + c*Z >= e.
struct clip_plane_t {
    double a, b, c, e;
};

// A homogeneous device point (X, Y, Z).
struct hpoint {
    double X, Y, Z;
};

typedef void (*stage_fn)(int at, int x0, int y0, int x1, int y1);

// A marker symbol's strokes, in device units once prepare_markers has
// scaled them to the device.
struct marker_stroke {
    int x0, y0, x1, y1;
};
constexpr int MARKER_STROKES = 32;

// Device coordinates are int.  Values that do not fit are clamped to this
// bound, never wrapped: it keeps every pipeline product inside 64 bits.
constexpr int DEV_COORD_LIMIT = 16777215;

struct core_state {
    device* dev;  // the device the core drives
    int device_open;
    int segment_open;
    int window_clipping;
    int perspective;
    double z_sign;

    vec3 view_reference_point;
    vec3 view_plane_normal;
    vec3 view_up;
    vec3 projection_vector;
    double umin, umax, vmin, vmax;
    double vp_xmin, vp_xmax, vp_ymin, vp_ymax, vp_zmin, vp_zmax;
    double ndc_width, ndc_height, ndc_depth;

    int line_style;
    int line_width;
    int marker_symbol;

    vec3 current_position;
    hpoint current;  // homogeneous device point of current_position
    int device_position[2];
    // In perspective, device_position is current's projection only when
    // this is set (a polyline projects each point once, not twice).
    bool projected;

    // Derived by create_temporary_segment.
    double view_matrix[3][4];
    int device_viewport[4];  // x_lo, x_hi, y_lo, y_hi
    clip_plane_t window_planes[4];  // left, right, top, bottom

    // The marker symbols, scaled to the device once.
    marker_stroke markers[MARKER_STROKES];
    int markers_scaled;

    // Line pipeline.
    stage_fn chain[4];  // chain[0] is the entry; the last is the device stage
    int chain_length;
    int hardware_dashes;
    int swapped;
    int aspect10;
    int64_t dash_pattern[8];
    int dash_index;
    int64_t dash_left;

    // Bad viewing parameters are replaced without a word: the picture is
    // being drawn again on a probe, and the run has said its own messages.
    int quiet;
};

extern core_state core;

// The core as at program start (the marker table too), driving no device:
// for the tests, and for drawing the same scene on a second device.
void core_reset();

// trunc toward zero, clamped to +-DEV_COORD_LIMIT; NaN gives 0.
int to_device(double v);

void setup_pipeline();
void pipeline_entry(int x0, int y0, int x1, int y1);
int64_t approx_length(int64_t dx, int64_t dy);
bool clip_plane(hpoint& p, hpoint& q, const clip_plane_t& plane);

// Computes device_position of the current position for markers and text;
// false when it is clipped or lies at or behind the eye.
bool current_device_point_visible();

// Opens the device on first need.
void open_device(int surface);

// The marker table before scaling.
extern const marker_stroke unscaled_markers[MARKER_STROKES];

// The device the core drives, and its class.
inline device& dev() { return *core.dev; }
inline const device_class& dev_class() { return *core.dev->cls; }

// The small records the core's state is made of, and its limits.
#pragma once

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

// A marker symbol's strokes, in device units once prepare_markers has
// scaled them to the device.
struct marker_stroke {
    int x0, y0, x1, y1;
};
constexpr int MARKER_STROKES = 32;

// The marker table before scaling.
extern const marker_stroke unscaled_markers[MARKER_STROKES];

// Device coordinates are int.  Values that do not fit are clamped to this
// bound, never wrapped: it keeps every pipeline product inside 64 bits.
constexpr int DEV_COORD_LIMIT = 16777215;

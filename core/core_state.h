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

// The part of the device segment (x0, y0)-(x1, y1) inside the viewport
// {x_lo, x_hi, y_lo, y_hi}, its ends in the order the clipping leaves them
// (turned to run left to right, then turned again to run upward where it
// ran down; `swapped`: whether the order it ends in is turned from the
// given one); false when none of it is inside.  Integer arithmetic with
// truncating division, the products in 64 bits.
inline bool clip_to_viewport(const int* viewport, int& x0, int& y0, int& x1, int& y1, int& swapped) {
    const long long x_lo = viewport[0], x_hi = viewport[1];
    const long long y_lo = viewport[2], y_hi = viewport[3];
    long long ax = x0, ay = y0, bx = x1, by = y1, t;
    swapped = 0;
    if (ax > bx) {
        t = ax, ax = bx, bx = t;
        t = ay, ay = by, by = t;
        swapped = 1;
    }
    if (ax < x_lo) {
        if (bx < x_lo) return false;
        ay = ((x_lo - bx) * ay + (ax - x_lo) * by) / (ax - bx);
        ax = x_lo;
    }
    if (bx > x_hi) {
        if (ax > x_hi) return false;
        by = ((x_hi - ax) * by + (bx - x_hi) * ay) / (bx - ax);
        bx = x_hi;
    }
    if (ay > by) {
        t = ax, ax = bx, bx = t;
        t = ay, ay = by, by = t;
        swapped ^= 1;
    }
    if (ay < y_lo) {
        if (by < y_lo) return false;
        ax = ((y_lo - by) * ax + (ay - y_lo) * bx) / (ay - by);
        ay = y_lo;
    }
    if (by > y_hi) {
        if (ay > y_hi) return false;
        bx = ((y_hi - ay) * bx + (by - y_hi) * ax) / (by - ay);
        by = y_hi;
    }
    x0 = static_cast<int>(ax), y0 = static_cast<int>(ay), x1 = static_cast<int>(bx), y1 = static_cast<int>(by);
    return true;
}

// The view a plot is drawn from: the observer (relative to the centre of
// the data box), the scale, the projection and the frame, with the window
// they size and the steps a screen's keys move them by.  A hard copy draws
// the first view; a screen changes it key by key.
#pragma once

#include "device.h"

struct plot_data;
struct request;

// What the r key of a screen returns to: the view of the first frame.
struct view_settings {
    double ox, oy, oz, scale_factor, height_step, angle_step, step_multiplier, zoom_factor;
    bool perspective, draw_frame;
};

struct view_state {
    double ox = 0, oy = 0, oz = 0;  // the observer
    double scale_factor = 1.0;
    bool perspective = true;
    bool draw_frame = true;
    double box_diagonal = 0;   // of the data box, which the window is sized from
    double window_base = 0;    // half the box diagonal over the NDC height
    double window_scale = 0;   // window_base / scale_factor
    double height_step = 0;    // a step up or down
    double angle_step = 3.14159 / 12;  // a step around, just under 15 degrees
    double angle_sin = 0, angle_cos = 1;
    double step_multiplier = 1.0;  // what + and - have made of the steps
    double zoom_factor = 1.414;    // a step closer, farther, larger or smaller
    view_settings first = {};      // for the r key
};

// The range the keys and the mouse keep the view in: the observer's
// distance from the centre of the data box in diagonals of the box, the
// scale, and the steps' multiplier (+ and -; 4^5 makes the zoom factor
// 1.414^1024, about 1e154, and once more it would have no finite value).
constexpr double NEAREST = 0.5, FARTHEST = 1000.0;
constexpr double SMALLEST_SCALE = 1e-3, LARGEST_SCALE = 1e3;
constexpr double LARGEST_STEPS = 1024.0, SMALLEST_STEPS = 1.0 / 65536;

// The view a plot starts from: the window from the box's diagonal and the
// device's static NDC extents, the default observer (or -o's, or --view's)
// and the steps.
view_state first_view(const request& r, const plot_data& data, const device& d);
// Sizes the window from the NDC extents the device now has, so that its
// shape is the plot area's.
void fit_window(view_state& v, const device& d);
// Keeps the view for the r key.
void remember_first_view(view_state& v);
void recompute_angle(view_state& v);
// A view that cannot be drawn is a wrong command line: an observer at the
// centre of the data box, a scale that leaves nothing on the page.  Throws
// zelk_error.
void refuse_degenerate_view(const view_state& v, const device& d);

// The view's moves, kept in the range above.
// Closer by the zoom factor, or back (the height step with it).
void move_closer(view_state& v, bool closer);
// Enlarged by the zoom factor, or shrunk.
void enlarge(view_state& v, bool larger, const device& d);
// Higher by dz (lower when negative), on the cylinder around the vertical
// through the centre.
void move_higher(view_state& v, double dz);
// Turned around the vertical by `angle` radians (positive: from +x toward +y).
void turn(view_state& v, double angle);

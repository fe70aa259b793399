// The view a plot is drawn from, and the moves a screen's keys and mouse
// make of it, kept in a sane range.
#include "view.h"

#include <algorithm>
#include <cmath>

#include "error.h"
#include "plot_data.h"
#include "request.h"

void fit_window(view_state& v, const device& d) {
    v.window_base = v.box_diagonal / 2.0 / d.ndc_height;
    v.window_scale = v.window_base / v.scale_factor;
}

void recompute_angle(view_state& v) {
    v.angle_sin = std::sin(v.angle_step);
    v.angle_cos = std::cos(v.angle_step);
}

view_state first_view(const request& r, const plot_data& data, const device& d) {
    view_state v;
    v.perspective = r.perspective;
    v.draw_frame = r.draw_frame;
    v.scale_factor = r.scale_factor;
    v.box_diagonal = data.box_diagonal;
    // The window from the device's static extents (the set-up answers may
    // give the plot area another shape: the drawing fits it again).
    fit_window(v, d);
    v.height_step = v.window_scale;
    const double s = v.height_step;
    double o[3] = {r.observer[0], r.observer[1], r.observer[2]};
    switch (r.observer_given) {
        case 0: o[0] = 2.0 * s; [[fallthrough]];
        case 1: o[1] = std::sqrt(3.0) * (-2.0) * s; [[fallthrough]];
        case 2: o[2] = s; break;
        default: break;
    }
    if (r.view_given) {
        // gnuplot's set view: from above (0) turned about x by the first
        // angle, then the scene about z by the second; as far away as the
        // default observer.  Straight down is a hair off it, so that the
        // picture keeps y upward as gnuplot's does.
        const double to_radians = 3.14159265358979323846 / 180;
        double rx = r.view_angles[0] * to_radians;
        const double rz = r.view_angles[1] * to_radians;
        if (std::fabs(std::sin(rx)) < 1e-4) rx += std::cos(rx) > 0 ? 1e-4 : -1e-4;
        const double distance = s * std::sqrt(17.0);
        o[0] = distance * std::sin(rx) * std::sin(rz);
        o[1] = -distance * std::sin(rx) * std::cos(rz);
        o[2] = distance * std::cos(rx);
    }
    v.ox = o[0], v.oy = o[1], v.oz = o[2];
    recompute_angle(v);
    return v;
}

void remember_first_view(view_state& v) {
    v.first = {v.ox,         v.oy,           v.oz,           v.scale_factor, v.height_step,
               v.angle_step, v.step_multiplier, v.zoom_factor, v.perspective,  v.draw_frame};
}

// A view that cannot be drawn is a wrong command line: an observer at the
// centre of the data box looks nowhere, and a scale that is not positive,
// or that makes the data box less than a device unit across or more than
// device coordinates can hold, leaves nothing on the page.
void refuse_degenerate_view(const view_state& v, const device& d) {
    const double s = v.scale_factor;
    const double across = s * (d.x_pixels > d.y_pixels ? d.x_pixels : d.y_pixels);
    if (!(across >= 1 && across <= 1e7))
        throw zelk_error(EXIT_USAGE, said("-s %g: at this scale the data box would be %.3g device units across; "
                                          "nothing would show on the page",
                                          s, across));
    const double o[3] = {v.ox, v.oy, v.oz};
    const bool finite = std::isfinite(o[0]) && std::isfinite(o[1]) && std::isfinite(o[2]);
    if (!finite || (o[0] == 0 && o[1] == 0 && o[2] == 0))
        throw zelk_error(EXIT_USAGE,
                         said("-o %g %g %g: %s", o[0], o[1], o[2],
                              finite ? "the observer is at the centre of the data box, so the view has no direction"
                                     : "the observer must be finite"));
}

// ---- the observer's range ---------------------------------------------------

// However many keys or wheel steps come, the observer stays at a distance
// from the centre of the data box of at least half the box's diagonal (it
// never enters the sphere around the box, where the picture would be the
// inside of a few lines, or reaches the centre, where it has no direction)
// and at most a thousand diagonals (beyond which the perspective changes
// nothing a screen can show).  The scale stays between 1/1000 and 1000.  A
// step that would go past a bound stops at it; a view given on the command
// line beyond a bound is not moved further out.

static double observer_distance(const view_state& v) { return std::hypot(std::hypot(v.ox, v.oy), v.oz); }

// The distances a step may reach from distance d.
static void distance_range(const view_state& v, double d, double& lo, double& hi) {
    lo = std::min(NEAREST * v.box_diagonal, d);
    hi = std::max(FARTHEST * v.box_diagonal, d);
}

void move_closer(view_state& v, bool closer) {
    const double z = v.zoom_factor, d = observer_distance(v);
    if (!(d > 0) || !std::isfinite(d)) return;  // no direction to move along
    double lo, hi;
    distance_range(v, d, lo, hi);
    const double want = closer ? d / z : d * z;
    if (want >= lo && want <= hi) {
        if (closer) {
            v.ox /= z, v.oy /= z, v.oz /= z;
            v.height_step /= z;
        } else {
            v.ox *= z, v.oy *= z, v.oz *= z;
            v.height_step *= z;
        }
        return;
    }
    const double k = std::clamp(want, lo, hi) / d;
    v.ox *= k, v.oy *= k, v.oz *= k;
    v.height_step *= k;
}

void enlarge(view_state& v, bool larger, const device& d) {
    const double s = v.scale_factor;
    const double lo = std::min(SMALLEST_SCALE, s), hi = std::max(LARGEST_SCALE, s);
    v.scale_factor = larger ? s * v.zoom_factor : s / v.zoom_factor;
    v.scale_factor = std::clamp(v.scale_factor, lo, hi);
    fit_window(v, d);
}

void move_higher(view_state& v, double dz) {
    const double d = observer_distance(v);
    double oz = v.oz + dz;
    if (!std::isfinite(d)) return;
    double lo, hi;
    distance_range(v, d, lo, hi);
    const double across = std::hypot(v.ox, v.oy);
    // The height at which the distance is r (r at least `across`), without
    // overflow for any finite r.
    auto height_at = [across](double r) { return std::sqrt(std::max(r - across, 0.0)) * std::sqrt(r + across); };
    const double to = std::hypot(across, oz);
    if (!(to <= hi))
        oz = std::copysign(height_at(hi), oz);
    else if (to < lo)  // (not through the sphere: it stays on its side)
        oz = std::copysign(height_at(lo), v.oz);
    v.oz = oz;
}

void turn(view_state& v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double ox = v.ox * c - v.oy * s, oy = v.ox * s + v.oy * c;
    v.ox = ox, v.oy = oy;
}

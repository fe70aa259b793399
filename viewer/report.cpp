// The closing report: the view to pass back with -o and -s.  The numbers
// are written with six decimals, as ever, where those draw the same picture
// again on this device; where they would not (a small data box, an
// observer close to it), with as many significant digits as that takes.
// A table's numbers are written so that they read back exactly.
//
// Whether the numbers as written draw the same picture is decided without
// drawing it where the picture is made of the data's points alone (the
// classic reader's lines, markers, drop lines and labels, the axes and the
// box): everything below the projection is integer arithmetic on the
// points' device positions, so the same positions make the same picture.
// Each point is projected under both views, and a position that differs
// (or a point at or behind the eye, where lines are cut in floating point)
// says no, or sends the question to a second drawing.  Pictures with more
// than the points' positions in them (hidden lines, faces, ticks and
// titles laid out from exact positions) are drawn again on a probe and
// compared.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core.h"
#include "device.h"
#include "plot.h"
#include "probe.h"

namespace {

struct report_text {
    char text[4][48];  // ox, oy, oz, scale as written
    double back[4];    // as they read back
};

// A device of the run's extents that draws nothing: the cores that project
// the points are set up on it.
// The class of a device that draws nothing, with another's name.
device_class still_class(const device_class& like) {
    device_class c;
    c.name = like.name;
    c.hardcopy = 1;
    c.init = [](device&) { return 0; };
    c.set_color = [](device&, int) {};
    c.move = [](device&, int, int) {};
    c.end_page = [](device&) {};
    c.close = [](device&) {};
    c.line = [](device&, int, int, int, int) {};
    c.text = [](device&, const char*) {};
    return c;
}

struct still_device {
    device_class cls;
    device_kind kind;
    device dev;
    explicit still_device(const device& like)
        : cls(still_class(*like.cls)),
          kind{like.kind->program, like.kind->extension, like.kind->config_file, &cls},
          dev(kind) {
        dev.x_pixels = like.x_pixels, dev.y_pixels = like.y_pixels;
        dev.ndc_width = like.ndc_width, dev.ndc_height = like.ndc_height;
        dev.width_unit = like.width_unit;
    }
};

// A core set up as a drawing of this plot sets its own, for the view from
// these numbers.
void set_up(graphics_core& core, const drawing& dw, const double numbers[4]) {
    const plot_data& data = dw.p.data;
    const device& d = *core.dev;
    core.quiet = true;
    core.device_open = 1;
    core.set_view_reference_point((data.box_min[0] + data.box_max[0]) / 2 - data.origin[0],
                                  (data.box_min[1] + data.box_max[1]) / 2 - data.origin[1],
                                  (data.box_min[2] + data.box_max[2]) / 2 - data.origin[2]);
    core.set_coordinate_system_type(1);
    core.set_ndc_space_2(d.ndc_width, d.ndc_height);
    core.set_viewport_3(0, d.ndc_width, 0, d.ndc_height, 0, 1);
    core.set_view_up_3(0, 0, 1);
    view_state v = dw.view;
    v.scale_factor = numbers[3];
    fit_window(v, d);
    const double W = d.ndc_width, H = d.ndc_height, s = v.window_scale;
    core.set_window(-s * W, s * W, -s * H, s * H);
    if (v.perspective)
        core.set_projection_perspective(numbers[0], numbers[1], numbers[2]);
    else
        core.set_projection_parallel(numbers[0], numbers[1], numbers[2]);
    core.set_view_plane_normal(-numbers[0], -numbers[1], -numbers[2]);
    core.create_temporary_segment(1);
}

enum class verdict { same, different, undecided };

// The device position of a world point as a line to it reaches the
// pipeline; false at or behind the eye.
bool device_position(graphics_core& core, double x, double y, double z, int out[2]) {
    core.move_abs_3(x, y, z);
    if (core.perspective) {
        const double Z = core.current.Z;
        if (!(Z > 0)) return false;
        out[0] = to_device(core.current.X / Z), out[1] = to_device(core.current.Y / Z);
    } else {
        out[0] = core.device_position[0], out[1] = core.device_position[1];
    }
    return true;
}

// Whether the picture from `a` and from `b` is the same, from the points'
// device positions alone.
verdict same_points(const drawing& dw, const double a[4], const double b[4]) {
    const plot& p = dw.p;
    const plot_data& data = p.data;
    if (data.table || decorated_on(p.req, dw.dev) || !p.sc.surfaces.empty()) return verdict::undecided;
    still_device still_a(dw.dev), still_b(dw.dev);
    graphics_core ca(still_a.dev), cb(still_b.dev);
    set_up(ca, dw, a);
    set_up(cb, dw, b);
    bool differ = false;
    bool behind = false;
    auto check = [&](double x, double y, double z) {
        int pa[2], pb[2];
        const bool seen_a = device_position(ca, x, y, z, pa), seen_b = device_position(cb, x, y, z, pb);
        if (!seen_a || !seen_b) {
            behind = true;
            return;
        }
        if (pa[0] != pb[0] || pa[1] != pb[1]) differ = true;
    };
    const double* lo = data.box_min;
    const double* hi = data.box_max;
    // The box's corners and the axes' ends.
    for (int c = 0; c < 8; c++) check(c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]);
    const double origin[3] = {axis_origin(lo[0], hi[0]), axis_origin(lo[1], hi[1]), axis_origin(lo[2], hi[2])};
    for (int k = 0; k < 3 && !differ; k++) {
        double from[3] = {origin[0], origin[1], origin[2]}, to[3] = {origin[0], origin[1], origin[2]};
        from[k] = lo[k], to[k] = hi[k];
        check(from[0], from[1], from[2]);
        check(to[0], to[1], to[2]);
    }
    // The data's points, and with drop lines their feet.
    for (int64_t i = 0; i <= data.last && !differ && !behind; i++) {
        if (data.inside_box(i)) check(data.x[i], data.y[i], data.z[i]);
        if (p.req.drop_lines) {
            check(data.x[i], data.y[i], 0);
            if (i > 0) check(data.x[i - 1], data.y[i - 1], 0);
        }
    }
    if (differ) return verdict::different;
    return behind ? verdict::undecided : verdict::same;
}

// Whether the picture from `b` is the one drawn from `a`, from a bound on
// how far the change of view moves any point the picture can hold: every
// point drawn lies in the data box (and, with drop lines, on the plane z =
// 0 below it), where the projection's change is largest at a corner for
// the homogeneous coordinates.  Where that is less than the distance from
// an edge between device units of every coordinate the drawing truncated,
// no point changes its device position.
verdict by_bound(const drawing& dw, const double a[4], const double b[4]) {
    const plot& p = dw.p;
    const plot_data& data = p.data;
    const graphics_core& drawn = dw.core;
    if (!dw.dev.cls->hardcopy || !drawn.edges_exact || data.table || decorated_on(p.req, dw.dev) ||
        !p.sc.surfaces.empty())
        return verdict::undecided;
    still_device still_a(dw.dev), still_b(dw.dev);
    graphics_core ca(still_a.dev), cb(still_b.dev);
    set_up(ca, dw, a);
    set_up(cb, dw, b);
    // (The frame drawn must be the one from `a`.)
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            if (!(ca.view_matrix[r][c] == drawn.view_matrix[r][c]) && (r < 2 || drawn.perspective))
                return verdict::undecided;
    double lo[3], hi[3];
    for (int k = 0; k < 3; k++) lo[k] = data.box_min[k] - data.origin[k], hi[k] = data.box_max[k] - data.origin[k];
    if (p.req.drop_lines) lo[2] = std::min(lo[2], -data.origin[2]), hi[2] = std::max(hi[2], -data.origin[2]);
    double dx = 0, dy = 0, dz = 0, x_most = 0, y_most = 0, z_least = HUGE_VAL, z_most = 0, size = 0;
    for (int c = 0; c < 8; c++) {
        const double w[3] = {c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]};
        double A[3], B[3];
        for (int r = 0; r < 3; r++) {
            A[r] = ca.view_matrix[r][0] * w[0] + ca.view_matrix[r][1] * w[1] + ca.view_matrix[r][2] * w[2] +
                   ca.view_matrix[r][3];
            B[r] = cb.view_matrix[r][0] * w[0] + cb.view_matrix[r][1] * w[1] + cb.view_matrix[r][2] * w[2] +
                   cb.view_matrix[r][3];
        }
        dx = std::max(dx, std::fabs(B[0] - A[0]));
        dy = std::max(dy, std::fabs(B[1] - A[1]));
        dz = std::max(dz, std::fabs(B[2] - A[2]));
        x_most = std::max(x_most, std::fabs(A[0]));
        y_most = std::max(y_most, std::fabs(A[1]));
        z_least = std::min(z_least, A[2]);
        z_most = std::max(z_most, A[2]);
        size = std::max({size, std::fabs(A[0]), std::fabs(A[1]), std::fabs(w[0]), std::fabs(w[1]), std::fabs(w[2])});
    }
    double move;
    if (!drawn.perspective) {
        move = std::max(dx, dy);
    } else {
        // x/z moves by (dx z - x dz) / (z (z + dz)) at most: the depth stays
        // in front of the eye, and away from it by more than it changes.
        if (!(z_least > 0) || !(z_least - dz > 0)) return verdict::undecided;
        const double across = z_least * (z_least - dz);
        move = std::max(dx * z_most + x_most * dz, dy * z_most + y_most * dz) / across;
    }
    // What rounding in the arithmetic itself may add, far above its size.
    const double slack = 1e-9 * (1 + size);
    if (std::isfinite(move) && move + slack < drawn.nearest_edge) return verdict::same;
    return verdict::undecided;
}

bool same_picture(const drawing& dw, const double a[4], const double b[4]) {
    if (by_bound(dw, a, b) == verdict::same) return true;
    const verdict v = same_points(dw, a, b);
    if (v != verdict::undecided) return v == verdict::same;
    return picture_fingerprint(dw.p, dw.view, dw.dev, a) == picture_fingerprint(dw.p, dw.view, dw.dev, b);
}

report_text report_values(const drawing& dw, bool exact) {
    const view_state& v = dw.view;
    const double value[4] = {v.ox, v.oy, v.oz, v.scale_factor};
    report_text r;
    auto& text = r.text;
    auto& back = r.back;
    // Six decimals, or `digits` significant ones for a number that six
    // decimals do not give back exactly.
    auto write_all = [&](int digits) {
        for (int k = 0; k < 4; k++) {
            snprintf(text[k], sizeof text[k], "%f", value[k]);
            back[k] = atof(text[k]);
            if (digits >= 0 && back[k] != value[k]) {
                snprintf(text[k], sizeof text[k], "%.*g", digits, value[k]);
                back[k] = atof(text[k]);
            }
        }
    };
    auto same_numbers = [&] {
        for (int k = 0; k < 4; k++)
            if (back[k] != value[k]) return false;
        return true;
    };
    write_all(-1);
    if (exact && !same_numbers() && dw.p.data.table) {
        // A table's picture may be a million points read again from the
        // file: each number is written with the fewest digits that give it
        // back exactly, not tried against the picture.
        for (int k = 0; k < 4; k++)
            for (int digits = 7; digits <= 17 && back[k] != value[k]; digits++) {
                snprintf(text[k], sizeof text[k], "%.*g", digits, value[k]);
                back[k] = atof(text[k]);
            }
    } else if (exact && !same_numbers()) {
        if (!same_picture(dw, value, back)) {
            for (int digits = 7; digits <= 17; digits++) {
                write_all(digits);
                if (same_numbers() || same_picture(dw, value, back)) break;
            }
        }
    }
    return r;
}

}  // namespace

std::string drawing::report(bool exact) {
    const report_text r = report_values(*this, exact);
    char out[256];
    snprintf(out, sizeof out, "last viewpoint was (%s, %s, %s),\nscale factor %s\n", r.text[0], r.text[1], r.text[2],
             r.text[3]);
    return out;
}

std::string drawing::view_options() {
    const report_text r = report_values(*this, true);
    std::string line = std::string("view options: -o ") + r.text[0] + " " + r.text[1] + " " + r.text[2] + " -s " +
                       r.text[3];
    if (!view.perspective) line += " -p";
    if (!view.draw_frame) line += " -f";
    return line + "\n";
}

void drawing::report_numbers(double view_numbers[4]) {
    const report_text r = report_values(*this, true);
    for (int k = 0; k < 4; k++) view_numbers[k] = r.back[k];
}

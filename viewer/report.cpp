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
struct still_device {
    device_class cls;
    device_kind kind;
    device dev;
    explicit still_device(const device& like)
        : cls(*like.cls), kind{like.kind->program, like.kind->extension, like.kind->config_file, &cls}, dev(kind) {
        cls = device_class{};
        cls.name = like.cls->name;
        cls.hardcopy = 1;
        cls.init = [](device&) { return 0; };
        cls.set_color = [](device&, int) {};
        cls.move = [](device&, int, int) {};
        cls.end_page = [](device&) {};
        cls.close = [](device&) {};
        cls.line = [](device&, int, int, int, int) {};
        cls.text = [](device&, const char*) {};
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

bool same_picture(const drawing& dw, const double a[4], const double b[4]) {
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

void drawing::report_numbers(double view_numbers[4]) {
    const report_text r = report_values(*this, true);
    for (int k = 0; k < 4; k++) view_numbers[k] = r.back[k];
}

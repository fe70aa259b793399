// Output primitives: the current position, lines with their 3D clipping,
// marker symbols, and the polyline, polygon and polymarker variants.
#include <cmath>

#include "core.h"
#include "core_state.h"
#include "device.h"

// Marker strokes in table units, x to the right and y downward; symbol m
// uses strokes marker_index[m-1] .. marker_index[m]-1.
const marker_stroke unscaled_markers[MARKER_STROKES] = {
    {0, 0, 0, 0},                                                          // 1 dot
    {0, -20, 0, 20},     {-40, 0, 40, 0},                                  // 2 plus
    {-20, -18, 20, 18},  {-20, 18, 20, -18},  {-40, 0, 40, 0},             // 3 asterisk
    {-20, 18, 20, 18},   {20, 18, 40, 0},     {40, 0, 20, -18},            // 4 hexagon
    {20, -18, -20, -18}, {-20, -18, -40, 0},  {-40, 0, -20, 18},           //
    {-36, -18, 36, 18},  {36, -18, -36, 18},                               // 5 cross
    {-36, 0, -36, 18},   {-36, 18, 36, 18},   {36, 18, 36, -18},           // 6 box
    {36, -18, -36, -18}, {-36, -18, -36, 0},                               //
    {20, -10, 40, 0},    {40, 0, 0, 20},      {0, 20, -40, 0},             // 7 diamond
    {-40, 0, 0, -20},    {0, -20, 20, -10},                                //
    {0, -20, -40, -20},  {-40, -20, 0, 20},   {0, 20, 40, -20},            // 8 triangle
    {40, -20, 0, -20},                                                     //
    {0, 20, -40, 20},    {-40, 20, 0, -20},   {0, -20, 40, 20},            // 9 triangle
    {40, 20, 0, 20},                                                       //
};
static const int marker_index[10] = {0, 1, 3, 6, 12, 14, 19, 24, 28, 32};

void graphics_core::prepare_markers(int surface) {
    open_device(surface);
    if (markers_scaled) return;
    const device& d = *dev;
    double r = std::sqrt((d.x_pixels / d.ndc_width) / d.y_pixels * d.ndc_height);
    double fx = 0.1 * r * d.width_unit;
    double fy = 0.2 / r * d.width_unit;
    for (marker_stroke& m : markers) {
        m.x0 = to_device(m.x0 * fx);
        m.y0 = to_device(m.y0 * fy);
        m.x1 = to_device(m.x1 * fx);
        m.y1 = to_device(m.y1 * fy);
    }
    markers_scaled = 1;
}

// (x, y, z) under the view matrix: X and Y, and in perspective the depth Z.
hpoint graphics_core::viewed(double x, double y, double z) const {
    const double (*M)[4] = view_matrix;
    return {M[0][0] * x + M[0][1] * y + M[0][2] * z + M[0][3], M[1][0] * x + M[1][1] * y + M[1][2] * z + M[1][3],
            M[2][0] * x + M[2][1] * y + M[2][2] * z + M[2][3]};
}

// The homogeneous device point of (x, y, z), made current.
hpoint graphics_core::transform_to_current(double x, double y, double z) {
    current_position = {x, y, z};
    hpoint p = viewed(x, y, z);
    projected = false;
    if (!perspective) {
        p.Z = current.Z;
        device_position[0] = edge_noted(p.X);
        device_position[1] = edge_noted(p.Y);
    }
    current = p;
    return p;
}

bool clip_plane(hpoint& p, hpoint& q, const clip_plane_t& plane) {
    hpoint* lo = &p;
    hpoint* hi = &q;
    double dp = plane.a * p.X + plane.b * p.Y + plane.c * p.Z;
    double dq = plane.a * q.X + plane.b * q.Y + plane.c * q.Z;
    if (dp > dq) {
        lo = &q, hi = &p;
        double t = dp;
        dp = dq, dq = t;
    }
    if (dp >= plane.e) return false;
    if (dq <= plane.e) return true;
    double t = (plane.e - dq) / (dp - dq);
    lo->X = t * lo->X + (1 - t) * hi->X;
    lo->Y = t * lo->Y + (1 - t) * hi->Y;
    lo->Z = t * lo->Z + (1 - t) * hi->Z;
    return false;
}

void graphics_core::draw_projected(const hpoint& p0, const hpoint& p1) {
    edges_exact = false;  // (ends cut in floating point)
    pipeline_entry(to_device(p0.X / p0.Z), to_device(p0.Y / p0.Z), to_device(p1.X / p1.Z),
                   to_device(p1.Y / p1.Z));
}

void graphics_core::line_abs_3(double x, double y, double z) {
    if (dev_class().world_line) {  // the device draws it from any view itself
        const double a[3] = {current_position.x, current_position.y, current_position.z}, b[3] = {x, y, z};
        transform_to_current(x, y, z);
        if (!device_open) setup_pipeline();
        dev_class().world_line(*dev, a, b);
        return;
    }
    swapped = 0;
    hpoint p0 = current;
    const int i0x = device_position[0], i0y = device_position[1];
    const bool p0_projected = projected;
    hpoint p1 = transform_to_current(x, y, z);

    if (perspective) {
        if (p0.Z > 0 && p1.Z > 0) {
            // Both quotients in one instruction, each the one a division
            // alone gives.
            typedef double pair __attribute__((vector_size(16)));
            const pair q = pair{p1.X, p1.Y} / pair{p1.Z, p1.Z};
            line_to_projected(p0, i0x, i0y, p0_projected, q[0], q[1]);
            return;
        }
        line_near_eye(p0, p1);
        return;
    }
    pipeline_entry(i0x, i0y, device_position[0], device_position[1]);
}

void graphics_core::line_to_projected(const hpoint& p0, int i0x, int i0y, bool p0_projected, double qx, double qy) {
    // The previous point's projection is kept from its own line.
    const int ax = p0_projected ? i0x : edge_noted(p0.X / p0.Z);
    const int ay = p0_projected ? i0y : edge_noted(p0.Y / p0.Z);
    const int bx = edge_noted(qx), by = edge_noted(qy);
    device_position[0] = bx, device_position[1] = by;
    projected = true;
    pipeline_entry(ax, ay, bx, by);
}

void graphics_core::line_near_eye(hpoint p0, hpoint p1) {
    // The line reaches the eye or passes behind it: keep only the part
    // inside the viewing pyramid, and never divide by a depth that is not
    // positive.
    if (!window_clipping) return;
    for (const clip_plane_t& plane : window_planes)
        if (clip_plane(p0, p1, plane)) return;
    if (p0.Z <= 0 || p1.Z <= 0) return;
    draw_projected(p0, p1);
}

void graphics_core::polyline_abs_3(const double* xyz, size_t n) {
    if (dev_class().world_line || !perspective) {
        for (size_t i = 0; i < n; i++) line_abs_3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
        return;
    }
    // A block's points projected first, as transform_to_current and
    // line_abs_3 project them, then drawn one by one.
    constexpr size_t BLOCK = 64;
    hpoint P[BLOCK];
    double Q[BLOCK][2];
    typedef double pair __attribute__((vector_size(16)));
    for (size_t at = 0; at < n; at += BLOCK) {
        const size_t m = std::min(BLOCK, n - at);
        const double* w = xyz + 3 * at;
        for (size_t i = 0; i < m; i++) {
            const hpoint& p = P[i] = viewed(w[3 * i], w[3 * i + 1], w[3 * i + 2]);
            // (At or behind the eye the quotients are not used.)
            const double d = p.Z > 0 ? p.Z : 1;
            const pair q = pair{p.X, p.Y} / pair{d, d};
            Q[i][0] = q[0], Q[i][1] = q[1];
        }
        if (!(plain_chain && device_open && chain_length)) {
            for (size_t i = 0; i < m; i++) {
                swapped = 0;
                const hpoint p0 = current;
                const int i0x = device_position[0], i0y = device_position[1];
                const bool p0_projected = projected;
                current_position = {w[3 * i], w[3 * i + 1], w[3 * i + 2]};
                projected = false;
                current = P[i];
                if (p0.Z > 0 && P[i].Z > 0)
                    line_to_projected(p0, i0x, i0y, p0_projected, Q[i][0], Q[i][1]);
                else
                    line_near_eye(p0, P[i]);
            }
            continue;
        }
        // The chain is the viewport's clipping and the device: the block's
        // segments clipped here, as line_to_projected's pipeline would clip
        // them, and handed to the device together (before anything else
        // reaches it).  The state the points run through is kept in
        // registers, and stored back before anything else is called.
        int segments[4 * BLOCK];
        size_t k = 0;
        hpoint p0 = current;
        int px = device_position[0], py = device_position[1];
        bool was_projected = projected;
        double near = nearest_edge;
        int turned = swapped;
        auto noted = [&near](double v) { return edge_noted(v, near); };
        auto store = [&](size_t i) {
            device_position[0] = px, device_position[1] = py;
            projected = was_projected;
            nearest_edge = near;
            swapped = turned;
            current = p0;
            current_position = {w[3 * i], w[3 * i + 1], w[3 * i + 2]};
        };
        for (size_t i = 0; i < m; i++) {
            const hpoint& p1 = P[i];
            if (p0.Z > 0 && p1.Z > 0) {
                int* s = segments + 4 * k;
                s[0] = was_projected ? px : noted(p0.X / p0.Z);
                s[1] = was_projected ? py : noted(p0.Y / p0.Z);
                s[2] = px = noted(Q[i][0]);
                s[3] = py = noted(Q[i][1]);
                was_projected = true;
                turned = 0;
                k += plain_chain == 2 || clip_to_viewport(device_viewport, s[0], s[1], s[2], s[3], turned);
                p0 = p1;
                continue;
            }
            const hpoint from = p0;
            p0 = p1, was_projected = false, turned = 0;
            store(i);
            lines_to_device(segments, k);
            k = 0;
            line_near_eye(from, p1);
            turned = swapped;  // (what its pipeline left)
        }
        store(m - 1);
        lines_to_device(segments, k);
    }
}

void graphics_core::lines_to_device(const int* xy, size_t n) {
    if (n == 0) return;
    const device_class& c = dev_class();
    if (c.lines) {
        c.lines(*dev, xy, n);
        return;
    }
    for (size_t i = 0; i < n; i++, xy += 4) c.line(*dev, xy[0], xy[1], xy[2], xy[3]);
}

// The device point of the current position for markers and text; false
// when the point is clipped by the window test, or lies at or behind the
// eye.
bool graphics_core::current_device_point_visible() {
    const double Z = current.Z;
    if (perspective) {
        if (!(Z > 0)) return false;
        device_position[0] = edge_noted(current.X / Z);
        device_position[1] = edge_noted(current.Y / Z);
        projected = true;
    }
    if (window_clipping) {
        const int* vp = device_viewport;
        int dx = device_position[0], dy = device_position[1];
        if (dx < vp[0] || dx > vp[1] || dy < vp[2] || dy > vp[3]) return false;
    }
    return true;
}

void graphics_core::marker_abs_3(double x, double y, double z) {
    move_abs_3(x, y, z);
    if (dev_class().world_point) {  // every marker, wherever the view puts it
        const double p[3] = {x, y, z};
        if (!device_open) setup_pipeline();
        dev_class().world_point(*dev, p, 0, 0);
        marker_strokes(0, 0);
        dev_class().world_point(*dev, nullptr, 0, 0);
        return;
    }
    if (!current_device_point_visible()) return;
    marker_strokes(device_position[0], device_position[1]);
}

void graphics_core::marker_at(int x, int y) {
    if (!device_open) setup_pipeline();
    marker_strokes(x, y);
}

// The marker's strokes around a device point.
void graphics_core::marker_strokes(int dx, int dy) {
    // Markers are drawn solid: a device that draws the dashes itself is
    // switched to solid for the strokes and back afterwards.
    const device_class& c = dev_class();
    bool switched = c.set_linestyle != nullptr && line_style != 0 &&
                    (line_width == 1 || c.set_linewidth != nullptr);
    if (!device_open) setup_pipeline();
    if (switched) c.set_linestyle(*dev, 0);
    const double k = marker_scale;
    for (int i = marker_index[marker_symbol - 1]; i < marker_index[marker_symbol]; i++) {
        const marker_stroke& m = markers[i];
        if (k == 1)
            c.line(*dev, dx + m.x0, dy + m.y0, dx + m.x1, dy + m.y1);
        else
            c.line(*dev, dx + static_cast<int>(std::lround(m.x0 * k)), dy + static_cast<int>(std::lround(m.y0 * k)),
                   dx + static_cast<int>(std::lround(m.x1 * k)), dy + static_cast<int>(std::lround(m.y1 * k)));
    }
    if (switched) setup_pipeline();
}

// ---- device-level drawing for the viewer's decorations -----------------------

bool graphics_core::project_point(double x, double y, double z, double out[2]) const {
    const double (*M)[4] = view_matrix;
    const double X = M[0][0] * x + M[0][1] * y + M[0][2] * z + M[0][3];
    const double Y = M[1][0] * x + M[1][1] * y + M[1][2] * z + M[1][3];
    if (perspective) {
        const double Z = M[2][0] * x + M[2][1] * y + M[2][2] * z + M[2][3];
        if (!(Z > 0)) return false;
        out[0] = X / Z, out[1] = Y / Z;
    } else {
        out[0] = X, out[1] = Y;
    }
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::fabs(out[0]) < DEV_COORD_LIMIT &&
           std::fabs(out[1]) < DEV_COORD_LIMIT;
}

bool graphics_core::view_point(double x, double y, double z, double out[3]) const {
    const double (*M)[4] = view_matrix;
    const double X = M[0][0] * x + M[0][1] * y + M[0][2] * z + M[0][3];
    const double Y = M[1][0] * x + M[1][1] * y + M[1][2] * z + M[1][3];
    const double Z = M[2][0] * x + M[2][1] * y + M[2][2] * z + M[2][3];
    if (perspective) {
        if (!(Z > 0)) return false;
        out[0] = X / Z, out[1] = Y / Z, out[2] = 1 / Z;
    } else {
        out[0] = X, out[1] = Y, out[2] = -Z;
    }
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]) &&
           std::fabs(out[0]) < DEV_COORD_LIMIT && std::fabs(out[1]) < DEV_COORD_LIMIT;
}

void graphics_core::text_at(int x, int y, const char* s) {
    const bool at_point = label_point_pending;
    label_point_pending = false;
    if (!s || !*s) return;
    if (!device_open) setup_pipeline();
    // A label placed from the current position's device point goes with that
    // point on a device that draws from any view.
    const double p[3] = {current_position.x, current_position.y, current_position.z};
    if (at_point) dev_class().world_point(*dev, p, device_position[0], device_position[1]);
    dev_class().move(*dev, x, y);
    dev_class().text(*dev, s);
    if (at_point) dev_class().world_point(*dev, nullptr, 0, 0);
}

void graphics_core::fill_at(const int* xy, int n, const double rgb[3]) {
    if (n < 3 || !dev_class().fill) return;
    if (!device_open) setup_pipeline();
    dev_class().fill(*dev, xy, n, rgb);
}

bool graphics_core::current_device_point(int out[2]) {
    if (!current_device_point_visible()) return false;
    out[0] = device_position[0], out[1] = device_position[1];
    label_point_pending = dev_class().world_point != nullptr;
    return true;
}

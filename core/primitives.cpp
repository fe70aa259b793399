// Output primitives: the current position, lines with their 3D clipping,
// marker symbols, and the polyline, polygon and polymarker variants.
#include <cmath>

#include "core.h"
#include "core_state.h"
#include "device.h"

// Marker strokes in table units, x to the right and y downward; symbol m
// uses strokes marker_index[m-1] .. marker_index[m]-1.
static const marker_stroke unscaled_markers[32] = {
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

static marker_stroke markers[32];
static int markers_scaled = 0;

static int markers_initialised = [] {
    markers_reset();
    return 1;
}();

void markers_reset() {
    (void)markers_initialised;
    for (int i = 0; i < 32; i++) markers[i] = unscaled_markers[i];
    markers_scaled = 0;
}

const marker_stroke* marker_strokes() { return markers; }

void prepare_markers(int surface) {
    open_device(surface);
    if (markers_scaled) return;
    double r = std::sqrt((dev_x_pixels / dev_ndc_width) / dev_y_pixels * dev_ndc_height);
    double fx = 0.1 * r * dev_width_unit;
    double fy = 0.2 / r * dev_width_unit;
    for (marker_stroke& m : markers) {
        m.x0 = to_device(m.x0 * fx);
        m.y0 = to_device(m.y0 * fy);
        m.x1 = to_device(m.x1 * fx);
        m.y1 = to_device(m.y1 * fy);
    }
    markers_scaled = 1;
}

void move_abs_3(double x, double y, double z) {
    core.current_position = {x, y, z};
    const double (*M)[4] = core.view_matrix;
    core.current.X = M[0][0] * x + M[0][1] * y + M[0][2] * z + M[0][3];
    core.current.Y = M[1][0] * x + M[1][1] * y + M[1][2] * z + M[1][3];
    if (core.depth_needed) core.current.Z = M[2][0] * x + M[2][1] * y + M[2][2] * z + M[2][3];
    if (!core.perspective) {
        core.device_position[0] = to_device(core.current.X);
        core.device_position[1] = to_device(core.current.Y);
    }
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

static void draw_projected(const hpoint& p0, const hpoint& p1) {
    pipeline_entry(to_device(p0.X / p0.Z), to_device(p0.Y / p0.Z), to_device(p1.X / p1.Z),
                   to_device(p1.Y / p1.Z));
}

void line_abs_3(double x, double y, double z) {
    core.swapped = 0;
    hpoint p0 = core.current;
    int i0x = core.device_position[0], i0y = core.device_position[1];
    move_abs_3(x, y, z);
    hpoint p1 = core.current;
    int i1x = core.device_position[0], i1y = core.device_position[1];

    if (core.perspective) {
        if (core.front_clipping && clip_plane(p0, p1, core.front_plane)) return;
        if (core.back_clipping && clip_plane(p0, p1, core.back_plane)) return;
        if (!(p0.Z > 0 && p1.Z > 0)) {
            // The line reaches the eye or passes behind it: keep only the part
            // inside the viewing pyramid, and never divide by a depth that is
            // not positive.
            if (!core.window_clipping) return;
            for (const clip_plane_t& plane : core.window_planes)
                if (clip_plane(p0, p1, plane)) return;
            if (p0.Z <= 0 || p1.Z <= 0) return;
        }
        draw_projected(p0, p1);
        return;
    }
    if (!core.front_clipping && !core.back_clipping) {
        pipeline_entry(i0x, i0y, i1x, i1y);
        return;
    }
    if (core.front_clipping && clip_plane(p0, p1, core.front_plane)) return;
    if (core.back_clipping && clip_plane(p0, p1, core.back_plane)) return;
    pipeline_entry(to_device(p0.X), to_device(p0.Y), to_device(p1.X), to_device(p1.Y));
}

// The device point of the current position for markers and text; false
// when the point is clipped by the front, back or window test, or lies at
// or behind the eye.  Markers and text need Z > front_distance, where a
// line endpoint on the front plane still counts as inside.
bool current_device_point_visible() {
    const double Z = core.current.Z;
    if (core.front_clipping && !(Z > core.front_distance)) return false;
    if (core.back_clipping && Z > core.back_distance) return false;
    if (core.perspective) {
        if (!(Z > 0)) return false;
        core.device_position[0] = to_device(core.current.X / Z);
        core.device_position[1] = to_device(core.current.Y / Z);
    }
    if (core.window_clipping) {
        const int* vp = core.device_viewport;
        int dx = core.device_position[0], dy = core.device_position[1];
        if (dx < vp[0] || dx > vp[1] || dy < vp[2] || dy > vp[3]) return false;
    }
    return true;
}

void marker_abs_3(double x, double y, double z) {
    move_abs_3(x, y, z);
    if (!current_device_point_visible()) return;
    // Markers are drawn solid: a device that draws the dashes itself is
    // switched to solid for the strokes and back afterwards.
    bool switched = dev_set_linestyle != nullptr && core.line_style != 0 &&
                    (core.line_width == 1 || dev_set_linewidth != nullptr);
    if (!core.device_open) setup_pipeline();
    if (switched) dev_set_linestyle(0);
    const int dx = core.device_position[0], dy = core.device_position[1];
    for (int i = marker_index[core.marker_symbol - 1]; i < marker_index[core.marker_symbol]; i++) {
        const marker_stroke& m = markers[i];
        dev_table.dev_line(dx + m.x0, dy + m.y0, dx + m.x1, dy + m.y1);
    }
    if (switched) setup_pipeline();
}

void polyline_abs_3(const double* x, const double* y, const double* z, int n) {
    if (n < 1) return;
    move_abs_3(x[0], y[0], z[0]);
    for (int i = 1; i < n; i++) line_abs_3(x[i], y[i], z[i]);
}

void polyline_abs_2(const double* x, const double* y, int n) {
    if (n < 1) return;
    const double z = core.current_position.z;
    move_abs_3(x[0], y[0], z);
    for (int i = 1; i < n; i++) line_abs_3(x[i], y[i], z);
}

// Each point after the first is the previous point plus its offset, as in
// polyline_rel_2.
void polyline_rel_3(const double* dx, const double* dy, const double* dz, int n) {
    if (n < 1) return;
    vec3 c = core.current_position;
    vec3 p = {c.x + dx[0], c.y + dy[0], c.z + dz[0]};
    move_abs_3(p.x, p.y, p.z);
    for (int i = 1; i < n; i++) {
        p = {p.x + dx[i], p.y + dy[i], p.z + dz[i]};
        line_abs_3(p.x, p.y, p.z);
    }
}

void polyline_rel_2(const double* dx, const double* dy, int n) {
    if (n < 1) return;
    vec3 c = core.current_position;
    double px = c.x + dx[0], py = c.y + dy[0];
    move_abs_3(px, py, c.z);
    for (int i = 1; i < n; i++) {
        px += dx[i];
        py += dy[i];
        line_abs_3(px, py, c.z);
    }
}

void polygon_abs_3(const double* x, const double* y, const double* z, int n) {
    if (n < 1) return;
    polyline_abs_3(x, y, z, n);
    line_abs_3(x[0], y[0], z[0]);
}

void polygon_abs_2(const double* x, const double* y, int n) {
    if (n < 1) return;
    const double z = core.current_position.z;
    polyline_abs_2(x, y, n);
    line_abs_3(x[0], y[0], z);
}

void polygon_rel_3(const double* dx, const double* dy, const double* dz, int n) {
    if (n < 1) return;
    vec3 c = core.current_position;
    move_abs_3(c.x + dx[0], c.y + dy[0], c.z + dz[0]);
    for (int i = 1; i < n; i++) line_abs_3(c.x + dx[i], c.y + dy[i], c.z + dz[i]);
    line_abs_3(c.x + dx[0], c.y + dy[0], c.z + dz[0]);
}

void polygon_rel_2(const double* dx, const double* dy, int n) {
    if (n < 1) return;
    vec3 c = core.current_position;
    polyline_rel_2(dx, dy, n);
    line_abs_3(c.x + dx[0], c.y + dy[0], c.z);
}

void polymarker_abs_3(const double* x, const double* y, const double* z, int n) {
    for (int i = 0; i < n; i++) marker_abs_3(x[i], y[i], z[i]);
}

void polymarker_abs_2(const double* x, const double* y, int n) {
    const double z = core.current_position.z;
    for (int i = 0; i < n; i++) marker_abs_3(x[i], y[i], z);
}

void polymarker_rel_3(const double* dx, const double* dy, const double* dz, int n) {
    vec3 c = core.current_position;
    for (int i = 0; i < n; i++) marker_abs_3(c.x + dx[i], c.y + dy[i], c.z + dz[i]);
}

void polymarker_rel_2(const double* dx, const double* dy, int n) {
    vec3 c = core.current_position;
    for (int i = 0; i < n; i++) marker_abs_3(c.x + dx[i], c.y + dy[i], c.z);
}

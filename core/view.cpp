// Viewing transformation: the CORE-style view parameters, and the
// world-to-device matrix, device viewport and clip planes that every
// create_temporary_segment derives from them.
#include <cmath>
#include <cstdio>

#include "core.h"
#include "core_state.h"
#include "device.h"

void set_view_reference_point(double x, double y, double z) {
    core.view_reference_point = {x, y, z};
}

void set_view_plane_normal(double dx, double dy, double dz) {
    core.view_plane_normal = {dx, dy, core.z_sign * dz};
}

void set_view_up_3(double dx, double dy, double dz) { core.view_up = {dx, dy, core.z_sign * dz}; }

void set_projection_parallel(double dx, double dy, double dz) {
    core.projection_vector = {dx, dy, core.z_sign * dz};
    core.perspective = 0;
}

void set_projection_perspective(double dx, double dy, double dz) {
    core.projection_vector = {dx, dy, core.z_sign * dz};
    core.perspective = 1;
}

void set_window(double umin, double umax, double vmin, double vmax) {
    core.umin = umin;
    core.umax = umax;
    core.vmin = vmin;
    core.vmax = vmax;
}

void set_viewport_3(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax) {
    core.vp_xmin = xmin;
    core.vp_xmax = xmax;
    core.vp_ymin = ymin;
    core.vp_ymax = ymax;
    core.vp_zmin = zmin;
    core.vp_zmax = zmax;
}

void set_ndc_space_2(double width, double height) {
    core.ndc_width = width;
    core.ndc_height = height;
    core.ndc_depth = 1.0;
    if (core.vp_xmax > width) core.vp_xmax = width;
    if (core.vp_ymax > height) core.vp_ymax = height;
}

static double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static double length(const vec3& a) { return std::sqrt(dot(a, a)); }

static void message(const char* text) {
    if (!core.quiet) printf("%s\n", text);
}

// Each row's constant is reduced by the row applied to R, so that the
// matrix works on world points as given.
static void set_row(double* row, double mx, double my, double mz, double c, const vec3& r) {
    row[0] = mx;
    row[1] = my;
    row[2] = mz;
    row[3] = c - (mx * r.x + my * r.y + mz * r.z);
}

void create_temporary_segment(int /*unused*/) {
    set_linestyle(0);
    set_linewidth(1);
    core.segment_open = 1;

    // The view frame.
    vec3 n = {0, 0, 1};
    const vec3& N = core.view_plane_normal;
    double L = length(N);
    if (L == 0) {
        message("view plane normal has no length\n");
    } else {
        n = {N.x / L, N.y / L, N.z / L};
    }
    vec3& U = core.view_up;
    if (U.x == 0 && U.y == 0 && U.z == 0) {
        message("up vector has no length\n");
        U = {0, 1, 0};
    }
    vec3 u = {U.y * n.z - U.z * n.y, U.z * n.x - U.x * n.z, U.x * n.y - U.y * n.x};
    vec3 v;
    double lu = length(u);
    if (lu == 0) {
        message("view plane normal and up vector are in same direction\n");
        u = {1, 0, 0};
        v = {0, 1, 0};
    } else {
        u = {u.x / lu, u.y / lu, u.z / lu};
        v = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
        double lv = length(v);
        v = {v.x / lv, v.y / lv, v.z / lv};
    }

    vec3& P = core.projection_vector;
    double Lp = length(P);
    if (Lp == 0) {
        message("parallel/perspective vector has no length\n");
        P = {0, 0, 1};
        Lp = 1;
    }
    double pu0 = -dot(u, P);
    double pv0 = -dot(v, P);

    // NDC space, viewport and window.
    const device& d = dev();
    double A = d.ndc_height / d.ndc_width;
    if (core.ndc_width <= 0 || core.ndc_height <= 0) {
        message("invalid ndc coordinate limits");
        core.ndc_width = core.ndc_height = 1;
    }
    double W = core.ndc_width, H = core.ndc_height;
    if (!(-0.001 <= core.vp_xmin && core.vp_xmin < core.vp_xmax && core.vp_xmax <= W + 0.001 &&
          -0.001 <= core.vp_ymin && core.vp_ymin < core.vp_ymax && core.vp_ymax <= H + 0.001)) {
        message("invalid viewport");
        if (!core.quiet) {
            printf("\n need 0 <= %f=vp_xmin < %f=vp_xmax <= %f=ndc_width", core.vp_xmin, core.vp_xmax, W);
            printf("\n  and 0 <= %f=vp_ymin < %f=vp_ymax <= %f=ndc_height", core.vp_ymin, core.vp_ymax, H);
        }
        core.vp_xmin = 0, core.vp_xmax = W, core.vp_ymin = 0, core.vp_ymax = H;
    }
    // The transformation divides by the window's width and height: a window
    // without either is replaced like the other bad parameters.
    if (!(core.umax != core.umin && core.vmax != core.vmin)) {
        message("window has no width or height\n");
        core.umin = 0, core.umax = 1, core.vmin = 0, core.vmax = 1;
    }

    // NDC to device.
    double sx, sy;
    if (H / W > A) {
        sy = d.y_pixels - 1;
        sx = (d.x_pixels - 1) * A * W / H;
    } else {
        sx = d.x_pixels - 1;
        sy = (d.y_pixels - 1) / A / (W / H);
    }
    double kx = sx / W, ky = sy / H;
    const double xmin = core.vp_xmin, xmax = core.vp_xmax, ymin = core.vp_ymin,
                 ymax = core.vp_ymax;
    core.device_viewport[0] = to_device(kx * xmin);
    core.device_viewport[1] = to_device(kx * xmax);
    core.device_viewport[2] = to_device((H - ymax) * ky);
    core.device_viewport[3] = to_device((H - ymin) * ky);

    const double umin = core.umin, umax = core.umax, vmin = core.vmin, vmax = core.vmax;
    double ax = kx * (xmax - xmin) / (umax - umin);
    double ay = -ky * (ymax - ymin) / (vmax - vmin);
    double bx = kx * (umax * xmin - umin * xmax) / (umax - umin);
    double by = -ky * (vmax * ymin - vmin * ymax) / (vmax - vmin) + sy;

    const double s = core.z_sign;
    const vec3& R = core.view_reference_point;
    double (*M)[4] = core.view_matrix;
    if (!core.perspective) {
        set_row(M[0], (pu0 * n.x + u.x) * ax, (pu0 * n.y + u.y) * ax, (pu0 * n.z + u.z) * ax * s,
                bx, R);
        set_row(M[1], (pv0 * n.x + v.x) * ay, (pv0 * n.y + v.y) * ay, (pv0 * n.z + v.z) * ay * s,
                by, R);
        // The depth: the signed distance from the view reference point along
        // the view plane normal, in world units.
        set_row(M[2], n.x, n.y, n.z * s, 0.0, R);
    } else {
        double D = -dot(n, P);
        if (std::fabs(D) < 0.001 * Lp) {
            message("can't project view reference point onto view plane \n");
            D = 1;
        }
        double pu = -pu0 / D, pv = -pv0 / D;
        double w = 1 / D;  // the view plane passes through the view reference point
        double bx2 = ax * pu + bx * w;
        double by2 = ay * pv + by * w;
        set_row(M[0], ax * u.x + bx2 * n.x, ax * u.y + bx2 * n.y, (ax * u.z + bx2 * n.z) * s,
                ax * pu0 + bx2 * D, R);
        set_row(M[1], ay * v.x + by2 * n.x, ay * v.y + by2 * n.y, (ay * v.z + by2 * n.z) * s,
                ay * pv0 + by2 * D, R);
        set_row(M[2], w * n.x, w * n.y, w * n.z * s, w * D, R);

        // The viewing pyramid's sides, for lines that reach the eye or pass
        // behind it: x_lo*Z <= X <= x_hi*Z and y_lo*Z <= Y <= y_hi*Z.
        const int* vp = core.device_viewport;
        core.window_planes[0] = {1, 0, -static_cast<double>(vp[0]), 0};
        core.window_planes[1] = {-1, 0, static_cast<double>(vp[1]), 0};
        core.window_planes[2] = {0, 1, -static_cast<double>(vp[2]), 0};
        core.window_planes[3] = {0, -1, static_cast<double>(vp[3]), 0};
    }

    move_abs_3(0, 0, 0);
}

// Viewing transformation: the CORE-style view parameters, and the
// world-to-device matrix, device viewport and clip planes that every
// create_temporary_segment derives from them.
#include <cmath>
#include <cstdio>

#include "core.h"
#include "core_state.h"
#include "device.h"

// Only stored: set_row subtracts R from world points when create_temporary_segment next builds the
// matrix, as with every view setter here.
void graphics_core::set_view_reference_point(double x, double y, double z) {
    view_reference_point = {x, y, z};
}

// Directions keep z multiplied by z_sign; the matrix multiplies its z coefficients by z_sign too,
// so world points enter the same space.
void graphics_core::set_view_plane_normal(double dx, double dy, double dz) {
    view_plane_normal = {dx, dy, z_sign * dz};
}

void graphics_core::set_view_up_3(double dx, double dy, double dz) { view_up = {dx, dy, z_sign * dz}; }

void graphics_core::set_projection_parallel(double dx, double dy, double dz) {
    projection_vector = {dx, dy, z_sign * dz};
    perspective = 0;
}

// Selects the matrix branch; P's length there also scales the test for an eye lying in the view
// plane.
void graphics_core::set_projection_perspective(double dx, double dy, double dz) {
    projection_vector = {dx, dy, z_sign * dz};
    perspective = 1;
}

void graphics_core::set_window(double umin, double umax, double vmin, double vmax) {
    this->umin = umin;
    this->umax = umax;
    this->vmin = vmin;
    this->vmax = vmax;
}

// Checked at the next segment against the NDC space, allowing 0.001; a viewport that fails becomes
// all of that space.
void graphics_core::set_viewport_3(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax) {
    vp_xmin = xmin;
    vp_xmax = xmax;
    vp_ymin = ymin;
    vp_ymax = ymax;
    vp_zmin = zmin;
    vp_zmax = zmax;
}

void graphics_core::set_ndc_space_2(double width, double height) {
    ndc_width = width;
    ndc_height = height;
    ndc_depth = 1.0;
    // Only the upper bounds are pulled in: with vp_xmin 0.8 and width 0.5, vp_xmax becomes 0.5,
    // below vp_xmin, and the viewport check then resets the viewport.
    if (vp_xmax > width) vp_xmax = width;
    if (vp_ymax > height) vp_ymax = height;
}

static double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static double vlength(const vec3& a) { return std::sqrt(dot(a, a)); }

void graphics_core::message(const char* text) const {
    if (!quiet) printf("%s\n", text);
}

// Each row's constant is reduced by the row applied to R, so that the
// matrix works on world points as given.
static void set_row(double* row, double mx, double my, double mz, double c, const vec3& r) {
    row[0] = mx;
    row[1] = my;
    row[2] = mz;
    // A world point p gives m.(p-r)+c: for m (1,0,0), c 2 and r (3,0,0), row[3] is -1 and p
    // (5,0,0) gives 4.
    row[3] = c - (mx * r.x + my * r.y + mz * r.z);
}

// Rebuilds the matrix, the device viewport and, for perspective, window_planes; bad parameters are
// reported, and the up vector, projection vector, NDC sizes, viewport and window are repaired in
// the stored state.
void graphics_core::create_temporary_segment(int /*unused*/) {
    set_linestyle(0);
    set_linewidth(1);
    segment_open = 1;
    nearest_edge = HUGE_VAL;
    edges_exact = true;

    // The view frame.
    vec3 n = {0, 0, 1};
    const vec3& N = view_plane_normal;
    double L = vlength(N);
    // A zero normal is not overwritten: N stays zero and only this call uses (0,0,1).
    if (L == 0) {
        message("view plane normal has no length\n");
    } else {
        n = {N.x / L, N.y / L, N.z / L};
    }
    vec3& U = view_up;
    if (U.x == 0 && U.y == 0 && U.z == 0) {
        message("up vector has no length\n");
        U = {0, 1, 0};
    }
    // u = U x n; for U (0,1,0) and n (0,0,1) it is (1,0,0), and v = n x u is then (0,1,0).
    vec3 u = {U.y * n.z - U.z * n.y, U.z * n.x - U.x * n.z, U.x * n.y - U.y * n.x};
    vec3 v;
    double lu = vlength(u);
    if (lu == 0) {
        message("view plane normal and up vector are in same direction\n");
        u = {1, 0, 0};
        v = {0, 1, 0};
    } else {
        u = {u.x / lu, u.y / lu, u.z / lu};
        v = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
        double lv = vlength(v);
        v = {v.x / lv, v.y / lv, v.z / lv};
    }

    vec3& P = projection_vector;
    double Lp = vlength(P);
    if (Lp == 0) {
        message("parallel/perspective vector has no length\n");
        P = {0, 0, 1};
        Lp = 1;
    }
    // In the parallel rows each unit of depth along n shifts u by pu0 and v by pv0: P (1,0,1) with
    // u (1,0,0) gives pu0 -1, so depth 2 moves u by -2.
    double pu0 = -dot(u, P);
    double pv0 = -dot(v, P);

    // NDC space, viewport and window.
    const device& d = *dev;
    double A = d.ndc_height / d.ndc_width;
    if (ndc_width <= 0 || ndc_height <= 0) {
        message("invalid ndc coordinate limits");
        ndc_width = ndc_height = 1;
    }
    double W = ndc_width, H = ndc_height;
    if (!(-0.001 <= vp_xmin && vp_xmin < vp_xmax && vp_xmax <= W + 0.001 &&
          -0.001 <= vp_ymin && vp_ymin < vp_ymax && vp_ymax <= H + 0.001)) {
        message("invalid viewport");
        if (!quiet) {
            printf("\n need 0 <= %f=vp_xmin < %f=vp_xmax <= %f=ndc_width", vp_xmin, vp_xmax, W);
            printf("\n  and 0 <= %f=vp_ymin < %f=vp_ymax <= %f=ndc_height", vp_ymin, vp_ymax, H);
        }
        vp_xmin = 0, vp_xmax = W, vp_ymin = 0, vp_ymax = H;
    }
    // The transformation divides by the window's width and height: a window
    // without either is replaced like the other bad parameters.
    if (!(umax != umin && vmax != vmin)) {
        message("window has no width or height\n");
        umin = 0, umax = 1, vmin = 0, vmax = 1;
    }

    // NDC to device.
    double sx, sy;
    // Fits the NDC space into the pixels at the device's aspect A: 640 by 480 pixels, A 0.75 and a
    // 1 by 1 space give sy 479 and sx 479.25.
    if (H / W > A) {
        sy = d.y_pixels - 1;
        sx = (d.x_pixels - 1) * A * W / H;
    } else {
        sx = d.x_pixels - 1;
        sy = (d.y_pixels - 1) / A / (W / H);
    }
    double kx = sx / W, ky = sy / H;
    const double xmin = vp_xmin, xmax = vp_xmax, ymin = vp_ymin,
                 ymax = vp_ymax;
    device_viewport[0] = to_device(kx * xmin);
    device_viewport[1] = to_device(kx * xmax);
    // Device rows grow downward, so ymax maps to the smaller row: with H 1, ymax 1 gives row 0.
    device_viewport[2] = to_device((H - ymax) * ky);
    device_viewport[3] = to_device((H - ymin) * ky);

    const double u0 = umin, u1 = umax, v0 = vmin, v1 = vmax;
    // ax, bx take u0 to kx*xmin and u1 to kx*xmax; ay, by take v0 to the viewport's bottom row
    // sy-ky*ymin and v1 to its top row.
    double ax = kx * (xmax - xmin) / (u1 - u0);
    double ay = -ky * (ymax - ymin) / (v1 - v0);
    double bx = kx * (u1 * xmin - u0 * xmax) / (u1 - u0);
    double by = -ky * (v1 * ymin - v0 * ymax) / (v1 - v0) + sy;

    const double s = z_sign;
    const vec3& R = view_reference_point;
    double (*M)[4] = view_matrix;
    if (!perspective) {
        set_row(M[0], (pu0 * n.x + u.x) * ax, (pu0 * n.y + u.y) * ax, (pu0 * n.z + u.z) * ax * s,
                bx, R);
        set_row(M[1], (pv0 * n.x + v.x) * ay, (pv0 * n.y + v.y) * ay, (pv0 * n.z + v.z) * ay * s,
                by, R);
        // The depth: the signed distance from the view reference point along
        // the view plane normal, in world units.
        set_row(M[2], n.x, n.y, n.z * s, 0.0, R);
    } else {
        // With D = -n.P the third row is (n.(p-R)+D)/D: 1 on the view plane through R, and 0 on
        // the parallel plane through the eye at R+P.
        double D = -dot(n, P);
        if (std::fabs(D) < 0.001 * Lp) {
            message("can't project view reference point onto view plane \n");
            D = 1;
        }
        double pu = -pu0 / D, pv = -pv0 / D;
        double w = 1 / D;  // the view plane passes through the view reference point
        // On the view plane the first row reduces to ax*u.(p-R)+bx, the same map as the parallel
        // case at zero depth.
        double bx2 = ax * pu + bx * w;
        double by2 = ay * pv + by * w;
        set_row(M[0], ax * u.x + bx2 * n.x, ax * u.y + bx2 * n.y, (ax * u.z + bx2 * n.z) * s,
                ax * pu0 + bx2 * D, R);
        set_row(M[1], ay * v.x + by2 * n.x, ay * v.y + by2 * n.y, (ay * v.z + by2 * n.z) * s,
                ay * pv0 + by2 * D, R);
        set_row(M[2], w * n.x, w * n.y, w * n.z * s, w * D, R);

        // The viewing pyramid's sides, for lines that reach the eye or pass
        // behind it: x_lo*Z <= X <= x_hi*Z and y_lo*Z <= Y <= y_hi*Z.
        const int* vp = device_viewport;
        window_planes[0] = {1, 0, -static_cast<double>(vp[0]), 0};
        window_planes[1] = {-1, 0, static_cast<double>(vp[1]), 0};
        window_planes[2] = {0, 1, -static_cast<double>(vp[2]), 0};
        window_planes[3] = {0, -1, static_cast<double>(vp[3]), 0};
    }

    move_abs_3(0, 0, 0);
}

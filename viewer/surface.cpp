#include "surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "table.h"

grid_shape find_grid(const double*, const double*, const double*, const uint8_t* marks, int n, const char* asked,
                     const char** why) {
    grid_shape g;
    *why = nullptr;
    if (asked && *asked && strcmp(asked, "auto") != 0) {
        // ROWSxCOLS: the first rows * cols points, row after row.
        char* end = nullptr;
        const long rows = strtol(asked, &end, 10);
        if (end == asked || (*end != 'x' && *end != 'X')) {
            *why = "ROWSxCOLS is wanted, such as 40x40";
            return g;
        }
        const char* c = end + 1;
        const long cols = strtol(c, &end, 10);
        if (end == c || *end || rows < 2 || cols < 2 || rows > 100000 || cols > 100000) {
            *why = "ROWSxCOLS is wanted, two whole numbers of 2 or more";
            return g;
        }
        if (rows * cols > n) {
            *why = "there are fewer points than the grid needs";
            return g;
        }
        g.rows = static_cast<int>(rows), g.cols = static_cast<int>(cols);
        return g;
    }
    if (!marks || n < 4) {
        if (asked && *asked) *why = "the data are no grid (scans of one length separated by blank lines)";
        return g;
    }
    // The first data set's scans: runs between single blank lines.
    int scans = 0, length = -1, run = 0, i = 0;
    bool uniform = true;
    for (; i < n; i++) {
        if (i > 0 && (marks[i] & MARK_SET)) break;
        if (i > 0 && (marks[i] & MARK_BREAK)) {
            if (length < 0) length = run;
            uniform = uniform && run == length;
            scans++;
            run = 0;
        }
        run++;
    }
    if (length < 0) length = run;
    uniform = uniform && run == length;
    scans++;
    if (uniform && scans >= 2 && length >= 2) {
        g.rows = scans, g.cols = length;
    } else if (asked && *asked) {
        *why = "the data are no grid (scans of one length separated by blank lines)";
    }
    return g;
}

// ---- hidden lines -------------------------------------------------------------

void hidden_surface::build(graphics_core& core, const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                           const std::vector<uint8_t>& usable, int rows, int cols, bool screen) {
    core_ = &core;
    screen_ = screen;
    const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    vertices_.assign(n, vertex{0, 0, 0, false});
    double w_lo = HUGE_VAL, w_hi = -HUGE_VAL;
    for (size_t i = 0; i < n; i++) {
        double p[3];
        if (usable[i] && core_->view_point(x[i], y[i], z[i], p)) {
            vertices_[i] = {p[0], p[1], p[2], true};
            w_lo = std::min(w_lo, p[2]), w_hi = std::max(w_hi, p[2]);
        }
    }
    eps_w_ = w_hi > w_lo ? (w_hi - w_lo) * 1e-7 : 1e-12;
    triangles_.clear();
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    auto add = [&](int a, int b, int c) {
        const vertex &A = vertices_[a], &B = vertices_[b], &C = vertices_[c];
        if (!A.ok || !B.ok || !C.ok) return;
        const double det = (B.u - A.u) * (C.v - A.v) - (C.u - A.u) * (B.v - A.v);
        if (!(std::fabs(det) > 1e-12)) return;  // seen edge on: it hides nothing
        triangle t;
        t.a = a, t.b = b, t.c = c;
        t.plane[0] = ((B.w - A.w) * (C.v - A.v) - (C.w - A.w) * (B.v - A.v)) / det;
        t.plane[1] = ((B.u - A.u) * (C.w - A.w) - (C.u - A.u) * (B.w - A.w)) / det;
        t.plane[2] = A.w - t.plane[0] * A.u - t.plane[1] * A.v;
        t.lo[0] = std::min({A.u, B.u, C.u}), t.hi[0] = std::max({A.u, B.u, C.u});
        t.lo[1] = std::min({A.v, B.v, C.v}), t.hi[1] = std::max({A.v, B.v, C.v});
        t.w_max = std::max({A.w, B.w, C.w});
        const double sign = det > 0 ? 1 : -1;
        const vertex* corner[3] = {&A, &B, &C};
        for (int e = 0; e < 3; e++) {
            const vertex& P = *corner[e];
            const vertex& Q = *corner[(e + 1) % 3];
            const double du = Q.u - P.u, dv = Q.v - P.v;
            t.side[e][0] = -sign * dv;
            t.side[e][1] = sign * du;
            t.side[e][2] = sign * (dv * P.u - du * P.v) - std::hypot(du, dv) * 1e-6;
        }
        for (int k = 0; k < 2; k++) lo[k] = std::min(lo[k], t.lo[k]), hi[k] = std::max(hi[k], t.hi[k]);
        triangles_.push_back(t);
    };
    for (int r = 0; r + 1 < rows; r++)
        for (int c = 0; c + 1 < cols; c++) {
            const int v00 = r * cols + c, v01 = v00 + 1, v10 = v00 + cols, v11 = v10 + 1;
            add(v00, v01, v11);
            add(v00, v11, v10);
        }
    if (screen_) {
        nx_ = ny_ = 0;
        build_map();
        return;
    }
    // The buckets: about a triangle's size each (the mean of their boxes'
    // larger sides), at most 1024 a side.
    nx_ = ny_ = 0;
    start_.clear(), members_.clear(), boxes_.clear();
    if (triangles_.empty()) return;
    double mean_side = 0;
    for (const triangle& t : triangles_) mean_side += std::max(t.hi[0] - t.lo[0], t.hi[1] - t.lo[1]);
    mean_side /= static_cast<double>(triangles_.size());
    const double span = std::max({hi[0] - lo[0], hi[1] - lo[1], 1e-9});
    cell_ = std::clamp(mean_side, span / 1024, span);
    lo_[0] = lo[0], lo_[1] = lo[1];
    nx_ = std::min(static_cast<int>((hi[0] - lo[0]) / cell_) + 1, 1025);
    ny_ = std::min(static_cast<int>((hi[1] - lo[1]) / cell_) + 1, 1025);
    auto column = [&](double u) { return std::clamp(static_cast<int>((u - lo_[0]) / cell_), 0, nx_ - 1); };
    auto row = [&](double v) { return std::clamp(static_cast<int>((v - lo_[1]) / cell_), 0, ny_ - 1); };
    boxes_.reserve(triangles_.size());
    for (const triangle& t : triangles_)
        boxes_.push_back({{t.lo[0], t.lo[1]}, {t.hi[0], t.hi[1]}, t.w_max, column(t.lo[0]), row(t.lo[1])});
    std::vector<int> count(static_cast<size_t>(nx_) * ny_ + 1, 0);
    auto cells = [&](const triangle& t, auto each) {
        const int x0 = column(t.lo[0]), x1 = column(t.hi[0]), y0 = row(t.lo[1]), y1 = row(t.hi[1]);
        for (int cy = y0; cy <= y1; cy++)
            for (int cx = x0; cx <= x1; cx++) each(cy * nx_ + cx);
    };
    for (const triangle& t : triangles_) cells(t, [&](int c) { count[static_cast<size_t>(c) + 1]++; });
    for (size_t c = 1; c < count.size(); c++) count[c] += count[c - 1];
    start_ = count;
    members_.resize(static_cast<size_t>(count.back()));
    std::vector<int> fill(count.begin(), count.end() - 1);
    for (size_t i = 0; i < triangles_.size(); i++)
        cells(triangles_[i], [&](int c) { members_[static_cast<size_t>(fill[static_cast<size_t>(c)]++)] = static_cast<int>(i); });
}

// The bucket of a position counted in cells, kept to 0..n-1 before it
// becomes an int (a segment can reach far beyond the surface's picture).
static int bucket(double cells, int n) {
    if (!(cells > 0)) return 0;
    if (cells >= n - 1) return n - 1;
    return static_cast<int>(cells);
}

void hidden_surface::candidates(double u0, double v0, double u1, double v1, double w_min) {
    found_.clear();
    if (!nx_) return;
    const double ulo = std::min(u0, u1), uhi = std::max(u0, u1), vlo = std::min(v0, v1), vhi = std::max(v0, v1);
    if (uhi < lo_[0] || vhi < lo_[1] || ulo > lo_[0] + nx_ * cell_ || vlo > lo_[1] + ny_ * cell_) return;
    const int x0 = bucket((ulo - lo_[0]) / cell_, nx_), x1 = bucket((uhi - lo_[0]) / cell_, nx_);
    const int y0 = bucket((vlo - lo_[1]) / cell_, ny_), y1 = bucket((vhi - lo_[1]) / cell_, ny_);
    for (int cy = y0; cy <= y1; cy++)
        for (int cx = x0; cx <= x1; cx++) {
            const int c = cy * nx_ + cx;
            for (int k = start_[static_cast<size_t>(c)]; k < start_[static_cast<size_t>(c) + 1]; k++) {
                const int t = members_[static_cast<size_t>(k)];
                const box& b = boxes_[static_cast<size_t>(t)];
                // Each triangle once: in the first of the query's cells it
                // lies in.
                if (cx != std::max(x0, b.cx0) || cy != std::max(y0, b.cy0)) continue;
                if (b.w_max <= w_min) continue;  // farther than all of the segment
                if (b.hi[0] < ulo || b.lo[0] > uhi || b.hi[1] < vlo || b.lo[1] > vhi) continue;
                found_.push_back(t);
            }
        }
}

bool hidden_surface::hidden_by(const triangle& t, const vertex& p0, const vertex& p1, double& t0, double& t1) const {
    double lo = 0, hi = 1;
    // f(t) = f0 + (f1 - f0) t > 0: the interval where it holds.
    auto keep = [&](double f0, double f1) {
        const double d = f1 - f0;
        if (d == 0) {
            if (!(f0 > 0)) hi = -1;
            return;
        }
        const double root = -f0 / d;
        if (d > 0)
            lo = std::max(lo, root);
        else
            hi = std::min(hi, root);
    };
    // Behind the triangle's plane (its w there above the segment's) first:
    // most triangles near a segment are behind it.
    const double* P = t.plane;
    keep(P[0] * p0.u + P[1] * p0.v + P[2] - p0.w - eps_w_, P[0] * p1.u + P[1] * p1.v + P[2] - p1.w - eps_w_);
    for (int e = 0; e < 3 && lo < hi; e++) {
        const double* S = t.side[e];
        keep(S[0] * p0.u + S[1] * p0.v + S[2], S[0] * p1.u + S[1] * p1.v + S[2]);
    }
    if (!(lo < hi)) return false;
    t0 = lo, t1 = hi;
    return true;
}

static int device_coordinate(double v) {
    if (!(v > -16777215.0)) return -16777215;
    if (!(v < 16777215.0)) return 16777215;
    return static_cast<int>(v);
}

void hidden_surface::segment(const double a[3], const double b[3], int a_id, int b_id) {
    double pa[3], pb[3];
    if (!core_->view_point(a[0], a[1], a[2], pa) || !core_->view_point(b[0], b[1], b[2], pb)) {
        // Reaching the eye: drawn as the core draws it, clipped there.
        core_->move_abs_3(a[0], a[1], a[2]);
        core_->line_abs_3(b[0], b[1], b[2]);
        return;
    }
    const vertex p0{pa[0], pa[1], pa[2], true}, p1{pb[0], pb[1], pb[2], true};
    if (screen_) {
        map_segment(p0, p1);
        return;
    }
    candidates(p0.u, p0.v, p1.u, p1.v, std::min(p0.w, p1.w));
    std::vector<std::pair<double, double>>& gone = gone_;
    gone.clear();
    for (int k : found_) {
        const triangle& t = triangles_[static_cast<size_t>(k)];
        // Its own faces do not hide it.
        const bool has_a = a_id >= 0 && (t.a == a_id || t.b == a_id || t.c == a_id);
        const bool has_b = b_id >= 0 && (t.a == b_id || t.b == b_id || t.c == b_id);
        if (has_a && has_b) continue;
        double t0, t1;
        if (hidden_by(t, p0, p1, t0, t1)) gone.push_back({t0, t1});
    }
    std::sort(gone.begin(), gone.end());
    // Pieces shorter than a unit (between the hidden parts of two adjacent
    // triangles, where their sides meet) are not drawn: they would show as
    // dots on the surface.
    const double length = std::hypot(p1.u - p0.u, p1.v - p0.v);
    const double least = length > 0 ? std::min(1.0, 0.75 / length) : 0;
    auto draw = [&](double s, double e) {
        if (e - s <= 1e-9 || (!gone.empty() && e - s < least)) return;
        const double u0 = p0.u + (p1.u - p0.u) * s, v0 = p0.v + (p1.v - p0.v) * s;
        const double u1 = p0.u + (p1.u - p0.u) * e, v1 = p0.v + (p1.v - p0.v) * e;
        core_->line_at(device_coordinate(u0), device_coordinate(v0), device_coordinate(u1), device_coordinate(v1));
    };
    double at = 0;
    for (const auto& [s, e] : gone) {
        if (s > at) draw(at, s);
        at = std::max(at, e);
        if (at >= 1) break;
    }
    if (at < 1) draw(at, 1);
}

bool hidden_surface::visible(const double p[3]) const {
    double q[3];
    if (!core_->view_point(p[0], p[1], p[2], q)) return true;
    if (screen_) return !map_hides(q[0], q[1], q[2]);
    if (!nx_) return true;
    const double fx = (q[0] - lo_[0]) / cell_, fy = (q[1] - lo_[1]) / cell_;
    if (!(fx >= 0 && fy >= 0 && fx < nx_ && fy < ny_)) return true;
    const int cx = static_cast<int>(fx), cy = static_cast<int>(fy);
    const vertex point{q[0], q[1], q[2], true};
    const int c = cy * nx_ + cx;
    for (int k = start_[static_cast<size_t>(c)]; k < start_[static_cast<size_t>(c) + 1]; k++) {
        double t0, t1;
        if (hidden_by(triangles_[static_cast<size_t>(members_[static_cast<size_t>(k)])], point, point, t0, t1))
            return false;
    }
    return true;
}

// ---- the screen's depth map ---------------------------------------------------

void hidden_surface::build_map() {
    map_.clear();
    map_w_ = map_h_ = 0;
    if (triangles_.empty()) return;
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const triangle& t : triangles_)
        for (int k = 0; k < 2; k++) lo[k] = std::min(lo[k], t.lo[k]), hi[k] = std::max(hi[k], t.hi[k]);
    // (A screen is a few hundred dots a side: a picture zoomed far beyond
    // it is mapped in no more than 4096 cells a side.)
    map_lo_[0] = lo[0], map_lo_[1] = lo[1];
    map_scale_ = std::min(2.0, 4094 / std::max({hi[0] - lo[0], hi[1] - lo[1], 1e-9}));
    map_w_ = std::clamp(static_cast<int>((hi[0] - lo[0]) * map_scale_) + 2, 1, 4096);
    map_h_ = std::clamp(static_cast<int>((hi[1] - lo[1]) * map_scale_) + 2, 1, 4096);
    map_.assign(static_cast<size_t>(map_w_) * map_h_, -HUGE_VAL);
    const double half = 0.5 / map_scale_;  // from a cell's centre to its sides
    for (const triangle& t : triangles_) {
        const int x0 = std::clamp(static_cast<int>((t.lo[0] - map_lo_[0]) * map_scale_), 0, map_w_ - 1);
        const int x1 = std::clamp(static_cast<int>((t.hi[0] - map_lo_[0]) * map_scale_), 0, map_w_ - 1);
        const int y0 = std::clamp(static_cast<int>((t.lo[1] - map_lo_[1]) * map_scale_), 0, map_h_ - 1);
        const int y1 = std::clamp(static_cast<int>((t.hi[1] - map_lo_[1]) * map_scale_), 0, map_h_ - 1);
        // The most w changes from a cell's centre to a point in it; a
        // triangle counts in each cell it may touch (a thin one too).
        const double slack = (std::fabs(t.plane[0]) + std::fabs(t.plane[1])) * half;
        double reach[3];
        for (int e = 0; e < 3; e++) reach[e] = (std::fabs(t.side[e][0]) + std::fabs(t.side[e][1])) * half;
        for (int cy = y0; cy <= y1; cy++) {
            const double v = map_lo_[1] + (cy + 0.5) / map_scale_;
            for (int cx = x0; cx <= x1; cx++) {
                const double u = map_lo_[0] + (cx + 0.5) / map_scale_;
                bool touches = true;
                for (int e = 0; e < 3 && touches; e++)
                    touches = t.side[e][0] * u + t.side[e][1] * v + t.side[e][2] >= -reach[e];
                if (!touches) continue;
                double& cell = map_[static_cast<size_t>(cy) * map_w_ + cx];
                cell = std::max(cell, t.plane[0] * u + t.plane[1] * v + t.plane[2] - slack);
            }
        }
    }
}

bool hidden_surface::map_hides(double u, double v, double w) const {
    if (map_.empty()) return false;
    const double cx = (u - map_lo_[0]) * map_scale_, cy = (v - map_lo_[1]) * map_scale_;
    if (!(cx >= 0 && cy >= 0 && cx < map_w_ && cy < map_h_)) return false;
    return map_[static_cast<size_t>(static_cast<int>(cy)) * map_w_ + static_cast<int>(cx)] > w + eps_w_;
}

void hidden_surface::map_segment(const vertex& p0, const vertex& p1) {
    // Samples every half cell along the picture of the segment (where w,
    // as 1/depth, changes linearly); the runs in sight are drawn.
    const double length = std::hypot(p1.u - p0.u, p1.v - p0.v);
    const int steps = std::clamp(static_cast<int>(length * map_scale_ * 2) + 1, 1, 1 << 16);
    auto at = [&](int k, double out[3]) {
        const double t = static_cast<double>(k) / steps;
        out[0] = p0.u + (p1.u - p0.u) * t, out[1] = p0.v + (p1.v - p0.v) * t, out[2] = p0.w + (p1.w - p0.w) * t;
    };
    int run = -1;  // the first sample of the run in sight
    for (int k = 0; k <= steps + 1; k++) {
        double q[3] = {0, 0, 0};
        bool seen = false;
        if (k <= steps) {
            at(k, q);
            seen = !map_hides(q[0], q[1], q[2]);
        }
        if (seen && run < 0) run = k;
        if (!seen && run >= 0) {
            double a[3], b[3];
            at(run, a);
            at(k - 1, b);
            core_->line_at(device_coordinate(a[0]), device_coordinate(a[1]), device_coordinate(b[0]), device_coordinate(b[1]));
            run = -1;
        }
    }
}

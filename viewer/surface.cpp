#include "surface.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "side_by_side.h"
#include "table.h"

namespace {

// The scans of marks[start, end), the runs between single blank lines:
// how many and how long the first is; true when all are of one length.
bool scans_of(const uint8_t* marks, int64_t start, int64_t end, int64_t& scans, int64_t& length) {
    scans = 0, length = -1;
    int64_t run = 0;
    bool uniform = true;
    for (int64_t i = start; i < end; i++) {
        if (i > start && (marks[i] & MARK_BREAK)) {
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
    return uniform;
}

}  // namespace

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
    // The first data set's scans.
    int end = 1;
    while (end < n && !(marks[end] & MARK_SET)) end++;
    int64_t scans = 0, length = 0;
    if (scans_of(marks, 0, end, scans, length) && scans >= 2 && length >= 2) {
        g.rows = static_cast<int>(scans), g.cols = static_cast<int>(length);
    } else if (asked && *asked) {
        *why = "the data are no grid (scans of one length separated by blank lines)";
    }
    return g;
}

std::vector<grid_place> find_grids(const uint8_t* marks, int64_t n) {
    std::vector<grid_place> grids;
    if (!marks) return grids;
    int64_t start = 0;
    while (start < n) {
        // The data set from `start`: its scans, runs between single blank lines.
        int64_t end = start + 1;
        while (end < n && !(marks[end] & MARK_SET)) end++;
        int64_t scans = 0, length = 0;
        if (scans_of(marks, start, end, scans, length) && scans >= 2 && length >= 2 && scans <= INT_MAX / length)
            grids.push_back({start, static_cast<int>(scans), static_cast<int>(length)});
        start = end;
    }
    return grids;
}

// ---- hidden lines -------------------------------------------------------------

hidden_grid::face hidden_grid::corners(int64_t k) const {
    const int64_t q = k / 2, across = cols_ - 1;
    const int v00 = static_cast<int>(q / across * cols_ + q % across), v11 = v00 + cols_ + 1;
    if (k % 2 == 0) return {k, v00, v00 + 1, v11};
    return {k, v00, v11, v00 + cols_};
}

bool hidden_grid::plane_of(triangle& t) const {
    const vertex &A = vertices_[static_cast<size_t>(t.f.a)], &B = vertices_[static_cast<size_t>(t.f.b)],
                 &C = vertices_[static_cast<size_t>(t.f.c)];
    t.det = (B.u - A.u) * (C.v - A.v) - (C.u - A.u) * (B.v - A.v);
    if (!(std::fabs(t.det) > 1e-12)) return false;  // seen edge on: it hides nothing
    t.plane[0] = ((B.w - A.w) * (C.v - A.v) - (C.w - A.w) * (B.v - A.v)) / t.det;
    t.plane[1] = ((B.u - A.u) * (C.w - A.w) - (C.u - A.u) * (B.w - A.w)) / t.det;
    t.plane[2] = A.w - t.plane[0] * A.u - t.plane[1] * A.v;
    return true;
}

void hidden_grid::sides_of(triangle& t) const {
    const double sign = t.det > 0 ? 1 : -1;
    const vertex* corner[3] = {&vertices_[static_cast<size_t>(t.f.a)], &vertices_[static_cast<size_t>(t.f.b)],
                               &vertices_[static_cast<size_t>(t.f.c)]};
    for (int e = 0; e < 3; e++) {
        const vertex& P = *corner[e];
        const vertex& Q = *corner[(e + 1) % 3];
        const double du = Q.u - P.u, dv = Q.v - P.v;
        t.side[e][0] = -sign * dv;
        t.side[e][1] = sign * du;
        t.side[e][2] = sign * (dv * P.u - du * P.v) + std::hypot(du, dv) * EDGE_TOLERANCE;
    }
}

void hidden_grid::extent(const face& f, box& b) const {
    const vertex &A = vertices_[static_cast<size_t>(f.a)], &B = vertices_[static_cast<size_t>(f.b)],
                 &C = vertices_[static_cast<size_t>(f.c)];
    b.lo[0] = std::min({A.u, B.u, C.u}), b.hi[0] = std::max({A.u, B.u, C.u});
    b.lo[1] = std::min({A.v, B.v, C.v}), b.hi[1] = std::max({A.v, B.v, C.v});
    b.w_max = std::max({A.w, B.w, C.w});
}

void hidden_grid::box::take(const box& b) {
    for (int k = 0; k < 2; k++) lo[k] = std::min(lo[k], b.lo[k]), hi[k] = std::max(hi[k], b.hi[k]);
    w_max = std::max(w_max, b.w_max);
}

// How far the plane must be raised to come above w at a point where it is
// su + sv: by far more than the rounding of the sums, so that it stays in
// front whatever the rounding.  (Sums too large to hold ask for an
// infinite lift, and the box falls back to its w_max.)
static double raised(double w, double su, double sv) {
    const double r = w - su - sv + 1e-12 * (std::fabs(w) + std::fabs(su) + std::fabs(sv));
    return std::isnan(r) ? HUGE_VAL : r;
}

void hidden_grid::box::lift_over(const vertex& p) {
    lift = std::max(lift, raised(p.w, slope[0] * p.u, slope[1] * p.v));
}

void hidden_grid::box::lift_over(const box& b) {
    if (!(b.lift > -HUGE_VAL)) return;  // it holds nothing
    // What b holds lies under b's plane; the plane's height above this
    // one is greatest at a corner of b.
    for (double u : {b.lo[0], b.hi[0]})
        for (double v : {b.lo[1], b.hi[1]})
            lift = std::max(lift, raised(b.slope[0] * u + b.slope[1] * v + b.lift, slope[0] * u, slope[1] * v));
}

void hidden_grid::box::flat_plane() {
    if (std::isfinite(slope[0]) && std::isfinite(slope[1]) && std::isfinite(lift)) return;
    slope[0] = slope[1] = 0;
    lift = w_max;
}

void hidden_grid::bound_blocks(level& up, const level& below) const {
    // Each block's plane: its largest quarter's, raised over the others.
    for (int r = 0; r < up.rows; r++)
        for (int c = 0; c < up.cols; c++) {
            box& b = up.blocks[static_cast<size_t>(r) * static_cast<size_t>(up.cols) + static_cast<size_t>(c)];
            const box* largest = nullptr;
            double area = -1;
            for (int i = 2 * r; i < std::min(below.rows, 2 * r + 2); i++)
                for (int j = 2 * c; j < std::min(below.cols, 2 * c + 2); j++) {
                    const box& q = below.blocks[static_cast<size_t>(i) * static_cast<size_t>(below.cols) +
                                                static_cast<size_t>(j)];
                    const double a = (q.hi[0] - q.lo[0]) * (q.hi[1] - q.lo[1]);
                    if (q.lift > -HUGE_VAL && a > area) largest = &q, area = a;
                }
            if (!largest) continue;
            b.slope[0] = largest->slope[0], b.slope[1] = largest->slope[1];
            for (int i = 2 * r; i < std::min(below.rows, 2 * r + 2); i++)
                for (int j = 2 * c; j < std::min(below.cols, 2 * c + 2); j++)
                    b.lift_over(below.blocks[static_cast<size_t>(i) * static_cast<size_t>(below.cols) +
                                             static_cast<size_t>(j)]);
            b.flat_plane();
        }
}

void hidden_grid::build(graphics_core& core, const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                           const std::vector<uint8_t>& usable, int rows, int cols, bool screen) {
    core_ = &core;
    screen_ = screen;
    rows_ = rows, cols_ = cols;
    const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    vertices_.assign(n, vertex{0, 0, 0});
    std::vector<uint8_t> ok(n, 0);
    double w_lo = HUGE_VAL, w_hi = -HUGE_VAL;
    for (size_t i = 0; i < n; i++) {
        double p[3];
        if (usable[i] && core_->view_point(x[i], y[i], z[i], p)) {
            vertices_[i] = {p[0], p[1], p[2]};
            ok[i] = 1;
            w_lo = std::min(w_lo, p[2]), w_hi = std::max(w_hi, p[2]);
        }
    }
    eps_w_ = w_hi > w_lo ? (w_hi - w_lo) * 1e-7 : 1e-12;
    this->w_lo = w_lo, this->w_hi = w_hi;
    // The triangles that hide anything: those whose corners are all in
    // sight, and that are not seen edge on (as plane_of finds them).
    const size_t quads = rows > 1 && cols > 1 ? static_cast<size_t>(rows - 1) * static_cast<size_t>(cols - 1) : 0;
    quads_.assign(quads, 0);
    for (int r = 0; r + 1 < rows; r++)
        for (int c = 0; c + 1 < cols; c++) {
            const size_t q = static_cast<size_t>(r) * static_cast<size_t>(cols - 1) + static_cast<size_t>(c);
            const int v00 = r * cols + c, v11 = v00 + cols + 1;
            const int corner[2][3] = {{v00, v00 + 1, v11}, {v00, v11, v00 + cols}};
            for (int half = 0; half < 2; half++) {
                const int* k = corner[half];
                if (!ok[static_cast<size_t>(k[0])] || !ok[static_cast<size_t>(k[1])] || !ok[static_cast<size_t>(k[2])])
                    continue;
                const vertex &A = vertices_[static_cast<size_t>(k[0])], &B = vertices_[static_cast<size_t>(k[1])],
                             &C = vertices_[static_cast<size_t>(k[2])];
                const double det = (B.u - A.u) * (C.v - A.v) - (C.u - A.u) * (B.v - A.v);
                if (std::fabs(det) > 1e-12) quads_[q] |= static_cast<uint8_t>(1 << half);
            }
        }
    levels_.clear(), pieces_.clear(), tree_.clear();
    long_ = 0, widen_ = EDGE_TOLERANCE;
    if (screen_) {
        worked_.clear();
        build_map();
        return;
    }
    // Room for the triangles of a few rows or columns of the grid: a
    // mesh's rows meet the triangles beside them twice, a row apart, and
    // its columns a column apart.
    worked_bits_ = 10;
    while (worked_bits_ < 16 && (size_t{1} << worked_bits_) < 16 * static_cast<size_t>(std::max(rows, cols)))
        worked_bits_++;
    worked_.assign(size_t{1} << worked_bits_, worked{});
    build_blocks();
}

void hidden_grid::quad_extent(size_t q, box& b) const {
    b = box{};
    for (int half = 0; half < 2; half++) {
        if (!(quads_[q] & (1 << half))) continue;
        box e;
        extent(corners(static_cast<int64_t>(2 * q + half)), e);
        b.take(e);
    }
}

void hidden_grid::build_blocks() {
    const size_t quads = quads_.size();
    if (!quads) return;
    const size_t across = static_cast<size_t>(cols_ - 1);
    // The size of most quadrilaterals: the median of their boxes' larger
    // sides.
    std::vector<float> sizes;
    sizes.reserve(quads);
    for (size_t q = 0; q < quads; q++) {
        if (!(quads_[q] & 3)) continue;
        box b;
        quad_extent(q, b);
        sizes.push_back(static_cast<float>(std::max(b.hi[0] - b.lo[0], b.hi[1] - b.lo[1])));
    }
    if (sizes.empty()) return;
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<long>(sizes.size() / 2), sizes.end());
    const double typical = sizes[sizes.size() / 2];
    sizes = std::vector<float>();
    long_ = 4 * typical;
    widen_ = std::clamp(2e-4 * typical, 1e-7, EDGE_TOLERANCE);
    // The blocks, from the quadrilaterals up.  Those more than eight times
    // the size of most, with a triangle that slants across its box (the box
    // over thirty times as large as the triangle), are kept apart, in
    // pieces (below).  (Large ones that stand upright, as the walls at the
    // poles of tan(x) seen from the front, or an outlier's spike, are
    // searched better with their neighbours in the grid, whose boxes they
    // widen only a little.)
    std::vector<int64_t> large;
    level first;
    first.rows = static_cast<int>((quads / across + 1) / 2), first.cols = static_cast<int>((across + 1) / 2);
    first.blocks.assign(static_cast<size_t>(first.rows) * static_cast<size_t>(first.cols), box{});
    for (size_t q = 0; q < quads; q++) {
        if (!(quads_[q] & 3)) continue;
        box b;
        quad_extent(q, b);
        bool slanting = false;
        if (typical > 0 && std::max(b.hi[0] - b.lo[0], b.hi[1] - b.lo[1]) > 8 * typical)
            for (int half = 0; half < 2; half++) {
                if (!(quads_[q] & (1 << half))) continue;
                triangle t;
                t.f = corners(static_cast<int64_t>(2 * q + half));
                box e;
                extent(t.f, e);
                plane_of(t);
                slanting = slanting || (e.hi[0] - e.lo[0]) * (e.hi[1] - e.lo[1]) > 16 * std::fabs(t.det);
            }
        if (slanting) {
            quads_[q] |= LARGE;
            for (int half = 0; half < 2; half++)
                if (quads_[q] & (1 << half)) large.push_back(static_cast<int64_t>(2 * q + half));
            continue;
        }
        const size_t r = q / across, c = q % across;
        first.blocks[r / 2 * static_cast<size_t>(first.cols) + c / 2].take(b);
    }
    // Each block's plane: that of its largest triangle, raised over the
    // corners of the others.
    std::vector<int64_t> held;
    for (size_t br = 0; br < static_cast<size_t>(first.rows); br++)
        for (size_t bc = 0; bc < static_cast<size_t>(first.cols); bc++) {
            box& b = first.blocks[br * static_cast<size_t>(first.cols) + bc];
            held.clear();
            for (size_t r = 2 * br; r < std::min(quads / across, 2 * br + 2); r++)
                for (size_t c = 2 * bc; c < std::min(across, 2 * bc + 2); c++) {
                    const size_t q = r * across + c;
                    if (quads_[q] & LARGE) continue;
                    for (int half = 0; half < 2; half++)
                        if (quads_[q] & (1 << half)) held.push_back(static_cast<int64_t>(2 * q + half));
                }
            double area = -1;
            for (int64_t k : held) {
                triangle t;
                t.f = corners(k);
                if (plane_of(t) && std::fabs(t.det) > area && std::isfinite(t.plane[0]) && std::isfinite(t.plane[1]))
                    area = std::fabs(t.det), b.slope[0] = t.plane[0], b.slope[1] = t.plane[1];
            }
            for (int64_t k : held) {
                const face f = corners(k);
                for (int corner : {f.a, f.b, f.c}) b.lift_over(vertices_[static_cast<size_t>(corner)]);
            }
            if (!held.empty()) b.flat_plane();
        }
    levels_.push_back(std::move(first));
    while (levels_.back().rows > 1 || levels_.back().cols > 1) {
        const level& below = levels_.back();
        level up;
        up.rows = (below.rows + 1) / 2, up.cols = (below.cols + 1) / 2;
        up.blocks.assign(static_cast<size_t>(up.rows) * static_cast<size_t>(up.cols), box{});
        for (int r = 0; r < below.rows; r++)
            for (int c = 0; c < below.cols; c++)
                up.blocks[static_cast<size_t>(r / 2) * static_cast<size_t>(up.cols) + static_cast<size_t>(c / 2)].take(
                    below.blocks[static_cast<size_t>(r) * static_cast<size_t>(below.cols) + static_cast<size_t>(c)]);
        bound_blocks(up, below);
        levels_.push_back(std::move(up));
    }
    build_pieces(large, typical);
}

void hidden_grid::build_pieces(const std::vector<int64_t>& large, double typical) {
    if (large.empty()) return;
    // A long thin triangle seen slanting has a box far larger than itself:
    // it is cut across its box's longer side into pieces, about as many as
    // its box is larger than it (and none much shorter than most
    // quadrilaterals), so that each piece's box hugs its part of it.  In
    // all, no more pieces than triangles.
    size_t live = 0;
    for (uint8_t q : quads_) live += (q & 1) + ((q >> 1) & 1);
    std::vector<double> wanted(large.size());
    double total = 0;
    for (size_t i = 0; i < large.size(); i++) {
        triangle t;
        t.f = corners(large[i]);
        plane_of(t);
        box b;
        extent(t.f, b);
        const double across = b.hi[0] - b.lo[0], up = b.hi[1] - b.lo[1];
        const double ratio = across * up / (2 * std::fabs(t.det));
        wanted[i] = std::clamp(std::min(ratio, std::max(across, up) / typical), 1.0, 65536.0);
        total += wanted[i];
    }
    const double budget = static_cast<double>(live) + 1024;
    const double scale = total > budget ? budget / total : 1;
    pieces_.reserve(static_cast<size_t>(std::min(total, budget)) + large.size());
    for (size_t i = 0; i < large.size(); i++) {
        const face f = corners(large[i]);
        box whole;
        extent(f, whole);
        // Its pieces' plane: its own.
        triangle t;
        t.f = f;
        if (plane_of(t)) whole.slope[0] = t.plane[0], whole.slope[1] = t.plane[1];
        for (int corner : {f.a, f.b, f.c}) whole.lift_over(vertices_[static_cast<size_t>(corner)]);
        whole.flat_plane();
        const int n = std::max(1, static_cast<int>(wanted[i] * scale));
        if (n == 1) {
            pieces_.push_back({whole, large[i]});
            continue;
        }
        const vertex* corner[3] = {&vertices_[static_cast<size_t>(f.a)], &vertices_[static_cast<size_t>(f.b)],
                                   &vertices_[static_cast<size_t>(f.c)]};
        const int along = whole.hi[0] - whole.lo[0] >= whole.hi[1] - whole.lo[1] ? 0 : 1, other = 1 - along;
        auto at = [](const vertex& p, int k) { return k ? p.v : p.u; };
        for (int k = 0; k < n; k++) {
            const double from_ = whole.lo[along], length = whole.hi[along] - whole.lo[along];
            const double s0 = k == 0 ? from_ : from_ + length * k / n;
            const double s1 = k == n - 1 ? whole.hi[along] : from_ + length * (k + 1) / n;
            // The triangle between s0 and s1: its sides' parts there.
            double lo = HUGE_VAL, hi = -HUGE_VAL;
            for (int e = 0; e < 3; e++) {
                const vertex &P = *corner[e], &Q = *corner[(e + 1) % 3];
                const double a0 = at(P, along), a1 = at(Q, along), b0 = at(P, other), b1 = at(Q, other);
                const double from = std::max(std::min(a0, a1), s0), to = std::min(std::max(a0, a1), s1);
                if (from > to) continue;
                if (a0 == a1) {
                    lo = std::min({lo, b0, b1}), hi = std::max({hi, b0, b1});
                    continue;
                }
                for (double s : {from, to}) {
                    const double b = b0 + (b1 - b0) * std::clamp((s - a0) / (a1 - a0), 0.0, 1.0);
                    lo = std::min(lo, b), hi = std::max(hi, b);
                }
            }
            if (lo > hi) continue;
            // Widened by far more than the rounding above, and kept within
            // the triangle's own box.
            const double pad = 2 * EDGE_TOLERANCE + 1e-12 * (std::fabs(lo) + std::fabs(hi) + std::fabs(s0) + std::fabs(s1));
            box b;
            b.lo[along] = std::max(s0 - pad, whole.lo[along]), b.hi[along] = std::min(s1 + pad, whole.hi[along]);
            b.lo[other] = std::max(lo - pad, whole.lo[other]), b.hi[other] = std::min(hi + pad, whole.hi[other]);
            b.w_max = whole.w_max;
            b.slope[0] = whole.slope[0], b.slope[1] = whole.slope[1], b.lift = whole.lift;
            pieces_.push_back({b, large[i]});
        }
    }
    // The tree: each node's pieces split into two halves across the way
    // their middles spread most (a wall's tall pieces stand side by side,
    // and are split sideways whatever the shape of their box), down to
    // four or fewer.
    struct job {
        size_t node, first, count;
    };
    std::vector<job> jobs = {{0, 0, pieces_.size()}};
    tree_.reserve(pieces_.size() / 2 + 1);
    tree_.push_back({});
    while (!jobs.empty()) {
        const job j = jobs.back();
        jobs.pop_back();
        box b;
        double mid_lo[2] = {HUGE_VAL, HUGE_VAL}, mid_hi[2] = {-HUGE_VAL, -HUGE_VAL};
        for (size_t i = j.first; i < j.first + j.count; i++) {
            const box& p = pieces_[i].b;
            b.take(p);
            for (int k = 0; k < 2; k++)
                mid_lo[k] = std::min(mid_lo[k], p.lo[k] + p.hi[k]), mid_hi[k] = std::max(mid_hi[k], p.lo[k] + p.hi[k]);
        }
        // The node's plane: its largest piece's, raised over the others.
        double area = -1;
        for (size_t i = j.first; i < j.first + j.count; i++) {
            const box& p = pieces_[i].b;
            const double a = (p.hi[0] - p.lo[0]) * (p.hi[1] - p.lo[1]);
            if (a > area) area = a, b.slope[0] = p.slope[0], b.slope[1] = p.slope[1];
        }
        for (size_t i = j.first; i < j.first + j.count; i++) b.lift_over(pieces_[i].b);
        b.flat_plane();
        tree_[j.node].b = b;
        if (j.count <= 4) {
            tree_[j.node].first = static_cast<int64_t>(j.first), tree_[j.node].count = static_cast<int>(j.count);
            continue;
        }
        const int k = mid_hi[0] - mid_lo[0] >= mid_hi[1] - mid_lo[1] ? 0 : 1;
        const auto begin = pieces_.begin() + static_cast<long>(j.first);
        const size_t half = j.count / 2;
        std::nth_element(begin, begin + static_cast<long>(half), begin + static_cast<long>(j.count),
                         [k](const piece& p, const piece& q) { return p.b.lo[k] + p.b.hi[k] < q.b.lo[k] + q.b.hi[k]; });
        const size_t left = tree_.size();
        tree_.push_back({});
        tree_.push_back({});
        tree_[j.node].first = static_cast<int64_t>(left), tree_[j.node].count = 0;
        jobs.push_back({left, j.first, half});
        jobs.push_back({left + 1, j.first + half, j.count - half});
    }
}

hidden_grid::query hidden_grid::query_for(const vertex& p0, const vertex& p1) const {
    query q;
    q.p0 = p0, q.p1 = p1;
    // (Widened by how far most triangles reach beyond their sides: one
    // that far away still hides.)
    q.lo[0] = std::min(p0.u, p1.u) - widen_, q.hi[0] = std::max(p0.u, p1.u) + widen_;
    q.lo[1] = std::min(p0.v, p1.v) - widen_, q.hi[1] = std::max(p0.v, p1.v) + widen_;
    q.w_min = std::min(p0.w, p1.w);
    q.from[0] = p0.u, q.from[1] = p0.v;
    for (int k = 0; k < 2; k++) {
        const double d = k ? p1.v - p0.v : p1.u - p0.u;
        q.inverse[k] = std::fabs(d) > 1e-300 ? 1 / d : 0;
    }
    // A segment no longer than a few of the surface's quadrilaterals is
    // tested by its box alone: the line test would seldom leave out more.
    q.long_one = std::max(q.hi[0] - q.lo[0], q.hi[1] - q.lo[1]) > long_;
    return q;
}

// (std::min and std::max of a list compile to a loop here.)
static inline double min3(double a, double b, double c) { return std::min(a, std::min(b, c)); }
static inline double max3(double a, double b, double c) { return std::max(a, std::max(b, c)); }
static inline double min4(double a, double b, double c, double d) { return std::min(std::min(a, b), std::min(c, d)); }
static inline double max4(double a, double b, double c, double d) { return std::max(std::max(a, b), std::max(c, d)); }

template <class F>
bool hidden_grid::search(const query& q, F each) const {
    // Whether the segment (or point) may meet what a box holds: their boxes
    // meet, the box comes nearer than all of the segment, and the segment
    // itself, not only its box, crosses the box (a long slanting segment's
    // box holds much of the page).
    // The segment at t in front of the box's plane (by far more than the
    // rounding: then what the box holds is behind it there by more than
    // the rounding of any test of it).
    auto in_front = [&q](const box& b, double t) {
        const double u = q.p0.u + (q.p1.u - q.p0.u) * t, v = q.p0.v + (q.p1.v - q.p0.v) * t;
        const double w = q.p0.w + (q.p1.w - q.p0.w) * t;
        const double su = b.slope[0] * u, sv = b.slope[1] * v;
        return w - (su + sv + b.lift) > 1e-9 * (std::fabs(w) + std::fabs(su) + std::fabs(sv) + std::fabs(b.lift));
    };
    auto meets = [&](const box& b) {
        if (b.hi[0] < q.lo[0] || b.lo[0] > q.hi[0] || b.hi[1] < q.lo[1] || b.lo[1] > q.hi[1] || b.w_max <= q.w_min)
            return false;
        double t0 = 0, t1 = 1;
        if (q.long_one) {
            // (What a triangle hides reaches beyond it: the box is widened
            // by twice that, far more than the rounding here.)
            for (int k = 0; k < 2; k++) {
                if (q.inverse[k] == 0) continue;  // along the box's side: within it, as tested above
                double ta = (b.lo[k] - 2 * widen_ - q.from[k]) * q.inverse[k],
                       tb = (b.hi[k] + 2 * widen_ - q.from[k]) * q.inverse[k];
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta), t1 = std::min(t1, tb);
            }
            if (!(t0 <= t1)) return false;
        }
        return !(in_front(b, t0) && in_front(b, t1));
    };
    // A triangle whose box meets the segment's and that comes nearer than
    // all of it goes to `each`; true from it ends the search.
    auto visit = [&](const face& f, const vertex& A, const vertex& B, const vertex& C) {
        if (max3(A.u, B.u, C.u) < q.lo[0] || min3(A.u, B.u, C.u) > q.hi[0] ||
            max3(A.v, B.v, C.v) < q.lo[1] || min3(A.v, B.v, C.v) > q.hi[1] ||
            max3(A.w, B.w, C.w) <= q.w_min)
            return false;
        return each(f);
    };
    // A block of 2 by 2 quadrilaterals: each tested by its box, then its
    // triangles.
    const int across = cols_ - 1, down = rows_ - 1;
    auto block = [&](int br, int bc) {
        const int r1 = std::min(down, 2 * br + 2), c1 = std::min(across, 2 * bc + 2);
        for (int r = 2 * br; r < r1; r++)
            for (int c = 2 * bc; c < c1; c++) {
                const int64_t quad = static_cast<int64_t>(r) * across + c;
                const uint8_t flags = quads_[static_cast<size_t>(quad)];
                if (!(flags & 3) || (flags & LARGE)) continue;
                const int a = r * cols_ + c, b = a + 1, d = a + cols_, e = d + 1;
                const vertex &A = vertices_[static_cast<size_t>(a)], &B = vertices_[static_cast<size_t>(b)],
                             &D = vertices_[static_cast<size_t>(d)], &E = vertices_[static_cast<size_t>(e)];
                if ((flags & 3) == 3 &&
                    (max4(A.u, B.u, D.u, E.u) < q.lo[0] || min4(A.u, B.u, D.u, E.u) > q.hi[0] ||
                     max4(A.v, B.v, D.v, E.v) < q.lo[1] || min4(A.v, B.v, D.v, E.v) > q.hi[1] ||
                     max4(A.w, B.w, D.w, E.w) <= q.w_min))
                    continue;
                if ((flags & 1) && visit(face{2 * quad, a, b, e}, A, B, E)) return true;
                if ((flags & 2) && visit(face{2 * quad + 1, a, e, d}, A, E, D)) return true;
            }
        return false;
    };
    if (!levels_.empty() && meets(levels_.back().blocks[0])) {
        if (levels_.size() == 1) {
            if (block(0, 0)) return true;
        } else {
            // Down from the top: a block's quarters are tested before they
            // are gone into, the nearest gone into first.
            struct at {
                int level, r, c;
            };
            at stack[4 * 40];
            int top = 0;
            stack[top++] = {static_cast<int>(levels_.size()) - 1, 0, 0};
            while (top) {
                const at a = stack[--top];
                const level& below = levels_[static_cast<size_t>(a.level) - 1];
                const int r1 = std::min(below.rows, 2 * a.r + 2), c1 = std::min(below.cols, 2 * a.c + 2);
                struct quarter {
                    double w_max;
                    int r, c;
                } met[4];
                int n = 0;
                for (int r = 2 * a.r; r < r1; r++) {
                    const box* row = below.blocks.data() + static_cast<size_t>(r) * static_cast<size_t>(below.cols);
                    for (int c = 2 * a.c; c < c1; c++) {
                        if (!meets(row[c])) continue;
                        int i = n++;
                        for (; i > 0 && met[i - 1].w_max > row[c].w_max; i--) met[i] = met[i - 1];
                        met[i] = {row[c].w_max, r, c};
                    }
                }
                if (a.level == 1) {
                    for (int i = n - 1; i >= 0; i--)
                        if (block(met[i].r, met[i].c)) return true;
                } else {
                    for (int i = 0; i < n; i++) stack[top++] = {a.level - 1, met[i].r, met[i].c};
                }
            }
        }
    }
    if (!tree_.empty()) {
        size_t stack[128];
        int top = 0;
        if (meets(tree_[0].b)) stack[top++] = 0;
        while (top) {
            const tree_node& node = tree_[stack[--top]];
            if (node.count == 0) {
                // The children that meet it, the nearer gone into first.
                const size_t first = static_cast<size_t>(node.first);
                const tree_node &left = tree_[first], &right = tree_[first + 1];
                const bool l = meets(left.b), r = meets(right.b);
                if (l && r && left.b.w_max >= right.b.w_max) {
                    stack[top++] = first + 1;
                    stack[top++] = first;
                } else {
                    if (l) stack[top++] = first;
                    if (r) stack[top++] = first + 1;
                }
                continue;
            }
            for (int64_t i = node.first; i < node.first + node.count; i++) {
                const piece& p = pieces_[static_cast<size_t>(i)];
                if (!meets(p.b)) continue;
                const face f = corners(p.triangle);
                if (visit(f, vertices_[static_cast<size_t>(f.a)], vertices_[static_cast<size_t>(f.b)],
                          vertices_[static_cast<size_t>(f.c)]))
                    return true;
            }
        }
    }
    return false;
}

hidden_grid::triangle_cache hidden_grid::cache_for_thread() const { return triangle_cache(worked_.size()); }

hidden_grid::worked& hidden_grid::work_out(const face& f, triangle_cache& cache) const {
    // Neighbouring segments meet the same triangles (each is tried by some
    // twenty segments of a mesh, mostly soon one after another): the
    // planes of the last few thousand, and the lengths of their sides, are
    // kept.
    worked& k = cache[static_cast<size_t>((static_cast<uint64_t>(f.id) * 0x9E3779B97F4A7C15u) >> (64 - worked_bits_))];
    if (k.id != f.id) {
        k.id = f.id;
        triangle t;
        t.f = f;
        plane_of(t);
        k.det = t.det;
        for (int i = 0; i < 3; i++) k.plane[i] = t.plane[i];
        k.length[0] = -1;  // worked out when asked for
    }
    return k;
}

// How far beyond a side of this length a triangle hides: `edge`, but no
// more than a ten-thousandth of the side (a speck's triangles, far smaller
// than a dot, would otherwise hide their neighbours' whole edges).
static inline double reach_beyond(double edge, double side) { return edge > 0 ? std::min(edge, 1e-4 * side) : edge; }

bool hidden_grid::hidden_by(const face& f, const vertex& p0, const vertex& p1, double& t0, double& t1, double edge,
                            triangle_cache& cache) const {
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
    worked& k = work_out(f, cache);
    if (k.flat()) return false;
    const double* P = k.plane;
    keep(P[0] * p0.u + P[1] * p0.v + P[2] - p0.w - eps_w_, P[0] * p1.u + P[1] * p1.v + P[2] - p1.w - eps_w_);
    if (!(lo < hi)) return false;
    // Then inside its sides (as sides_of works them out, with the lengths
    // kept).
    const vertex* corner[3] = {&vertices_[static_cast<size_t>(f.a)], &vertices_[static_cast<size_t>(f.b)],
                               &vertices_[static_cast<size_t>(f.c)]};
    if (k.length[0] < 0)
        for (int e = 0; e < 3; e++) {
            const vertex& P = *corner[e];
            const vertex& Q = *corner[(e + 1) % 3];
            k.length[e] = std::hypot(Q.u - P.u, Q.v - P.v);
        }
    const double sign = k.det > 0 ? 1 : -1;
    for (int e = 0; e < 3 && lo < hi; e++) {
        const vertex& P = *corner[e];
        const vertex& Q = *corner[(e + 1) % 3];
        const double du = Q.u - P.u, dv = Q.v - P.v;
        const double S0 = -sign * dv, S1 = sign * du, S2 = sign * (dv * P.u - du * P.v) + k.length[e] * reach_beyond(edge, k.length[e]);
        keep(S0 * p0.u + S1 * p0.v + S2, S0 * p1.u + S1 * p1.v + S2);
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

void hidden_grid::gather(const vertex& p0, const vertex& p1, int a_id, int b_id,
                         std::vector<std::pair<double, double>>& gone, double& reach, triangle_cache* cache) const {
    triangle_cache& worked = cache ? *cache : worked_;
    // Once the segment is hidden from its start to its end nothing more is
    // to be learnt (the search goes to the nearest triangles first, so a
    // segment behind the surface is mostly settled by the first few).
    if (reach >= 1) return;
    search(query_for(p0, p1), [&](const face& f) {
        // Its own faces do not hide it.
        const bool has_a = a_id >= 0 && (f.a == a_id || f.b == a_id || f.c == a_id);
        const bool has_b = b_id >= 0 && (f.a == b_id || f.b == b_id || f.c == b_id);
        if (has_a && has_b) return false;
        // A face met at one of its ends (a neighbour in its own mesh) hides
        // only what lies inside it by more than a millionth of a unit: what
        // it reaches beyond its sides would take slivers off the end.
        double t0, t1;
        if (!hidden_by(f, p0, p1, t0, t1, has_a || has_b ? -1e-6 : EDGE_TOLERANCE, worked)) return false;
        gone.push_back({t0, t1});
        if (t0 > reach || t1 <= reach || gone.size() > 64) return false;
        reach = t1;
        for (bool grew = true; grew && reach < 1;) {
            grew = false;
            for (const auto& [s, e] : gone)
                if (s <= reach && e > reach) reach = e, grew = true;
        }
        return reach >= 1;
    });
}

bool hidden_grid::hides(const vertex& point) const {
    return search(query_for(point, point), [&](const face& f) {
        double t0, t1;
        return hidden_by(f, point, point, t0, t1, EDGE_TOLERANCE, worked_);
    });
}

// ---- the surfaces together ------------------------------------------------------

void hidden_surface::clear() {
    grids_.clear();
    core_ = nullptr;
    world_ = false;
}

void hidden_surface::build(graphics_core& core, const std::vector<double>& x, const std::vector<double>& y,
                           const std::vector<double>& z, const std::vector<uint8_t>& usable, int rows, int cols,
                           bool screen) {
    clear();
    add(core, x, y, z, usable, rows, cols, screen);
}

void hidden_surface::add(graphics_core& core, const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<double>& z, const std::vector<uint8_t>& usable, int rows, int cols,
                         bool screen) {
    core_ = &core;
    screen_ = screen;
    // A device that draws the scene from any view hides by the faces
    // itself: it is given them, and the lines whole.
    world_ = core.dev->cls->world_face != nullptr;
    if (world_) {
        for (int r = 0; r + 1 < rows; r++)
            for (int c = 0; c + 1 < cols; c++) {
                const size_t v00 = static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c);
                const size_t k[4] = {v00, v00 + 1, v00 + static_cast<size_t>(cols) + 1, v00 + static_cast<size_t>(cols)};
                if (!usable[k[0]] || !usable[k[1]] || !usable[k[2]] || !usable[k[3]]) continue;
                double corners[4][3];
                for (int i = 0; i < 4; i++) corners[i][0] = x[k[i]], corners[i][1] = y[k[i]], corners[i][2] = z[k[i]];
                core.dev->cls->world_face(*core.dev, corners, 4, nullptr);
            }
        return;
    }
    grids_.emplace_back();
    grids_.back().build(core, x, y, z, usable, rows, cols, screen);
    // What is behind is told apart by one measure over all the surfaces:
    // a ten-millionth of the depth they span together.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const hidden_grid& g : grids_) lo = std::min(lo, g.w_lo), hi = std::max(hi, g.w_hi);
    for (hidden_grid& g : grids_) g.set_depth_tolerance(hi > lo ? (hi - lo) * 1e-7 : 1e-12);
}

void hidden_surface::follow(const hiding_progress& p, double segments) {
    progress_ = p;
    expected_ = std::max(segments, 1.0), done_ = 0, next_report_ = 0;
    stopped_ = false;
    if (progress_.report && !progress_.report(progress_.context, 0)) stopped_ = true;
}

void hidden_surface::finish() {
    if (progress_.report) progress_.report(progress_.context, 1);
    progress_ = hiding_progress{};
}

bool hidden_surface::report_segment() {
    // (The report is asked every 1024 segments: a few microseconds' work
    // at the least.)
    if (progress_.report && ++done_ >= next_report_) {
        next_report_ = done_ + 1024;
        if (!progress_.report(progress_.context, std::min(done_ / expected_, 0.99))) {
            stopped_ = true;
            return false;
        }
    }
    return true;
}

template <typename Piece>
void hidden_surface::pieces(const vertex& p0, const vertex& p1, int a_id, int b_id, int grid,
                            std::vector<std::pair<double, double>>& gone,
                            std::vector<hidden_grid::triangle_cache>* caches, Piece piece) const {
    gone.clear();
    // How far from its start the segment is hidden without a break, over
    // all the surfaces.
    double reach = 0;
    for (size_t g = 0; g < grids_.size() && reach < 1; g++) {
        const bool own = static_cast<int>(g) == grid;
        grids_[g].gather(p0, p1, own ? a_id : -1, own ? b_id : -1, gone, reach, caches ? &(*caches)[g] : nullptr);
    }
    const double length = std::hypot(p1.u - p0.u, p1.v - p0.v);
    // A hidden part far shorter than a dot (where a line only grazes a
    // triangle, within its EDGE_TOLERANCE) leaves the line whole.
    gone.erase(std::remove_if(gone.begin(), gone.end(),
                              [&](const std::pair<double, double>& g) {
                                  return g.second - g.first < 1e-3 && (g.second - g.first) * length < 10 * EDGE_TOLERANCE;
                              }),
               gone.end());
    std::sort(gone.begin(), gone.end());
    // Pieces shorter than a unit (between the hidden parts of two adjacent
    // triangles, where their sides meet) are not drawn: they would show as
    // dots on the surface.
    const double least = length > 0 ? std::min(1.0, 0.75 / length) : 0;
    auto draw = [&](double s, double e) {
        if (e - s <= 1e-9 || (!gone.empty() && e - s < least)) return;
        const double u0 = p0.u + (p1.u - p0.u) * s, v0 = p0.v + (p1.v - p0.v) * s;
        const double u1 = p0.u + (p1.u - p0.u) * e, v1 = p0.v + (p1.v - p0.v) * e;
        piece(device_coordinate(u0), device_coordinate(v0), device_coordinate(u1), device_coordinate(v1));
    };
    double at = 0;
    for (const auto& [s, e] : gone) {
        if (s > at) draw(at, s);
        at = std::max(at, e);
        if (at >= 1) break;
    }
    if (at < 1) draw(at, 1);
}

void hidden_surface::segment(const double a[3], const double b[3], int a_id, int b_id, int grid) {
    if (stopped_ || !core_) return;
    if (!report_segment()) return;
    double pa[3], pb[3];
    if (world_ || !core_->view_point(a[0], a[1], a[2], pa) || !core_->view_point(b[0], b[1], b[2], pb)) {
        // Reaching the eye: drawn as the core draws it, clipped there.
        core_->move_abs_3(a[0], a[1], a[2]);
        core_->line_abs_3(b[0], b[1], b[2]);
        return;
    }
    const vertex p0{pa[0], pa[1], pa[2]}, p1{pb[0], pb[1], pb[2]};
    if (screen_) {
        map_segment(p0, p1);
        return;
    }
    pieces(p0, p1, a_id, b_id, grid, gone_, nullptr,
           [&](int x0, int y0, int x1, int y1) { core_->line_at(x0, y0, x1, y1); });
}

void hidden_surface::segments(const std::vector<mesh_edge>& edges) {
    // (A screen's map, a device that hides by itself, or few segments: one
    // by one.)
    constexpr size_t CHUNK = 8192;
    if (one_by_one() || edges.size() < 2 * CHUNK) {
        for (const mesh_edge& e : edges) segment(e.a, e.b, e.a_id, e.b_id, e.grid);
        return;
    }
    // Chunk by chunk: its segments worked out by this thread and one of its
    // own, each taking the next few as it is free (how long a segment takes
    // depends on how much of the surface lies near it); then the chunk
    // drawn in order.  A segment that reaches the eye is marked, to be drawn
    // by the core.  The grids' caches of triangles worked out are theirs to
    // write: the other thread keeps its own.
    constexpr size_t FEW = 256;
    struct worked {
        std::vector<int> lines;  // x0 y0 x1 y1 of every piece
        std::vector<std::pair<double, double>> gone;
        std::vector<hidden_grid::triangle_cache>* caches = nullptr;
    } by[2];
    struct result {
        int64_t from, to;  // its pieces in by[who].lines; to -1: it reaches the eye
        int who;
    };
    std::vector<result> results(CHUNK);
    std::vector<hidden_grid::triangle_cache> caches;
    for (const hidden_grid& g : grids_) caches.push_back(g.cache_for_thread());
    by[1].caches = &caches;
    std::atomic<size_t> next{0};
    auto work_out = [&](size_t at, size_t end, int who) {
        worked& w = by[who];
        for (;;) {
            const size_t first = next.fetch_add(FEW);
            if (first >= end) return;
            for (size_t k = first; k < std::min(end, first + FEW); k++) {
                const mesh_edge& e = edges[k];
                result& r = results[k - at];
                r.who = who, r.from = static_cast<int64_t>(w.lines.size());
                double pa[3], pb[3];
                if (!core_->view_point(e.a[0], e.a[1], e.a[2], pa) || !core_->view_point(e.b[0], e.b[1], e.b[2], pb)) {
                    r.to = -1;
                    continue;
                }
                pieces(vertex{pa[0], pa[1], pa[2]}, vertex{pb[0], pb[1], pb[2]}, e.a_id, e.b_id, e.grid, w.gone,
                       w.caches, [&](int x0, int y0, int x1, int y1) { w.lines.insert(w.lines.end(), {x0, y0, x1, y1}); });
                r.to = static_cast<int64_t>(w.lines.size());
            }
        }
    };
    for (size_t at = 0; at < edges.size() && !stopped_; at += CHUNK) {
        const size_t end = std::min(edges.size(), at + CHUNK);
        by[0].lines.clear(), by[1].lines.clear();
        next = at;
        side_by_side([&] { work_out(at, end, 0); }, [&] { work_out(at, end, 1); },
                     [&] { next = end; });  // (the other stops at its next few)
        for (size_t k = at; k < end; k++) {
            if (!report_segment()) return;
            const result& r = results[k - at];
            if (r.to < 0) {
                const mesh_edge& e = edges[k];
                core_->move_abs_3(e.a[0], e.a[1], e.a[2]);
                core_->line_abs_3(e.b[0], e.b[1], e.b[2]);
                continue;
            }
            const std::vector<int>& l = by[r.who].lines;
            for (int64_t i = r.from; i < r.to; i += 4)
                core_->line_at(l[static_cast<size_t>(i)], l[static_cast<size_t>(i + 1)], l[static_cast<size_t>(i + 2)],
                               l[static_cast<size_t>(i + 3)]);
        }
    }
}

bool hidden_surface::visible(const double p[3]) const {
    if (stopped_) return false;
    if (!core_) return true;
    double q[3];
    if (world_ || !core_->view_point(p[0], p[1], p[2], q)) return true;
    if (screen_) return !map_hides(q[0], q[1], q[2]);
    const vertex point{q[0], q[1], q[2]};
    for (const hidden_grid& g : grids_)
        if (g.hides(point)) return false;
    return true;
}

bool hidden_surface::map_hides(double u, double v, double w) const {
    for (const hidden_grid& g : grids_)
        if (g.map_hides(u, v, w)) return true;
    return false;
}

// ---- the screen's depth map ---------------------------------------------------

void hidden_grid::build_map() {
    map_.clear();
    map_w_ = map_h_ = 0;
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    auto each_triangle = [&](auto f) {
        const size_t across = static_cast<size_t>(cols_ > 1 ? cols_ - 1 : 1);
        for (size_t q = 0; q < quads_.size(); q++) {
            if (!(quads_[q] & 3)) continue;
            const int v00 = static_cast<int>(q / across * static_cast<size_t>(cols_) + q % across), v11 = v00 + cols_ + 1;
            if (quads_[q] & 1) f(face{static_cast<int64_t>(2 * q), v00, v00 + 1, v11});
            if (quads_[q] & 2) f(face{static_cast<int64_t>(2 * q + 1), v00, v11, v00 + cols_});
        }
    };
    each_triangle([&](const face& f) {
        for (int k : {f.a, f.b, f.c}) {
            const vertex& p = vertices_[static_cast<size_t>(k)];
            lo[0] = std::min(lo[0], p.u), hi[0] = std::max(hi[0], p.u);
            lo[1] = std::min(lo[1], p.v), hi[1] = std::max(hi[1], p.v);
        }
    });
    if (!(lo[0] <= hi[0])) return;
    // (A screen is a few hundred dots a side: a picture zoomed far beyond
    // it is mapped in no more than 4096 cells a side.)
    map_lo_[0] = lo[0], map_lo_[1] = lo[1];
    map_scale_ = std::min(2.0, 4094 / std::max({hi[0] - lo[0], hi[1] - lo[1], 1e-9}));
    map_w_ = std::clamp(static_cast<int>((hi[0] - lo[0]) * map_scale_) + 2, 1, 4096);
    map_h_ = std::clamp(static_cast<int>((hi[1] - lo[1]) * map_scale_) + 2, 1, 4096);
    map_.assign(static_cast<size_t>(map_w_) * map_h_, -HUGE_VAL);
    const double half = 0.5 / map_scale_;  // from a cell's centre to its sides
    each_triangle([&](const face& f) {
        triangle t;
        t.f = f;
        plane_of(t);
        sides_of(t);
        box b;
        extent(t.f, b);
        const int x0 = std::clamp(static_cast<int>((b.lo[0] - map_lo_[0]) * map_scale_), 0, map_w_ - 1);
        const int x1 = std::clamp(static_cast<int>((b.hi[0] - map_lo_[0]) * map_scale_), 0, map_w_ - 1);
        const int y0 = std::clamp(static_cast<int>((b.lo[1] - map_lo_[1]) * map_scale_), 0, map_h_ - 1);
        const int y1 = std::clamp(static_cast<int>((b.hi[1] - map_lo_[1]) * map_scale_), 0, map_h_ - 1);
        // The most w changes from a cell's centre to a point in it; a
        // triangle counts in each cell it may touch (a thin one too).
        const double slack = (std::fabs(t.plane[0]) + std::fabs(t.plane[1])) * half;
        double reach[3];
        for (int e = 0; e < 3; e++) reach[e] = (std::fabs(t.side[e][0]) + std::fabs(t.side[e][1])) * half;
        for (int cy = y0; cy <= y1; cy++) {
            const double v = map_lo_[1] + (cy + 0.5) / map_scale_;
            // The cells of this row it may touch, from its sides (a cell
            // more on either side for rounding; each cell is then tested
            // as it always was): a slanting sliver's box holds far more.
            double from = x0, to = x1;
            for (int e = 0; e < 3 && x1 - x0 > 8 && from <= to; e++) {
                const double a = t.side[e][0], rest = t.side[e][1] * v + t.side[e][2] + reach[e];
                // a u + rest >= 0, u = map_lo_[0] + (cx + 0.5) / map_scale_
                if (a == 0) {
                    if (!(rest >= -1e-9 * (std::fabs(t.side[e][1] * v) + std::fabs(t.side[e][2]) + reach[e])))
                        to = from - 1;
                    continue;
                }
                const double cell = ((-rest / a) - map_lo_[0]) * map_scale_ - 0.5;
                // (A side almost along the row gives a bound that rounding
                // may move by many cells: then the box's ends stay.)
                const double error =
                    1e-15 * (std::fabs(t.side[e][1] * v) + std::fabs(t.side[e][2]) + reach[e]) / std::fabs(a) * map_scale_;
                if (!std::isfinite(cell) || !(error < 1)) continue;
                if (a > 0)
                    from = std::max(from, std::floor(cell) - 1);
                else
                    to = std::min(to, std::ceil(cell) + 1);
            }
            if (from > to) continue;
            for (int cx = static_cast<int>(from); cx <= static_cast<int>(to); cx++) {
                const double u = map_lo_[0] + (cx + 0.5) / map_scale_;
                bool touches = true;
                for (int e = 0; e < 3 && touches; e++)
                    touches = t.side[e][0] * u + t.side[e][1] * v + t.side[e][2] >= -reach[e];
                if (!touches) continue;
                double& cell = map_[static_cast<size_t>(cy) * map_w_ + cx];
                cell = std::max(cell, t.plane[0] * u + t.plane[1] * v + t.plane[2] - slack);
            }
        }
    });
}

bool hidden_grid::map_hides(double u, double v, double w) const {
    if (map_.empty()) return false;
    const double cx = (u - map_lo_[0]) * map_scale_, cy = (v - map_lo_[1]) * map_scale_;
    if (!(cx >= 0 && cy >= 0 && cx < map_w_ && cy < map_h_)) return false;
    return map_[static_cast<size_t>(static_cast<int>(cy)) * map_w_ + static_cast<int>(cx)] > w + eps_w_;
}
void hidden_surface::map_segment(const vertex& p0, const vertex& p1) {
    // Samples every half cell along the picture of the segment (where w,
    // as 1/depth, changes linearly); the runs in sight are drawn.
    // (At the finest of the surfaces' maps.)
    double map_scale = 0;
    for (const hidden_grid& g : grids_) map_scale = std::max(map_scale, g.map_step());
    if (!(map_scale > 0)) map_scale = 2;
    const double length = std::hypot(p1.u - p0.u, p1.v - p0.v);
    const int steps = std::clamp(static_cast<int>(length * map_scale * 2) + 1, 1, 1 << 16);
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

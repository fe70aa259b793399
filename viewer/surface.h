// Surfaces: a table's grid (scans of one length, separated by blank lines)
// drawn as a mesh, and with --hidden as an opaque surface that hides the
// lines, markers and labels behind it.
//
// Hidden lines are found in the view's own coordinates: the page's x and y
// and a third that grows toward the eye (1/depth in perspective), where the
// surface's triangles are still planes and every line still straight.  A
// segment is hidden where it lies inside a triangle's picture and behind
// its plane: four conditions, each linear along the segment, so each
// triangle hides one interval of it, exactly.  The triangles near a
// segment are found through boxes of the grid's blocks, so the work grows
// with the grid, not with how the values spread; what is left of each
// segment is drawn as cut segments on any device.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// The grid of the points held, when they make one: its first rows * cols
// points, row after row.  `asked` is --grid's text ("" not given, "auto",
// or ROWSxCOLS).  No grid, and *why set to a message for the option's
// name to lead, when it asks for what the points cannot give.
struct grid_shape {
    int rows = 0, cols = 0;
};
grid_shape find_grid(const double* x, const double* y, const double* z, const uint8_t* marks, int n, const char* asked,
                     const char** why);

// Whoever runs a long hidden-line drawing can follow it and stop it: the
// surface calls `report` with 0 as the frame's hiding begins, then every
// thousand segments or so with the share of them done (below 1), and with
// 1 when the frame has ended.  An answer of false stops the work: nothing
// more is drawn through the surface, and stopped() says so.
struct hiding_progress {
    bool (*report)(void* context, double done) = nullptr;
    void* context = nullptr;
};

class graphics_core;

// Every grid in the data: the points from `first`, rows * cols of them,
// row after row.  Each data set (gnuplot's convention: two blank lines
// between data sets, one between scans) whose scans are all of one length,
// two or more scans of two or more points, is one.
struct grid_place {
    int64_t first = 0;
    int rows = 0, cols = 0;
};
std::vector<grid_place> find_grids(const uint8_t* marks, int64_t n);

// A point or a line closer than this to a triangle's picture, in device
// units, counts as inside it: a line that runs exactly along a surface's
// mesh lines or diagonals, behind it, is hidden like one just off them
// (the rounding of the view moves such a line by far less; a thousandth
// of a unit is far below any device's dot).  A triangle with a side
// shorter than ten units reaches a ten-thousandth of that side beyond it.
constexpr double EDGE_TOLERANCE = 1e-3;

// One grid's triangles, and what they hide of a segment (see hidden_surface).
class hidden_grid {
public:
    struct vertex {
        double u, v, w;
    };
    // The triangles of the grid's quadrilaterals under the current view
    // (world coordinates as the core takes them; a vertex outside the box,
    // or not finite, leaves its quadrilaterals out).
    // On a screen (`screen`), whose dots are far coarser than a fine
    // grid's triangles, what hides what is read from a depth map of the
    // surface at twice the screen's resolution instead, for speed.
    void build(graphics_core& core, const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
               const std::vector<uint8_t>& usable, int rows, int cols, bool screen);
    // The range of depth its triangles span (lo > hi when none).
    double w_lo = HUGE_VAL, w_hi = -HUGE_VAL;
    // What counts as behind a plane: deeper than it by more than this.
    void set_depth_tolerance(double eps) { eps_w_ = eps; }
    // Adds the intervals of p0..p1 its triangles hide to `gone` (a_id and
    // b_id: the grid vertices the segment joins, whose shared faces do
    // not hide it; -1 none); `reach` is how far from its start the
    // segment is already hidden without a break, and grows.
    // `cache`: the triangles worked out lately, for a thread of its own
    // (cache_for_thread); none, the grid's own.
    struct worked;
    using triangle_cache = std::vector<worked>;
    void gather(const vertex& p0, const vertex& p1, int a_id, int b_id, std::vector<std::pair<double, double>>& gone,
                double& reach, triangle_cache* cache = nullptr) const;
    // A cache as the grid's own, empty: a second thread gathers with one.
    triangle_cache cache_for_thread() const;
    // Whether a triangle hides the point.
    bool hides(const vertex& p) const;
    // The screen's depth map's answer.
    bool map_hides(double u, double v, double w) const;
    double map_step() const { return map_scale_; }

private:
    // Triangle `id` is the half id % 2 of quadrilateral id / 2 (0: the
    // corners (r, c), (r, c+1), (r+1, c+1); 1: (r, c), (r+1, c+1),
    // (r+1, c)), its corners the vertices a, b and c.
    struct face {
        int64_t id;
        int a, b, c;
    };
    face corners(int64_t id) const;
    // Its plane and sides are worked out when a segment comes near it
    // (kept for every triangle they took 150 bytes each, a gigabyte and
    // more for a 2000 by 2000 grid).
    struct triangle {
        face f;
        double det;       // twice its signed area
        double plane[3];  // w = plane[0] u + plane[1] v + plane[2]
        // Its sides as a u + b v + c, above 0 inside it or less than
        // EDGE_TOLERANCE outside (a line along a side is hidden by the
        // triangle).
        double side[3][3];
    };
    bool plane_of(triangle& t) const;  // false: seen edge on, it hides nothing
    void sides_of(triangle& t) const;
    // A triangle's plane and the lengths of its sides (the slow parts of
    // working it out), from those of the triangles met last: 64 bytes, a
    // cache line.
public:
    struct worked {
        int64_t id = -1;
        double det = 0, plane[3] = {0, 0, 0}, length[3] = {0, 0, 0};
        bool flat() const { return !(std::fabs(det) > 1e-12); }
    };

private:
    int worked_bits_ = 10;
    mutable triangle_cache worked_;
    worked& work_out(const face& f, triangle_cache& cache) const;
    // The interval of the segment p0..p1 (view coordinates) behind the
    // triangle, or false; `edge`: how far beyond its sides it reaches.
    bool hidden_by(const face& f, const vertex& p0, const vertex& p1, double& t0, double& t1, double edge,
                   triangle_cache& cache) const;

    // A box of the picture, the nearest w of what it holds, and a plane in
    // front of all it holds (w <= slope[0] u + slope[1] v + lift, within
    // the box): a segment in front of that plane where it crosses the box
    // is hidden by nothing in it, however near the box comes elsewhere.
    struct box {
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL}, w_max = -HUGE_VAL;
        double slope[2] = {0, 0}, lift = -HUGE_VAL;
        void take(const box& b);  // the box and w_max only
        // The plane raised over a point, or over all that a box within
        // this one holds.
        void lift_over(const vertex& p);
        void lift_over(const box& b);
        // The plane level with what it holds when it cannot be worked out.
        void flat_plane();
    };
    void extent(const face& f, box& b) const;
    void quad_extent(size_t q, box& b) const;
    // What a search looks for: a segment (or a point), its picture's box
    // and its farthest w.
    struct query {
        vertex p0, p1;
        double lo[2], hi[2];
        double w_min;
        double from[2], inverse[2];  // its picture's start, and 1 / its length along u and v
        bool long_one;               // long enough that boxes are tested against its line
    };
    query query_for(const vertex& p0, const vertex& p1) const;
    // Each triangle that may hide some of q goes to `each`, which returns
    // true to end the search (true is then returned).
    template <class F>
    bool search(const query& q, F each) const;

    int rows_ = 0, cols_ = 0;
    std::vector<vertex> vertices_;
    // Per quadrilateral: which of its triangles hide anything (bits 1 and
    // 2), and whether it is far larger than most.
    std::vector<uint8_t> quads_;
    static constexpr uint8_t LARGE = 4;
    // Most triangles are found through the grid itself: blocks of 2 by 2
    // quadrilaterals, 2 by 2 of those, and so on up to one, each with the
    // box of what it holds.  A surface is continuous, so neighbours in the
    // grid are neighbours on the page, and a search goes down only where
    // the page is near the segment.
    struct level {
        int rows, cols;  // of blocks
        std::vector<box> blocks;
    };
    std::vector<level> levels_;  // levels_[0]: blocks of 2 by 2 quadrilaterals
    double long_ = 0;            // a segment's box longer than this is long (four quadrilaterals)
    // How far a search looks beyond a segment's box: as far as a triangle
    // of the usual size reaches beyond its sides (see EDGE_TOLERANCE).
    double widen_ = EDGE_TOLERANCE;
    // The few quadrilaterals far larger than most whose triangles slant
    // across the page (an outlier seen from a corner) would make their
    // blocks' boxes cover much of it: their triangles are kept apart, in a
    // tree of boxes, each cut across its box into pieces whose boxes hug
    // it.
    struct piece {
        box b;
        int64_t triangle;
    };
    struct tree_node {
        box b;
        int64_t first = 0;
        int count = 0;  // > 0: pieces_[first..]; 0: the children first and first + 1
    };
    std::vector<piece> pieces_;
    std::vector<tree_node> tree_;

    void build_blocks();
    void bound_blocks(level& up, const level& below) const;
    void build_pieces(const std::vector<int64_t>& large, double typical);

    double eps_w_ = 0;
    graphics_core* core_ = nullptr;  // the view's


    // The screen's depth map: for each cell of 1/map_scale_ units from
    // map_lo_ (half a dot, or coarser for a picture over 2048 dots wide),
    // the nearest w any triangle can have in it (less the most its plane
    // changes within the cell), or -infinity.
    double map_scale_ = 2;
    bool screen_ = false;
    double map_lo_[2] = {0, 0};
    int map_w_ = 0, map_h_ = 0;
    std::vector<double> map_;
    void build_map();
};

// The surfaces of a frame: every grid's triangles under the current view.
// A segment is hidden where any of them hides it, so that surfaces hide
// each other, and one passing through another is cut where they meet.
class hidden_surface {
public:
    // One grid alone (any held before are dropped).
    void build(graphics_core& core, const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
               const std::vector<uint8_t>& usable, int rows, int cols, bool screen = false);
    // The grids one after another: clear(), then add() each (its index is
    // the order it came in).
    void clear();
    void add(graphics_core& core, const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
             const std::vector<uint8_t>& usable, int rows, int cols, bool screen = false);
    // Draws what the surfaces leave of the segment from a to b (world
    // coordinates), as device lines in the current style.  a_id and b_id:
    // the vertices of grid `grid` it joins (their faces do not hide it),
    // or -1.
    void segment(const double a[3], const double b[3], int a_id, int b_id, int grid = 0);
    // Many segments, drawn as segment() draws them one by one, in their
    // order; what the surfaces leave of them is worked out on two threads.
    struct mesh_edge {
        double a[3], b[3];
        int a_id, b_id, grid;
    };
    void segments(const std::vector<mesh_edge>& edges);
    // Whether segments() would draw them one by one all the same (a
    // screen's depth map, a device that hides by itself): a caller need not
    // gather them.
    bool one_by_one() const { return screen_ || world_ || !core_; }
    // Whether a point (a marker's, a label's) is in sight.
    bool visible(const double p[3]) const;
    // Progress told to `p` from now on, counted against about `segments`
    // calls of segment(); finish() tells it the work has ended.
    void follow(const hiding_progress& p, double segments);
    void finish();
    // The work was stopped by its report.
    bool stopped() const { return stopped_; }

private:
    using vertex = hidden_grid::vertex;
    std::vector<hidden_grid> grids_;
    bool screen_ = false;
    void map_segment(const vertex& p0, const vertex& p1);
    bool map_hides(double u, double v, double w) const;
    // What the surfaces leave of the segment p0 p1: its pieces, to `piece`
    // as device segments.  Reads the surfaces only (any thread).
    // `caches`: a thread's own, one for each grid (none: the grids').
    template <typename Piece>
    void pieces(const vertex& p0, const vertex& p1, int a_id, int b_id, int grid,
                std::vector<std::pair<double, double>>& gone, std::vector<hidden_grid::triangle_cache>* caches,
                Piece piece) const;
    // The progress report before a segment; false when it stops the work.
    bool report_segment();
    std::vector<std::pair<double, double>> gone_;  // the hidden intervals of the segment at hand
    graphics_core* core_ = nullptr;  // the view's, and what the segments are drawn with
    hiding_progress progress_;
    double expected_ = 1, done_ = 0, next_report_ = 0;
    bool stopped_ = false;
    bool world_ = false;  // the device hides by the faces itself (given them, and the lines whole)
};

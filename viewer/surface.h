// Surfaces: a table's grid (scans of one length, separated by blank lines)
// drawn as a mesh, and with --hidden as an opaque surface that hides the
// lines, markers and labels behind it.
//
// Hidden lines are found in the view's own coordinates: the page's x and y
// and a third that grows toward the eye (1/depth in perspective), where the
// surface's triangles are still planes and every line still straight.  A
// segment is hidden where it lies inside a triangle's picture and behind
// its plane: four conditions, each linear along the segment, so each
// triangle hides one interval of it, exactly.  The triangles are found
// through buckets of the page; what is left of each segment is drawn as cut
// segments on any device.
#pragma once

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

class graphics_core;

class hidden_surface {
public:
    // The triangles of the grid's quadrilaterals under the current view
    // (world coordinates as the core takes them; a vertex outside the box,
    // or not finite, leaves its quadrilaterals out).
    // On a screen (`screen`), whose dots are far coarser than a fine
    // grid's triangles, what hides what is read from a depth map of the
    // surface at twice the screen's resolution instead, for speed.
    void build(graphics_core& core, const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
               const std::vector<uint8_t>& usable, int rows, int cols, bool screen = false);
    // Draws what the surface leaves of the segment from a to b (world
    // coordinates), as device lines in the current style.  a_id and b_id:
    // the grid vertices it joins (its own faces do not hide it), or -1.
    void segment(const double a[3], const double b[3], int a_id, int b_id);
    // Whether a point (a marker's, a label's) is in sight.
    bool visible(const double p[3]) const;

private:
    struct vertex {
        double u, v, w;
        bool ok;
    };
    struct triangle {
        int a, b, c;
        double lo[2], hi[2];  // its picture's box
        double w_max;         // its nearest point
        double plane[3];      // w = plane[0] u + plane[1] v + plane[2]
        // Its sides as a u + b v + c, above 0 inside by more than a
        // millionth of the side's length (a line along a side is not
        // hidden by the triangle).
        double side[3][3];
    };
    // The interval of the segment p0..p1 (view coordinates) behind triangle
    // t, or false.
    bool hidden_by(const triangle& t, const vertex& p0, const vertex& p1, double& t0, double& t1) const;
    // The triangles whose box meets the segment's and that come nearer
    // than w_min, into found_.
    void candidates(double u0, double v0, double u1, double v1, double w_min);

    std::vector<vertex> vertices_;
    std::vector<triangle> triangles_;
    // Buckets of the page: cells of cell_ by cell_ units over lo_..; each
    // holds the triangles whose box meets it (start_[c]..start_[c+1] in
    // members_).
    double lo_[2] = {0, 0}, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    std::vector<int> start_, members_;
    // What the search reads of each triangle, side by side: its box, its
    // nearest w, and its box's first bucket.
    struct box {
        double lo[2], hi[2], w_max;
        int cx0, cy0;
    };
    std::vector<box> boxes_;
    std::vector<int> found_;
    std::vector<std::pair<double, double>> gone_;  // the hidden intervals of the segment at hand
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
    void map_segment(const vertex& p0, const vertex& p1);
    bool map_hides(double u, double v, double w) const;
    double eps_w_ = 0;
    graphics_core* core_ = nullptr;  // the view's, and what the segments are drawn with
};

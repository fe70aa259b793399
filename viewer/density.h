// A density: past a few million points lines and dots are an ink blot, so
// each point is projected in the current view and counted in the cell of
// the device's image grid (a PNG's pixel, a screen's character cell) it
// falls in; the cells are then coloured by their counts through a palette,
// on a linear or logarithmic scale, under the box, ticks and titles.
//
// The counting is split in two: what a view makes of a point (a
// density_view, plain numbers, so that it can be sent to other processes)
// and the points themselves (the held arrays, or a point_source: a
// memory-mapped binary file, or a share of one in another process).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct frame;
struct plot_data;

// How a point becomes a cell: the data's scaling and box, the core's view
// matrix and window, and the device's image grid.
struct density_view {
    // world = raw * cube - origin, in the box inside_lo..inside_hi (raw)
    double cube[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
    double inside_lo[3] = {0, 0, 0}, inside_hi[3] = {0, 0, 0};
    double matrix[3][4] = {};  // the core's view matrix
    int perspective = 0;
    double window[4] = {0, 0, 0, 0};  // device x_lo, x_hi, y_lo, y_hi: points outside are not counted
    double unit[2] = {1, 1};          // device units per cell
    int width = 0, height = 0;        // the image grid, in cells
};

// The counts of a view: width * height cells, row after row from the top.
struct density_counts {
    std::vector<uint64_t> cells;
    int width = 0, height = 0;
    uint64_t most() const;
};

// A counter of points over a view: counts[cell] += the points of `n`
// (x, y, z) rows, `stride` values apart (float or double), that fall in
// each cell.
void count_rows(const density_view& v, const float* rows, int64_t n, int stride, uint64_t* counts);
void count_rows(const density_view& v, const double* rows, int64_t n, int stride, uint64_t* counts);
// The same for x, y and z each in a column of its own, `stride` apart.
void count_points(const density_view& v, const float* x, const float* y, const float* z, int64_t stride, int64_t n,
                  uint64_t* counts);
void count_points(const density_view& v, const double* x, const double* y, const double* z, int64_t stride,
                  int64_t n, uint64_t* counts);
// The same for three arrays of doubles (the held points; NaN holes fall
// outside every box).
void count_arrays(const density_view& v, const double* x, const double* y, const double* z, int64_t n,
                  uint64_t* counts);

// Points that are not held in the plot's arrays: a binary file's, or this
// process's share of them.  count adds the points' cells to `counts`
// (width * height of the view) and may use every core.
class point_source {
public:
    virtual ~point_source() = default;
    virtual void count(const density_view& v, uint64_t* counts) = 0;
};

// The counts of the plot's points under a view, on every core (the held
// arrays, else the data's point source).
density_counts count_density(const plot_data& data, const density_view& v);

// The colour of a cell of `count` points when the most is `most`: linear,
// count / most; logarithmic, log(count) / log(most).  0x00RRGGBB.
uint32_t density_colour(int palette, bool log, uint64_t count, uint64_t most);

// The frame's density drawn: the view taken from the frame's core and
// device, the points counted, the image painted (nothing when the device
// has no image).  The most points a cell holds is kept in the frame, for
// the colour bar.
void draw_density(frame& f);
// The view of a frame, from its core (after begin_frame) and its device's
// image grid; false when the device has none.
bool density_view_of(const frame& f, density_view& v);

// Antialiased wide lines with round ends and joins, painted straight into
// an RGB image: what cairo strokes, at a cost per pixel touched rather than
// per path (a path of a million short segments took cairo seconds).
//
// The segments of a run (one polyline in one colour and width) gather
// their coverage, each pixel the largest any segment gives it, as one
// stroke does; the run is then laid over the image in its colour.
//
// A long run's segments are painted on a thread of their own while the
// caller goes on projecting the next ones; the picture is the same, since
// a run's coverage is the largest each pixel gets, in whatever order.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "batch_thread.h"

// (On cache lines of its own: the caller's side and the painting side are
// written by different threads, segment by segment.)
class alignas(64) line_painter {
public:
    line_painter() = default;
    line_painter(const line_painter&) = delete;
    line_painter& operator=(const line_painter&) = delete;
    ~line_painter();
    // The image: `width` by `height` pixels of 32-bit words 0x00RRGGBB,
    // `stride` bytes a row.  `lattice`: when most segments will end on a
    // lattice of 1/lattice pixel (1, 2, 4 or 8; 0: none), as a device's
    // whole units do, their short ones are painted from patterns worked
    // out once for each width (the same pixels, at a fraction of the cost).
    void attach(unsigned char* pixels, int width, int height, int stride, int lattice = 0);
    // A segment of the run, in pixels (their centres at +0.5), drawn
    // `line_width` pixels wide with round ends.
    void segment(double x0, double y0, double x1, double y1, double line_width);
    // Lays the run over the image in this colour (0..1 each) and starts the
    // next (once every segment of the run is painted).
    void finish_run(const double rgb[3]);

private:
    struct queued {
        double x0, y0, x1, y1, width;
    };
    // Segments are handed over this many at a time; a run of fewer is
    // painted by the caller, with no thread.
    static constexpr size_t BATCH = 2048;
    void draw(const queued& s);
    void draw_all(const std::vector<queued>& taken);
    void hand_over();
    void wait_until_painted();

    void cover(int x, int y, uint8_t level);
    void stamp(double x, double y);
    void span(int row, int col_lo, int col_hi, double x0, double y0, double dx, double dy, double inverse2);
    // Coverage by squared distance from the segment, for the width last used.
    void shape(double line_width);

    // The caller's side.
    std::vector<queued> batch_;  // segments not yet handed over
    double end_x_ = NAN, end_y_ = NAN, end_width_ = -1;  // where the last segment ended, and its width
    bool run_begun_ = false;
    // Between the caller and the painting thread.
    batch_thread<queued> painter_;
    // The painting side (the caller's once the thread is idle).
    alignas(64) double shaped_width_ = -1, reach2_ = 0, reach_ = 0, peak_ = 0, lookup_scale_ = 0;
    bool small(double x0, double y0, double dx, double dy, double length2);
    uint8_t lookup_[1024];
    // A short segment is drawn as disks a quarter pixel apart, each the
    // coverage around a centre at a sixteenth of a pixel: kernel_ holds
    // the 16 by 16 of them, side_ by side_ pixels each.
    static constexpr int steps = 16;
    int side_ = 0;
    std::vector<uint8_t> kernel_;
    unsigned char* pixels_ = nullptr;
    int width_ = 0, height_ = 0, stride_ = 0;
    std::vector<uint8_t> coverage_;   // the run's, per pixel (0 outside it)
    // The columns each row's covered pixels lie within (lo > hi: none),
    // and the rows they lie in: what laying the run over the image goes
    // through.  (A list of the pixels took 4 bytes for each, megabytes for
    // a dense run.)
    std::vector<int> row_lo_, row_hi_;
    alignas(64) int top_ = INT32_MAX, bottom_ = -1;
    void note_row(int y, int lo, int hi);

    // The patterns: for each start within a pixel and each step of up to
    // reach_ lattice points each way, the coverage small() gives that
    // segment, as a box of at most 8 by 8 pixels placed from the pixel the
    // segment starts in.  Kept for the last few widths (a plot's data sets
    // may alternate between them).
    struct pattern_place {
        int8_t col = 0, row = 0;  // its box's first pixel, from the start's
        uint8_t rows = 0;         // 0: none held (drawn as any segment is)
    };
    struct alignas(64) pattern_levels {
        uint8_t level[8][8];
    };
    struct pattern_table {
        double width = -1;
        std::vector<pattern_place> places;
        std::vector<pattern_levels> levels;  // (a cache line each)
    };
    int lattice_ = 0, lattice_shift_ = 0, lattice_reach_ = 0;
    pattern_table tables_[4];
    int table_ = -1;            // tables_' for the width in use, or -1
    int next_table_ = 0;        // the one replaced next
    int64_t lattice_count_ = 0;  // lattice segments since the width changed, none held for it
    bool from_pattern(const queued& q);
    void build_patterns();
};

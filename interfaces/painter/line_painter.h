// Antialiased wide lines with round ends and joins, painted straight into
// an RGB image: what cairo strokes, at a cost per pixel touched rather than
// per path (a path of a million short segments took cairo seconds).
//
// The segments of a run (one polyline in one colour and width) gather
// their coverage, each pixel the largest any segment gives it, as one
// stroke does; the run is then laid over the image in its colour.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

class line_painter {
public:
    // The image: `width` by `height` pixels of 32-bit words 0x00RRGGBB,
    // `stride` bytes a row.
    void attach(unsigned char* pixels, int width, int height, int stride);
    // A segment of the run, in pixels (their centres at +0.5), drawn
    // `line_width` pixels wide with round ends.
    void segment(double x0, double y0, double x1, double y1, double line_width);
    // Lays the run over the image in this colour (0..1 each) and starts the next.
    void finish_run(const double rgb[3]);
    bool empty() const { return touched_.empty(); }

private:
    void cover(int x, int y, uint8_t level);
    void stamp(double x, double y);
    void span(int row, int col_lo, int col_hi, double x0, double y0, double dx, double dy, double inverse2);
    // Coverage by squared distance from the segment, for the width last used.
    void shape(double line_width);
    double shaped_width_ = -1, reach2_ = 0, lookup_scale_ = 0;
    double end_x_ = NAN, end_y_ = NAN;  // where the last segment ended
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
    std::vector<uint32_t> touched_;  // the pixels it covers
};

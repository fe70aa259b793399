// Antialiased wide lines with round ends and joins, painted straight into
// an RGB image: what cairo strokes, at a cost per pixel touched rather than
// per path (a path of a million short segments took cairo seconds).
//
// The segments of a run (one polyline in one colour and width) gather
// their coverage, each pixel the largest any segment gives it, as one
// stroke does; the run is then laid over the image in its colour.
#pragma once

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
    void span(int row, int col_lo, int col_hi, double x0, double y0, double dx, double dy, double inverse2);
    // Coverage by squared distance from the segment, for the width last used.
    void shape(double line_width);
    double shaped_width_ = -1, reach2_ = 0, lookup_scale_ = 0;
    uint8_t lookup_[1024];
    unsigned char* pixels_ = nullptr;
    int width_ = 0, height_ = 0, stride_ = 0;
    std::vector<uint8_t> coverage_;   // the run's, per pixel (0 outside it)
    std::vector<uint32_t> touched_;  // the pixels it covers
};

#include "line_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void line_painter::attach(unsigned char* pixels, int width, int height, int stride) {
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    stride_ = stride;
    coverage_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    touched_.clear();
}

void line_painter::cover(int x, int y, uint8_t level) {
    const uint32_t at = static_cast<uint32_t>(y) * static_cast<uint32_t>(width_) + static_cast<uint32_t>(x);
    uint8_t& c = coverage_[at];
    if (level <= c) return;
    if (c == 0) touched_.push_back(at);
    c = level;
}

// A pixel's coverage from its centre's distance d to the segment: a box
// filter's, 1 inside the line less half a pixel, 0 beyond it plus half a
// pixel.  A line thinner than a pixel is drawn a pixel wide, as light as it
// is thin.  Looked up by d squared.
void line_painter::shape(double line_width) {
    if (line_width == shaped_width_) return;
    shaped_width_ = line_width;
    const double peak = line_width < 1 ? std::max(line_width, 0.0) : 1.0;
    const double reach = std::max(line_width, 1.0) / 2 + 0.5;
    reach2_ = reach * reach;
    lookup_scale_ = 1023.0 / reach2_;
    for (int i = 0; i < 1024; i++) {
        const double d = std::sqrt((i + 0.5) / lookup_scale_);
        const double amount = std::min(1.0, std::max(0.0, reach - d)) * peak;
        lookup_[i] = static_cast<uint8_t>(amount * 255 + 0.5);
    }
}

void line_painter::span(int row, int col_lo, int col_hi, double x0, double y0, double dx, double dy,
                        double inverse2) {
    const double py = row + 0.5;
    for (int col = col_lo; col <= col_hi; col++) {
        const double px = col + 0.5;
        double t = ((px - x0) * dx + (py - y0) * dy) * inverse2;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
        const double d2 = ex * ex + ey * ey;
        if (d2 >= reach2_) continue;
        const uint8_t level = lookup_[static_cast<int>(d2 * lookup_scale_)];
        if (level) cover(col, row, level);
    }
}

// The pixels whose centres lie within reach of the segment: a short one's
// box, a long one row by row, the span a stadium (the segment widened by a
// disk) cuts from the row.
void line_painter::segment(double x0, double y0, double x1, double y1, double line_width) {
    if (!pixels_) return;
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
    shape(line_width);
    const double reach = std::sqrt(reach2_);
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    const double inverse2 = length2 > 0 ? 1 / length2 : 0;
    const int row_lo = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - reach)));
    const int row_hi = std::min(height_ - 1, static_cast<int>(std::ceil(std::max(y0, y1) + reach)));
    if (length2 <= 64) {
        const int col_lo = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - reach)));
        const int col_hi = std::min(width_ - 1, static_cast<int>(std::ceil(std::max(x0, x1) + reach)));
        for (int row = row_lo; row <= row_hi; row++) span(row, col_lo, col_hi, x0, y0, dx, dy, inverse2);
        return;
    }
    const double length = std::sqrt(length2);
    const double nx = -dy / length, ny = dx / length;  // the unit normal, for the band's edges
    for (int row = row_lo; row <= row_hi; row++) {
        const double py = row + 0.5;
        double lo = INFINITY, hi = -INFINITY;
        const double cx[2] = {x0, x1}, cy[2] = {y0, y1};
        for (int k = 0; k < 2; k++) {  // the two round ends
            const double h = reach2_ - (py - cy[k]) * (py - cy[k]);
            if (h >= 0) {
                const double w = std::sqrt(h);
                lo = std::min(lo, cx[k] - w);
                hi = std::max(hi, cx[k] + w);
            }
        }
        if (dy != 0) {
            for (const double side : {-1.0, 1.0}) {  // the band's two edges
                const double ex = x0 + side * nx * reach, ey = y0 + side * ny * reach;
                const double t = (py - ey) / dy;
                if (t >= 0 && t <= 1) {
                    lo = std::min(lo, ex + t * dx);
                    hi = std::max(hi, ex + t * dx);
                }
            }
        }
        if (lo > hi) continue;
        span(row, std::max(0, static_cast<int>(std::floor(lo - 0.5))),
             std::min(width_ - 1, static_cast<int>(std::ceil(hi - 0.5))), x0, y0, dx, dy, inverse2);
    }
}

void line_painter::finish_run(const double rgb[3]) {
    const double colour[3] = {rgb[0] * 255, rgb[1] * 255, rgb[2] * 255};
    for (const uint32_t at : touched_) {
        const double a = coverage_[at] / 255.0;
        coverage_[at] = 0;
        const size_t y = at / static_cast<uint32_t>(width_), x = at % static_cast<uint32_t>(width_);
        unsigned char* p = pixels_ + y * static_cast<size_t>(stride_) + 4 * x;
        uint32_t word;
        memcpy(&word, p, 4);
        double channel[3] = {static_cast<double>((word >> 16) & 255), static_cast<double>((word >> 8) & 255),
                             static_cast<double>(word & 255)};
        for (int k = 0; k < 3; k++) channel[k] += (colour[k] - channel[k]) * a;
        // (The channels lie in 0..255: + 0.5 rounds them.)
        word = (static_cast<uint32_t>(channel[0] + 0.5) << 16) | (static_cast<uint32_t>(channel[1] + 0.5) << 8) |
               static_cast<uint32_t>(channel[2] + 0.5);
        memcpy(p, &word, 4);
    }
    touched_.clear();
}

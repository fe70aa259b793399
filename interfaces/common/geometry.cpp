/*
 * Numeric helpers for the interfaces: choosing which end of a segment is nearer the pen,
 * converting to int with saturation, clamping, and rounding to hundredths.
 */
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common.h"

// Distance is the larger of |dx| and |dy|, computed in 64 bits. With may_swap set, a strictly
// nearer second end is moved to the front. For example, with the pen at (0,0) and ends (5,1) and
// (2,-3), the distances are 5 and 3, so the ends swap and 3 is returned.
int64_t nearer_end(int pen_x, int pen_y, int& x0, int& y0, int& x1, int& y1, bool may_swap) {
    auto distance = [&](int x, int y) {
        int64_t dx = std::llabs(static_cast<int64_t>(x) - pen_x);
        int64_t dy = std::llabs(static_cast<int64_t>(y) - pen_y);
        return dx > dy ? dx : dy;
    };
    int64_t d0 = distance(x0, y0);
    int64_t d1 = distance(x1, y1);
    if (may_swap && d1 < d0) {
        int t = x0;
        x0 = x1, x1 = t;
        t = y0, y0 = y1, y1 = t;
        d0 = d1;
    }
    return d0;
}

// NaN gives 0, out-of-range values saturate, and others truncate toward zero, so -2.7 gives -2.
int trunc_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= INT_MAX) return INT_MAX;
    if (v <= INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int inch_units(long double inches, double unit) {
    long double q = static_cast<long double>(inches) / static_cast<long double>(unit);
    if (std::isnan(q)) return 0;
    if (q >= INT_MAX) return INT_MAX;
    if (q <= INT_MIN) return INT_MIN;
    return static_cast<int>(q);
}

int clamp_int(int64_t v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : static_cast<int>(v));
}

double round_hundredths(double v) { return floor(v * 100 + 0.5) / 100; }

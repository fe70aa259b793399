// The line rendering pipeline: device-level segments pass through a chain
// of stages -- viewport clipping, software dashes, software widths -- and
// reach the device's line entry.  setup_pipeline picks the chain once per
// attribute change; each stage does its part and hands on to the next.
//
// All arithmetic is integer with truncating division.  Products are formed
// before the division, in 64 bits, so that nothing wraps on devices with
// large extents.
#include <cstdint>
#include <cstdlib>

#include "core.h"
#include "core_state.h"
#include "device.h"

// Dash elements per line style 1..9, in pattern units; even positions are
// gaps, odd positions dashes.
static const int dash_table[9][8] = {
    {5, 8, 5, 8, 5, 8, 5, 8},     {5, 3, 5, 3, 5, 3, 5, 3},     {4, 1, 4, 1, 4, 1, 4, 1},
    {4, 8, 4, 1, 4, 8, 4, 1},     {4, 9, 4, 1, 4, 1, 0, 0},     {4, 10, 4, 1, 4, 1, 4, 1},
    {4, 10, 4, 10, 4, 1, 0, 0},   {4, 10, 4, 10, 4, 1, 4, 1},   {10, 15, 10, 15, 10, 15, 0, 0},
};

// Hands the segment to the stage after position at in the chain.
static inline void next_stage(graphics_core& c, int at, int x0, int y0, int x1, int y1) {
    c.chain[at + 1](c, at + 1, x0, y0, x1, y1);
}

// Approximates the length in x units without a square root, with dy weighted by aspect10 / 10. For
// dx = dy = 100 and aspect10 = 10, the second branch gives (41 * 10 + 1000) / 10 = 141.
int64_t graphics_core::approx_length(int64_t dx, int64_t dy) const {
    int64_t ax = dx < 0 ? -dx : dx;
    int64_t ay = dy * aspect10;
    if (ay < 0) ay = -ay;
    if (10 * ax < ay) return (ay / 2 + (((25 * ax) / ay) * ax / 6) * 5) / 5;
    // Reached only when ay is also zero, because a positive ay with ax zero takes the branch
    // above.
    if (ax == 0) return 0;  // no length: the caller draws nothing
    return ((ay / 24) * (ay / ax) + 10 * ax) / 10;
}

static void clip_stage(graphics_core& c, int at, int x0, int y0, int x1, int y1) {
    if (clip_to_viewport(c.device_viewport, x0, y0, x1, y1, c.swapped)) next_stage(c, at, x0, y0, x1, y1);
}

// dash_index and dash_left carry over between calls, so the pattern runs on across joined
// segments.
static void dash_stage(graphics_core& c, int at, int x0, int y0, int x1, int y1) {
    if (c.swapped) {
        // Lay the pattern out in the direction the caller drew the line.
        int t = x0;
        x0 = x1, x1 = t;
        t = y0, y0 = y1, y1 = t;
        c.swapped = 0;
    }
    if (c.hardware_dashes) {
        next_stage(c, at, x0, y0, x1, y1);
        return;
    }
    const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
    const int64_t L = c.approx_length(dx, dy);
    // A zero-length segment draws nothing and leaves the pattern where it stood.
    if (L == 0) return;
    int64_t R = L;
    int px = x0, py = y0;
    // Each element that ends inside the rest of the segment splits it at R from the far end, and
    // odd positions are drawn. With L = 100, 30 left on a dash and elements of 40, it draws 0-30,
    // skips 30-70, draws 70-100 and carries 10 into the next segment.
    while (c.dash_left < R) {
        R -= c.dash_left;
        int qx = static_cast<int>(x1 - (R * dx) / L);
        int qy = static_cast<int>(y1 - (R * dy) / L);
        if (c.dash_index & 1)
            next_stage(c, at, px, py, qx, qy);
        else
            px = qx, py = qy;
        c.dash_index = (c.dash_index + 1) & 7;
        c.dash_left = c.dash_pattern[c.dash_index];
    }
    if (c.dash_index & 1) next_stage(c, at, px, py, x1, y1);
    c.dash_left -= R;
}

// Draws a wide line as parallel copies spread across a perpendicular offset (ox, oy) of W width
// units, stepping between copies as a line-drawing walk does. A horizontal line with W = 3, U = 1,
// A = 10 and L = 100 gives ox = 0 and oy = -3, so copies fall at y0 + 1, y0 and y0 - 1.
static void width_stage(graphics_core& c, int at, int x0, int y0, int x1, int y1) {
    const int64_t W = c.line_width, A = c.aspect10;
    const int64_t U = c.dev->width_unit > 0 ? c.dev->width_unit : 1;
    const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
    const int64_t L = c.approx_length(dx, dy);
    if (L == 0) return;
    const int64_t h = L / 2;
    int64_t ox = (((((A * dy) / 10) * A) / 10) * W + (dy > 0 ? h : -h)) / L * U;
    int64_t oy = -(((W * dx + (dx > 0 ? h : -h)) / L) * U);
    if (ox < 0) ox = -ox, oy = -oy;
    const int64_t oys = oy;
    int64_t sx0 = x0 - ox / 2, sx1 = x1 - ox / 2, sy0 = y0 - oy / 2, sy1 = y1 - oy / 2;
    const int64_t ex = sx1, ey = sy1;
    int64_t ystep = U;
    if (oy < 0) ystep = -U, oy = -oy;
    int64_t n = ox + oy;
    int64_t err = (ox - oy) / 2;
    // With a width unit above one, n counts steps of U, and a piece drawn across the width closes
    // each end.
    if (U != 1) {
        n = n / U;
        next_stage(c, at, static_cast<int>(sx0 + ((W - 1) * ox) / W),
                   static_cast<int>(sy0 + ((W - 1) * oys) / W), static_cast<int>(sx0),
                   static_cast<int>(sy0));
    }
    for (int64_t k = 0; k < n; k++) {
        next_stage(c, at, static_cast<int>(sx0), static_cast<int>(sy0), static_cast<int>(sx1),
                   static_cast<int>(sy1));
        if (err < 0) {
            err += ox;
            sy0 += ystep, sy1 += ystep;
        } else {
            err -= oy;
            sx0 += U, sx1 += U;
        }
    }
    if (U != 1)
        next_stage(c, at, static_cast<int>(ex), static_cast<int>(ey),
                   static_cast<int>(ex + ((W - 1) * ox) / W),
                   static_cast<int>(ey + ((W - 1) * oys) / W));
}

static void device_stage(graphics_core& c, int, int x0, int y0, int x1, int y1) {
    c.dev_class().line(*c.dev, x0, y0, x1, y1);
}

// Sets the device's width and style and picks the chain. A device with widths but no styles, asked
// for a wide dashed line, gets width 1 and both are drawn here. A device with styles but no widths
// gets style 0 in the same case.
void graphics_core::setup_pipeline() {
    open_device(0);
    device& d = *dev;
    const device_class& c = *d.cls;
    const int width = line_width, style = line_style;

    bool hardware_width = false;
    if (c.set_linewidth) {
        if (width == 1 || style == 0 || c.set_linestyle) {
            c.set_linewidth(d, width);
            hardware_width = true;
        } else {
            c.set_linewidth(d, 1);
        }
    }
    if (c.set_linestyle) {
        if (width == 1 || style == 0 || c.set_linewidth)
            c.set_linestyle(d, style);
        else
            c.set_linestyle(d, 0);
    }

    // Ten times the ratio of device units per NDC unit in x to those in y, held no lower than 10.
    double a = 10.0 * d.ndc_height * d.x_pixels / (d.y_pixels * d.ndc_width);
    aspect10 = to_device(a);
    if (aspect10 < 10) aspect10 = 10;

    int64_t pattern_sum = 0;
    if (style >= 1) {
        for (int j = 0; j < 8; j++) {
            const int64_t e = dash_table[style - 1][j];
            // Elements grow with the width: style 2, width 1, width_unit 1 and aspect10 10 give (5
            // + 1) * 10 / 10 = 6. Zero entries stay zero.
            dash_pattern[j] = e != 0 ? ((e + width) * d.width_unit * aspect10) / 10 : 0;
            pattern_sum += dash_pattern[j];
        }
    }
    dash_index = 1;
    dash_left = dash_pattern[0];

    // A pattern with no length at all could never advance: draw it solid.
    const bool dashes = style != 0 && pattern_sum > 0;
    int k = 0;
    if (width <= 1 || hardware_width) {
        if (window_clipping) chain[k++] = clip_stage;
        if (dashes) chain[k++] = dash_stage;
        chain[k++] = device_stage;
        hardware_dashes = c.set_linestyle != nullptr;
    } else {
        if (dashes) chain[k++] = dash_stage;
        chain[k++] = width_stage;
        if (window_clipping) chain[k++] = clip_stage;
        chain[k++] = device_stage;
        hardware_dashes = 0;
    }
    chain_length = k;
    plain_chain = 0;
    // plain_chain marks a chain that polyline_abs_3 may bypass: 2 is the device alone, and 1 is
    // viewport clipping followed by the device.
    if (k == 1 && chain[0] == device_stage) plain_chain = 2;
    if (k == 2 && chain[0] == clip_stage && chain[1] == device_stage) plain_chain = 1;
}

void graphics_core::pipeline_entry(int x0, int y0, int x1, int y1) {
    if (!device_open || chain_length == 0) setup_pipeline();
    chain[0](*this, 0, x0, y0, x1, y1);
}

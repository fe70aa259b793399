#include "png.h"

#include <cairo.h>
#include <errno.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"
#include "label_font.h"
#include "line_painter.h"
#include "png_file.h"

// ---- state ------------------------------------------------------------------

// The largest PNG drawn, in pixels.
static const double max_png_pixels = 50e6;

struct png_state : picture_state {
    double resolution = 150.0;  // pixels per inch
    std::array<config_param, 6> config = picture_config_table(*this, &resolution);
    cairo_surface_t* surface = nullptr;  // the picture
    cairo_t* cr = nullptr;
    line_painter painter;  // its solid lines
    label_font_loader font_loader;  // the labels' font, read beside the data
    double pixels_per_unit = 1;
    ~png_state() {  // (a run that ended before close)
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

static png_state& state(device& d) { return state_of<png_state>(d); }

// ---- set-up -----------------------------------------------------------------

static bool write_out(png_state& st, const unsigned char* data, size_t length) {
    if (fwrite(data, 1, length, st.out) == length) return true;
    note_write_error(st.out, errno);
    return false;
}

// The PNG is written by png_file.cpp, which makes the file of a plot at a
// fraction of the cost of cairo's own writer (which tries every filter on
// every row through zlib's general deflate).
static cairo_status_t write_png(png_state& st) {
    cairo_surface_flush(st.surface);
    const size_t width = static_cast<size_t>(cairo_image_surface_get_width(st.surface));
    const size_t height = static_cast<size_t>(cairo_image_surface_get_height(st.surface));
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(st.surface));
    unsigned char* const data = cairo_image_surface_get_data(st.surface);
    // The rows are made in place over the picture, which is not drawn on
    // again: each row is a filter type byte (0, none), then R, G, B bytes
    // from cairo's 32-bit words 0x00RRGGBB. A row of 1 + 3w bytes never
    // outruns the 4w or more it is made from, so every pixel is read before
    // its place is written (the first row's first pixel before its filter
    // byte).
    const size_t row = 1 + width * 3;
    for (size_t y = 0; y < height; y++) {
        const unsigned char* in = data + y * stride;
        unsigned char* out = data + y * row;
        uint32_t px;
        std::memcpy(&px, in, 4);
        *out++ = 0;
        for (size_t x = 0; x < width; x++, out += 3) {
            if (x) std::memcpy(&px, in + 4 * x, 4);
            out[0] = static_cast<unsigned char>(px >> 16);
            out[1] = static_cast<unsigned char>(px >> 8);
            out[2] = static_cast<unsigned char>(px);
        }
    }
    const bool ok = write_png_file(data, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                   [&st](const unsigned char* d, size_t n) { return write_out(st, d, n); });
    return ok ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

static bool resolution_usable(double dpi) { return dpi >= 10 && dpi <= 2400; }

[[noreturn]] static void unusable_resolution() {
    console_fail(1, nullptr, "the resolution must lie between 10 and 2400 dpi");
}

// A size given in pixels (--size 1200px,900px), taken whole: each side from
// the pixels of 0.1 inch at the resolution (the least the size question
// takes) to 16384, and at most max_png_pixels in all; the limits are said
// in pixels.  False when it is refused in a dialogue, which then asks for
// the size in inches.
static bool take_pixel_size(device& d, double& W, double& H) {
    png_state& st = state(d);
    const device_options& o = *d.options;
    const double dpi = st.resolution;
    if (!resolution_usable(dpi)) unusable_resolution();
    const double least = std::ceil(0.1 * dpi - 1e-9), most = 16384;
    const double px = o.size[0], py = o.size[1];
    const std::string given = option_given("size", o.size_text);
    const char* option = option_or_null(given);
    if (!(px >= least && px <= most && px == std::floor(px)))
        console_reject(option, "width outside valid range %.0f to %.0f whole pixels at %g dpi\n", least, most, dpi);
    else if (!(py >= least && py <= most && py == std::floor(py)))
        console_reject(option, "height outside valid range %.0f to %.0f whole pixels at %g dpi\n", least, most, dpi);
    else if (px * py > max_png_pixels)
        console_reject(option, "%.0f by %.0f pixels is more than the %.0f million pixels a PNG may have\n", px, py,
                       max_png_pixels / 1e6);
    else {
        W = px / dpi, H = py / dpi;
        return true;
    }
    // Asked again in inches, from the size question's usual default.
    st.ask_size = 1;
    W = 8.0, H = 6.25;
    return false;
}

static int png_init(device& d) {
    png_state& st = state(d);
    read_interface_config(d, st.config.data());
    if (d.options && d.options->dpi) st.resolution = d.options->dpi;
    picture_setup(d, st, take_pixel_size);

    const double dpi = st.resolution;
    if (!resolution_usable(dpi)) unusable_resolution();
    // W by H inches at R dots per inch are round(W R) by round(H R) pixels.
    const double px = std::round(st.plot_size[0] * dpi), py = std::round(st.plot_size[1] * dpi);
    if (px > 16384 || py > 16384)
        console_fail(1, nullptr, "the plot is too large for a PNG at that resolution (16384 pixels a side)");
    // The picture is held whole, 4 bytes a pixel: a bound on the pixels is
    // a bound on the memory (about 200 MB).
    if (px * py > max_png_pixels)
        console_fail(1, nullptr,
                     "a PNG of %.0f by %.0f pixels is more than the %.0f million pixels (about 200 MB) "
                     "zelkpng draws; give a smaller size or resolution",
                     px, py, max_png_pixels / 1e6);
    st.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(px), static_cast<int>(py));
    if (cairo_surface_status(st.surface) != CAIRO_STATUS_SUCCESS)
        console_fail(1, nullptr, "cairo cannot make the surface");
    st.cr = cairo_create(st.surface);
    // Drawn in device units of 1/300 inch, y downward as the core gives them.
    const double scale = dpi / 300;
    cairo_scale(st.cr, scale, scale);
    cairo_set_source_rgb(st.cr, 1, 1, 1);  // a white sheet
    cairo_paint(st.cr);
    cairo_set_line_cap(st.cr, CAIRO_LINE_CAP_ROUND);  // dots show
    cairo_set_line_join(st.cr, CAIRO_LINE_JOIN_ROUND);
    // Solid lines are painted into the image by line_painter.
    cairo_surface_flush(st.surface);
    // The lines end on whole device units: at 300, 150, 75 or 37.5 dpi a
    // lattice of 1, 2, 4 or 8 points a pixel.
    int lattice = 0;
    for (int n : {1, 2, 4, 8})
        if (dpi * n == 300) lattice = n;
    st.painter.attach(cairo_image_surface_get_data(st.surface), cairo_image_surface_get_width(st.surface),
                      cairo_image_surface_get_height(st.surface), cairo_image_surface_get_stride(st.surface), lattice);
    st.pixels_per_unit = scale;
    set_label_font(st.cr);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

// A run is painted into the pixels when it is solid, else stroked by cairo
// (whose dashes then lie along the whole path).
static void end_run(png_state& st) {
    if (!st.run.open) return;
    st.run.open = false;
    double rgb[3];
    picture_colour(st, st.run.run_pen, rgb);
    if (st.run.run_style == 0) {
        cairo_surface_flush(st.surface);
        st.painter.finish_run(rgb);
        cairo_surface_mark_dirty(st.surface);
        return;
    }
    cairo_set_source_rgb(st.cr, rgb[0], rgb[1], rgb[2]);
    cairo_set_line_width(st.cr, stroke_width(st.run.run_width));
    double dashes[8];
    const int n = dash_pattern(st.run.run_style, st.run.run_width, dashes);
    cairo_set_dash(st.cr, dashes, n, 0);
    cairo_stroke(st.cr);
}

static void png_line(device& d, int x0, int y0, int x1, int y1) {
    png_state& st = state(d);
    if (!st.output_open || !st.cr) return;
    const bool paint = st.style == 0;
    if (st.run.needs_new(x0, y0, x1, y1, st.pen, st.width, st.style)) {
        end_run(st);
        if (!paint) cairo_move_to(st.cr, x0, y0);
        st.run.start(x0, y0, st.pen, st.width, st.style);
    }
    if (paint) {
        const double k = st.pixels_per_unit;
        st.painter.segment(x0 * k, y0 * k, x1 * k, y1 * k, stroke_width(st.width) * k);
    } else {
        cairo_line_to(st.cr, x1, y1);
    }
    st.run.reach(x1, y1);
}

static void png_text(device& d, const char* s) {
    png_state& st = state(d);
    if (!st.output_open || !st.cr) return;
    end_run(st);  // what was drawn before lies under the text
    double rgb[3];
    picture_colour(st, st.pen, rgb);
    cairo_set_source_rgb(st.cr, rgb[0], rgb[1], rgb[2]);
    cairo_move_to(st.cr, st.text_x, st.text_y);
    cairo_show_text(st.cr, label_utf8(s).c_str());
    cairo_new_path(st.cr);
}

// A face, under what is drawn after it; its outline stroked a hair wide
// in its own colour too, so that two faces leave no seam between them.
static void png_fill(device& d, const int* xy, int n, const double rgb[3]) {
    png_state& st = state(d);
    if (!st.output_open || !st.cr || n < 3) return;
    end_run(st);
    cairo_new_path(st.cr);
    for (int i = 0; i < n; i++) cairo_line_to(st.cr, xy[2 * i], xy[2 * i + 1]);
    cairo_close_path(st.cr);
    cairo_set_source_rgb(st.cr, rgb[0], rgb[1], rgb[2]);
    cairo_fill_preserve(st.cr);
    cairo_set_line_width(st.cr, 1);
    cairo_set_dash(st.cr, nullptr, 0, 0);
    cairo_stroke(st.cr);
}

// A density's grid: the picture's pixels.
static void png_image_grid(device& d, int size[2], double unit[2]) {
    png_state& st = state(d);
    if (!st.surface) {
        size[0] = size[1] = 0;
        return;
    }
    size[0] = cairo_image_surface_get_width(st.surface);
    size[1] = cairo_image_surface_get_height(st.surface);
    unit[0] = unit[1] = 1 / st.pixels_per_unit;
}

// Written into the picture's pixels, under what is drawn after it.
static void png_image(device& d, const uint32_t* cells, int w, int h) {
    png_state& st = state(d);
    if (!st.output_open || !st.cr) return;
    end_run(st);
    cairo_surface_flush(st.surface);
    unsigned char* data = cairo_image_surface_get_data(st.surface);
    const int width = std::min(w, cairo_image_surface_get_width(st.surface));
    const int height = std::min(h, cairo_image_surface_get_height(st.surface));
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(st.surface));
    for (int y = 0; y < height; y++) {
        unsigned char* row = data + static_cast<size_t>(y) * stride;
        const uint32_t* in = cells + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int x = 0; x < width; x++)
            if (in[x] != IMAGE_CLEAR) std::memcpy(row + 4 * static_cast<size_t>(x), &in[x], 4);
    }
    cairo_surface_mark_dirty(st.surface);
}

static void png_close(device& d) {
    png_state& st = state(d);
    if (!st.output_open) return;
    if (st.cr) {
        end_run(st);
        cairo_destroy(st.cr);
        st.cr = nullptr;
        finish_surface(st.surface, write_png(st));
    }
    st.close();
}

const device_class png_device = {
    .name = "PDF and PNG (cairo)",  // (the name the usage has always given)
    .version = "1.0",
    .hardcopy = 1,
    // 8.0 by 6.25 inches until init gives the plot area; a width step is 3
    // units of 1/300 inch, as zelkps.
    .x_pixels = 2399, .y_pixels = 1874, .ndc_width = 1.0, .ndc_height = 0.72,
    .width_unit = 3,
    .setup = SETUP_FILE | SETUP_SIZE | SETUP_DPI,
    .create = create_state<png_state>,
    .destroy = destroy_state<png_state>,
    .config_table = config_of<png_state>,
    .init = png_init,
    .set_color = picture_set_color<png_state>,
    .move = picture_move<png_state>,
    .end_page = picture_end_page,
    .close = png_close,
    .line = png_line,
    .text = png_text,
    .character = nullptr,                               // a character is drawn as a text
    .set_linestyle = picture_set_linestyle<png_state>,  // dashes, by cairo
    .set_linewidth = picture_set_linewidth<png_state>,  // and widths, by the painters
    .text_box = picture_text_box,                       // the labels' font
    .decorated = 1,                                     // ticks unless --no-ticks
    .fill = png_fill,
    .image_grid = png_image_grid,
    .image = png_image,
    .modern = 1,  // no questions, tables
    .set_rgb = picture_set_rgb<png_state>,
    .fills_page = 1,  // the picture fills the page
};

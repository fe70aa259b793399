#include "cairo_device.h"
#include "cairo_testing.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <errno.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common.h"
#include "config.h"
#include "device.h"
#include "line_painter.h"
#include "pdf_file.h"
#include "png_file.h"
#include "error.h"
#include "program_exit.h"

// ---- state ------------------------------------------------------------------

static const double unit_inch = 1.0 / 300;  // as zelkps: the double nearest 1/300

// The PDF's creation date when SOURCE_DATE_EPOCH gives none: the same
// command gives the same bytes.
static const char fixed_date[] = "2026-01-01T00:00:00Z";

// The longest solid path given to cairo at once, in segments.
static const long max_run = 1000;

// The labels' size in device units: zelkps's 0.181 inch.
static const double label_size = 54.3;

// The largest PNG drawn, in pixels.
static const double max_png_pixels = 50e6;

// What a PDF's text needs of a character of the labels' font: its glyph
// in the file and the advance cairo sets it with.
struct pdf_char {
    int glyph;
    double advance;
};

struct cairo_state {
    explicit cairo_state(bool as_pdf) : pdf(as_pdf) {}
    cairo_state(const cairo_state&) = delete;
    ~cairo_state() { free(output_file); }

    FILE* out = nullptr;
    int output_open = 0;
    const bool pdf;  // a PDF page, else a PNG image
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int pen = 0, width = 1, style = 0;  // what the next segment is drawn with
    int text_x = 0, text_y = 0;         // where move left the text position
    path_run run;                       // the path being built, if open
    line_painter painter;               // a PNG's solid lines
    std::unique_ptr<pdf_file> page;     // a PDF's page, cairo giving only the letters' outlines
    double pixels_per_unit = 1;
    // A PDF's text: the file's glyph of each glyph index (-1: none yet),
    // the characters met so far, and a label's glyphs being written.
    std::vector<int> glyph_numbers;
    static constexpr uint32_t direct_chars = 0x800;
    std::vector<pdf_char> direct = std::vector<pdf_char>(direct_chars, pdf_char{-1, 0});
    std::unordered_map<uint32_t, pdf_char> pdf_chars;
    std::vector<int> shown;
    // Set-up answers, filled by the configuration keys.
    int16_t ask_size = 1, ask_file = 0;  // ask the size, not the file
    double plot_size[2] = {8.0, 6.25};
    double resolution = 150.0;  // PNG pixels per inch
    char* output_file = nullptr;
    const config_param config[6] = {
        {'s', CFG_DOUBLE, &ask_size, &plot_size[0], 2},
        {'w', CFG_DOUBLE, &ask_size, &plot_size[0], 0},
        {'h', CFG_DOUBLE, &ask_size, &plot_size[1], 0},
        {'f', CFG_STRING, &ask_file, &output_file, 1},
        {'r', CFG_DOUBLE, nullptr, &resolution, 1},
        {0, 0, nullptr, nullptr, 0},
    };
};

static cairo_state& state(device& d) { return state_of<cairo_state>(d); }
static void* create_pdf() { return new cairo_state(true); }
static void* create_png() { return new cairo_state(false); }

void cairo_attach(device& d, FILE* f) {
    state(d).out = f;
    set_plot_area(d, 8.0, 6.25, unit_inch);
}

// ---- set-up -----------------------------------------------------------------

static cairo_status_t write_out(void* closure, const unsigned char* data, unsigned int length) {
    cairo_state& st = *static_cast<cairo_state*>(closure);
    if (fwrite(data, 1, length, st.out) == length) return CAIRO_STATUS_SUCCESS;
    note_write_error(st.out, errno);
    return CAIRO_STATUS_WRITE_ERROR;
}

// SOURCE_DATE_EPOCH (seconds since 1970, UTC) as an ISO 8601 date, else the
// fixed one.
static std::string creation_date() {
    const char* epoch = environment("SOURCE_DATE_EPOCH");
    char* end = nullptr;
    const long long seconds = epoch ? strtoll(epoch, &end, 10) : -1;
    if (!epoch || end == epoch || *end || seconds < 0 || seconds > 253402300799LL) return fixed_date;
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc;
    gmtime_r(&t, &utc);
    char date[32];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return date;
}

// The same in PDF's form, D:YYYYMMDDHHmmSSZ.
static std::string pdf_date() {
    std::string date = "D:";
    for (char c : creation_date())
        if (c >= '0' && c <= '9') date += c;
    return date + "Z";
}

// The file of the font fontconfig gives for `name`, or "".
static std::string font_file_for(const char* name) {
    std::string file;
    if (!FcInit()) return file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) return file;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// The labels' font: DejaVu Sans Bold, or what fontconfig gives for it (the
// closest bold sans-serif), read once through FreeType.
static void set_label_font(cairo_t* cr) {
    static FT_Library library = nullptr;
    static FT_Face face = nullptr;
    static cairo_font_face_t* font = nullptr;
    if (!font && !library && FT_Init_FreeType(&library) == 0) {
        const std::string file = font_file_for("DejaVu Sans:bold");
        if (!file.empty() && FT_New_Face(library, file.c_str(), 0, &face) == 0)
            font = cairo_ft_font_face_create_for_ft_face(face, 0);
    }
    if (font && cairo_font_face_status(font) == CAIRO_STATUS_SUCCESS)
        cairo_set_font_face(cr, font);
    else
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
}

// The PNG is written by png_file.cpp, which makes the file of a plot at a
// fraction of the cost of cairo's own writer (which tries every filter on
// every row through zlib's general deflate).
static cairo_status_t write_png(cairo_state& st) {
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
                                   [&st](const unsigned char* d, size_t n) {
                                       return write_out(&st, d, static_cast<unsigned>(n)) ==
                                              CAIRO_STATUS_SUCCESS;
                                   });
    return ok ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

[[noreturn]] static void cairo_failed(const char* what) {
    console_fail(1, nullptr, "%s", what);
}

static bool resolution_usable(double dpi) { return dpi >= 10 && dpi <= 2400; }

// A size given in pixels (--size 1200px,900px), taken whole: each side from
// the pixels of 0.1 inch at the resolution (the least the size question
// takes) to 16384, and at most max_png_pixels in all; the limits are said
// in pixels.  False when it is refused in a dialogue, which then asks for
// the size in inches.
static bool take_pixel_size(device& d, double& W, double& H) {
    cairo_state& st = state(d);
    const device_options& o = *d.options;
    const double dpi = st.resolution;
    if (!resolution_usable(dpi)) cairo_failed("the resolution must lie between 10 and 2400 dpi");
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

static int cairo_init(device& d) {
    cairo_state& st = state(d);
    read_interface_config(d, st.config);
    const device_options* o = d.options;
    const bool in_pixels = o && o->has_size && o->size_in_pixels;
    if (o && o->dpi) st.resolution = o->dpi;
    if (o && o->has_size && !in_pixels) {
        st.plot_size[0] = o->size[0], st.plot_size[1] = o->size[1];
        st.ask_size = 0;
    }
    st.out = settle_output(d, st.ask_file, st.output_file, "Enter output file (default %s): ", true);
    st.output_open = 1;
    double W = st.plot_size[0], H = st.plot_size[1];
    // A size in pixels is taken whole, not to hundredths of an inch.
    if (!(in_pixels && take_pixel_size(d, W, H)))
        plotter_ask_size(st.ask_size, W, H, 48.0, o && o->has_size && !in_pixels ? o->size_text : nullptr);
    set_plot_area(d, W, H, unit_inch);

    // Drawn in device units of 1/300 inch, y downward as the core gives them.
    double scale;
    if (st.pdf) {
        // The page is written by pdf_file as it is drawn; cairo makes the
        // labels' outlines on a surface of its own, in the page's units.
        scale = 1;
        st.page = std::make_unique<pdf_file>();
        if (!st.page->begin(st.out, d.x_pixels, d.y_pixels, 72.0 / 300)) {
            note_write_error(st.out, st.page->error());
            st.output_open = 0;
            close_output(st.out);
            throw zelk_error(1, "");
        }
        // Unbounded: an image surface would leave out the letters outside it.
        st.surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    } else {
        const double dpi = st.resolution;
        if (!resolution_usable(dpi)) cairo_failed("the resolution must lie between 10 and 2400 dpi");
        scale = dpi / 300;
        // W by H inches at R dots per inch are round(W R) by round(H R) pixels.
        const double px = std::round(W * dpi), py = std::round(H * dpi);
        if (px > 16384 || py > 16384)
            cairo_failed("the plot is too large for a PNG at that resolution (16384 pixels a side)");
        // The picture is held whole, 4 bytes a pixel: a bound on the pixels
        // is a bound on the memory (about 200 MB).
        if (px * py > max_png_pixels) {
            char why[200];
            snprintf(why, sizeof why,
                     "a PNG of %.0f by %.0f pixels is more than the %.0f million pixels (about 200 MB) "
                     "zelkpng draws; give a smaller size or resolution",
                     px, py, max_png_pixels / 1e6);
            cairo_failed(why);
        }
        st.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(px),
                                                static_cast<int>(py));
    }
    if (cairo_surface_status(st.surface) != CAIRO_STATUS_SUCCESS) cairo_failed("cairo cannot make the surface");
    st.cr = cairo_create(st.surface);
    cairo_scale(st.cr, scale, scale);
    if (!st.pdf) {
        cairo_set_source_rgb(st.cr, 1, 1, 1);  // a white sheet
        cairo_paint(st.cr);
    }
    cairo_set_line_cap(st.cr, CAIRO_LINE_CAP_ROUND);  // dots show
    cairo_set_line_join(st.cr, CAIRO_LINE_JOIN_ROUND);
    if (st.pdf) {
        // Outlines as the font draws them, not fitted to a pixel grid.
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_set_font_options(st.cr, o);
        cairo_font_options_destroy(o);
    } else {
        // Solid lines are painted into the image by line_painter.
        cairo_surface_flush(st.surface);
        st.painter.attach(cairo_image_surface_get_data(st.surface), cairo_image_surface_get_width(st.surface),
                          cairo_image_surface_get_height(st.surface), cairo_image_surface_get_stride(st.surface));
        st.pixels_per_unit = scale;
    }
    set_label_font(st.cr);
    cairo_set_font_size(st.cr, label_size);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

// A run is painted into a PNG's pixels when it is solid, else stroked by
// cairo (whose dashes then lie along the whole path).
static bool painted(const cairo_state& st, int style) { return !st.pdf && style == 0; }

static void end_run(cairo_state& st) {
    if (!st.run.open) return;
    double rgb[3];
    pen_colour(st.run.run_pen, rgb);
    if (st.page) {
        st.page->stroke();
        st.run.open = false;
        return;
    }
    if (painted(st, st.run.run_style)) {
        cairo_surface_flush(st.surface);
        st.painter.finish_run(rgb);
        cairo_surface_mark_dirty(st.surface);
        st.run.open = false;
        return;
    }
    cairo_set_source_rgb(st.cr, rgb[0], rgb[1], rgb[2]);
    cairo_set_line_width(st.cr, stroke_width(st.run.run_width));
    double dashes[8];
    const int n = dash_pattern(st.run.run_style, st.run.run_width, dashes);
    cairo_set_dash(st.cr, dashes, n, 0);
    cairo_stroke(st.cr);
    st.run.open = false;
}

static void cairo_line(device& d, int x0, int y0, int x1, int y1) {
    cairo_state& st = state(d);
    if (!st.output_open || !st.cr) return;
    // A solid run is stroked every so many segments: cairo strokes a path in
    // time and memory that grow faster than its length (a million points
    // as one path took seconds and hundreds of megabytes).
    const bool paint = painted(st, st.style);
    if (st.run.needs_new(x0, y0, x1, y1, st.pen, st.width, st.style) ||
        (!paint && st.run.segments >= max_run && st.style == 0)) {
        end_run(st);
        if (st.page) {
            double rgb[3], dashes[8];
            pen_colour(st.pen, rgb);
            const int n = dash_pattern(st.style, st.width, dashes);
            st.page->stroke_style(rgb, stroke_width(st.width), dashes, n);
            st.page->move_to(x0, y0);
        } else if (!paint) {
            cairo_move_to(st.cr, x0, y0);
        }
        st.run.start(x0, y0, st.pen, st.width, st.style);
    }
    if (st.page) {
        st.page->line_to(x1, y1);
    } else if (paint) {
        const double k = st.pixels_per_unit;
        st.painter.segment(x0 * k, y0 * k, x1 * k, y1 * k, stroke_width(st.width) * k);
    } else {
        cairo_line_to(st.cr, x1, y1);
    }
    st.run.reach(x1, y1);
}

static void cairo_move(device& d, int x, int y) {
    cairo_state& st = state(d);
    st.text_x = x;
    st.text_y = y;
}

// The current path of `cr` given to the page (a glyph's outline).
static void write_outline(pdf_file& page, cairo_t* cr) {
    cairo_path_t* path = cairo_copy_path(cr);
    if (path->status == CAIRO_STATUS_SUCCESS && path->num_data > 0) {
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
            const cairo_path_data_t* p = &path->data[i];
            switch (p->header.type) {
            case CAIRO_PATH_MOVE_TO: {
                // (cairo starts a subpath again after each close: a move
                // with nothing after it draws nothing.)
                const int next = i + p->header.length;
                if (next < path->num_data && path->data[next].header.type != CAIRO_PATH_MOVE_TO)
                    page.move_to(p[1].point.x, p[1].point.y);
                break;
            }
            case CAIRO_PATH_LINE_TO: page.line_to(p[1].point.x, p[1].point.y); break;
            case CAIRO_PATH_CURVE_TO:
                page.curve_to(p[1].point.x, p[1].point.y, p[2].point.x, p[2].point.y, p[3].point.x, p[3].point.y);
                break;
            case CAIRO_PATH_CLOSE_PATH: page.close_path(); break;
            }
        }
        page.fill();
    }
    cairo_path_destroy(path);
}

// The file's glyph of a glyph index, made on its first use.
static int pdf_glyph(cairo_state& st, unsigned long index, double advance, uint32_t code_point) {
    if (index >= st.glyph_numbers.size()) st.glyph_numbers.resize(index + 1, -1);
    int& number = st.glyph_numbers[index];
    if (number >= 0) return number;
    cairo_new_path(st.cr);
    const cairo_glyph_t at_origin = {index, 0, 0};
    cairo_glyph_path(st.cr, &at_origin, 1);
    st.page->begin_glyph();
    write_outline(*st.page, st.cr);
    number = st.page->end_glyph(advance, code_point);
    cairo_new_path(st.cr);
    return number;
}

// A character (a code point) as cairo sets it: its glyph index, as
// cairo_scaled_font_text_to_glyphs finds it, and the glyph's advance.
static const pdf_char& pdf_char_of(cairo_state& st, uint32_t code_point) {
    // (The first code points straight from a table: a label of millions
    // of letters looks each one up.)
    if (code_point < cairo_state::direct_chars && st.direct[code_point].glyph >= 0) return st.direct[code_point];
    auto known = st.pdf_chars.find(code_point);
    if (known != st.pdf_chars.end()) return known->second;
    cairo_scaled_font_t* font = cairo_get_scaled_font(st.cr);
    std::string utf8;
    put_utf8(utf8, code_point);
    cairo_glyph_t* glyphs = nullptr;
    int n = 0;
    unsigned long index = 0;
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &n,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        n == 1)
        index = glyphs[0].index;
    cairo_glyph_free(glyphs);
    // One glyph at 0: its extents' advance is the glyph's own.
    const cairo_glyph_t at_origin = {index, 0, 0};
    cairo_text_extents_t e;
    cairo_scaled_font_glyph_extents(font, &at_origin, 1, &e);
    const pdf_char c = {pdf_glyph(st, index, e.x_advance, code_point), e.x_advance};
    if (code_point < cairo_state::direct_chars) return st.direct[code_point] = c;
    return st.pdf_chars[code_point] = c;
}

// The next code point of valid UTF-8 (label_utf8's), advancing `at`.
static uint32_t next_code_point(const std::string& s, size_t& at) {
    const unsigned char c = static_cast<unsigned char>(s[at++]);
    if (c < 0x80) return c;
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    uint32_t cp = c & (0x3F >> more);
    for (int k = 0; k < more && at < s.size(); k++) cp = cp << 6 | (static_cast<unsigned char>(s[at++]) & 0x3F);
    return cp;
}

// A label on the PDF page: text of the file's glyphs, each where cairo
// sets it (as cairo_text_path would: from the label's start, each glyph
// its predecessor's advance further on).  Only the glyphs from the first
// to the last on the page are written (no reader shows the others), and
// the setting stops once the letters have passed the page's right edge,
// so that a label of millions of letters costs what its part on the page
// costs, besides reading it.
static void pdf_label(cairo_state& st, const device& d, const std::string& text, const double rgb[3]) {
    const double width = d.x_pixels, height = d.y_pixels;
    const double x0 = st.text_x, y = st.text_y;
    // Further than any letter's ink reaches from its origin.
    const double reach = 4 * label_size;
    if (y < -reach || y > height + reach) return;  // above or below the page
    std::vector<int>& shown = st.shown;
    shown.clear();
    double x = x0, first_x = 0;
    size_t last_on_page = 0;  // in `shown`, one past it
    bool forward = true;      // (a glyph that sets leftward: every glyph is looked at)
    for (size_t at = 0; at < text.size() && !(forward && x > width + reach);) {
        const pdf_char& c = pdf_char_of(st, next_code_point(text, at));
        if (c.advance < 0) forward = false;
        bool on_page = false;
        if (st.page->glyph_inked(c.glyph)) {
            const double* box = st.page->glyph_box(c.glyph);
            on_page = x + box[2] >= 0 && x + box[0] <= width && y + box[3] >= 0 && y + box[1] <= height;
        }
        if (on_page && shown.empty()) first_x = x;
        if (!shown.empty() || on_page) shown.push_back(c.glyph);
        if (on_page) last_on_page = shown.size();
        x += c.advance;  // as cairo adds it
    }
    if (last_on_page == 0) return;
    st.page->fill_colour(rgb);
    st.page->show_glyphs(first_x, y, shown.data(), last_on_page);
}

static void cairo_text(device& d, const char* s) {
    cairo_state& st = state(d);
    if (!st.output_open || !st.cr) return;
    end_run(st);  // what was drawn before lies under the text
    double rgb[3];
    pen_colour(st.pen, rgb);
    if (st.page) {
        // The letters' outlines: no font to subset and embed, which would
        // cost more than the rest of the page.
        pdf_label(st, d, label_utf8(s), rgb);
        return;
    }
    cairo_set_source_rgb(st.cr, rgb[0], rgb[1], rgb[2]);
    cairo_move_to(st.cr, st.text_x, st.text_y);
    cairo_show_text(st.cr, label_utf8(s).c_str());
    cairo_new_path(st.cr);
}

// A face, under what is drawn after it; its outline stroked a hair wide
// in its own colour too, so that two faces leave no seam between them.
static void cairo_fill(device& d, const int* xy, int n, const double rgb[3]) {
    cairo_state& st = state(d);
    if (!st.output_open || !st.cr || n < 3) return;
    end_run(st);
    if (st.page) {
        st.page->fill_colour(rgb);
        for (int i = 0; i < n; i++) {
            if (i == 0)
                st.page->move_to(static_cast<double>(xy[0]), static_cast<double>(xy[1]));
            else
                st.page->line_to(static_cast<double>(xy[2 * i]), static_cast<double>(xy[2 * i + 1]));
        }
        st.page->close_path();
        st.page->fill();
        return;
    }
    cairo_new_path(st.cr);
    for (int i = 0; i < n; i++) cairo_line_to(st.cr, xy[2 * i], xy[2 * i + 1]);
    cairo_close_path(st.cr);
    cairo_set_source_rgb(st.cr, rgb[0], rgb[1], rgb[2]);
    cairo_fill_preserve(st.cr);
    cairo_set_line_width(st.cr, 1);
    cairo_set_dash(st.cr, nullptr, 0, 0);
    cairo_stroke(st.cr);
}

static void cairo_set_linestyle(device& d, int n) { state(d).style = clamp_int(n, 0, 8); }

static void cairo_set_linewidth(device& d, int w) { state(d).width = clamp_int(w, 1, 25); }

static void cairo_set_color(device& d, int pen) { state(d).pen = clamp_int(pen, 0, 15); }

static void cairo_end_page(device&) {}

static void cairo_close(device& d) {
    cairo_state& st = state(d);
    if (!st.output_open) return;
    if (st.cr) {
        end_run(st);
        cairo_destroy(st.cr);
        cairo_status_t status = CAIRO_STATUS_SUCCESS;
        if (st.page) {
            if (!st.page->finish("ZELK " ZELK_VERSION " (zelkpdf)", pdf_date())) {
                note_write_error(st.out, st.page->error());
                status = CAIRO_STATUS_WRITE_ERROR;
            }
            st.page.reset();
        } else {
            status = write_png(st);
        }
        cairo_surface_finish(st.surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(st.surface);
        cairo_surface_destroy(st.surface);
        st.cr = nullptr;
        st.surface = nullptr;
        // A failed write is the output file's: close_output reports it, with
        // the system's reason.  Anything else is cairo's own.
        if (status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR) {
                    console_fail(1, nullptr, "cairo could not make the plot: %s", cairo_status_to_string(status));
        }
    }
    st.output_open = 0;
    close_output(st.out);
    st.out = nullptr;
}

static const config_param* cairo_config(device& d) { return state(d).config; }

static void destroy_cairo(void* state) {
    abandon_outputs_of(state);
    delete static_cast<cairo_state*>(state);
}

// DejaVu Sans Bold at 54.3 units, the labels' font.
static void cairo_text_box(device&, const char* s, int box[3]) { vector_text_box(s, box); }

// The two programs differ in their output alone.
static constexpr device_class cairo_class(void* (*create)(), unsigned setup) {
    return {
        .name = "PDF and PNG (cairo)",
        .version = "1.0",
        .hardcopy = 1,
        // 8.0 by 6.25 inches until init gives the plot area; a width step
        // is 3 units of 1/300 inch, as zelkps.
        .x_pixels = 2399, .y_pixels = 1874, .ndc_width = 1.0, .ndc_height = 0.72,
        .width_unit = 3,
        .setup = setup,
        .create = create,
        .destroy = destroy_cairo,
        .config_table = cairo_config,
        .init = cairo_init,
        .set_color = cairo_set_color,
        .move = cairo_move,
        .end_page = cairo_end_page,
        .close = cairo_close,
        .line = cairo_line,
        .text = cairo_text,
        .character = nullptr,                  // a character is drawn as a text
        .set_linestyle = cairo_set_linestyle,  // dashes
        .set_linewidth = cairo_set_linewidth,  // and widths, by the painters
        .text_box = cairo_text_box,
        .decorated = 1,                        // ticks unless --no-ticks
        .fill = cairo_fill,
    };
}

const device_class pdf_device = cairo_class(create_pdf, SETUP_FILE | SETUP_SIZE);
const device_class png_device = cairo_class(create_png, SETUP_FILE | SETUP_SIZE | SETUP_DPI);

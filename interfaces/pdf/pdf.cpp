#include "pdf.h"

#include <cairo.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common.h"
#include "config.h"
#include "device.h"
#include "error.h"
#include "label_font.h"
#include "pdf_file.h"

// ---- state ------------------------------------------------------------------

// The PDF's creation date when SOURCE_DATE_EPOCH gives none: the same
// command gives the same bytes.
static const char fixed_date[] = "2026-01-01T00:00:00Z";

// The longest solid path, in segments: a longer run is stroked in pieces,
// as it was when cairo drew the page (whose stroking cost grew faster
// than a path's length), so that the page's paths stay as they were.
static const long max_run = 1000;

// What a PDF's text needs of a character of the labels' font: its glyph
// in the file and the advance cairo sets it with.
struct pdf_char {
    int glyph;
    double advance;
};

struct pdf_state : picture_state {
    // The PNG's resolution, which the PDF's configuration takes and leaves
    // alone: one configuration file serves both.
    double resolution = 150.0;
    std::array<config_param, 6> config = picture_config_table(*this, &resolution);
    std::unique_ptr<pdf_file> page;  // the page, written as it is drawn
    // cairo gives the labels' outlines, drawn on a surface of its own.
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    label_font_loader font_loader;  // the labels' font, read beside the data
    // The file's glyph of each glyph index (-1: none yet), the characters
    // met so far, and a label's glyphs being written.
    std::vector<int> glyph_numbers;
    static constexpr uint32_t direct_chars = 0x800;
    std::vector<pdf_char> direct = std::vector<pdf_char>(direct_chars, pdf_char{-1, 0});
    std::unordered_map<uint32_t, pdf_char> pdf_chars;
    std::vector<int> shown;
    ~pdf_state() {  // (a run that ended before close)
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

static pdf_state& state(device& d) { return state_of<pdf_state>(d); }

// ---- set-up -----------------------------------------------------------------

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

static int pdf_init(device& d) {
    pdf_state& st = state(d);
    read_interface_config(d, st.config.data());
    picture_setup(d, st);
    // Drawn in device units of 1/300 inch, y downward as the core gives them.
    st.page = std::make_unique<pdf_file>();
    if (!st.page->begin(st.out, d.x_pixels, d.y_pixels, 72.0 / 300)) {
        note_write_error(st.out, st.page->error());
        st.close();
        throw zelk_error(1, "");
    }
    // The labels' outlines, in the page's units.  Unbounded: an image
    // surface would leave out the letters outside it.
    st.surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    if (cairo_surface_status(st.surface) != CAIRO_STATUS_SUCCESS)
        console_fail(1, nullptr, "cairo cannot make the surface");
    st.cr = cairo_create(st.surface);
    // Outlines as the font draws them, not fitted to a pixel grid.
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(st.cr, o);
    cairo_font_options_destroy(o);
    set_label_font(st.cr);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

static void end_run(pdf_state& st) {
    if (!st.run.open) return;
    st.page->stroke();
    st.run.open = false;
}

static void pdf_line(device& d, int x0, int y0, int x1, int y1) {
    pdf_state& st = state(d);
    if (!st.output_open || !st.cr) return;
    if (st.run.needs_new(x0, y0, x1, y1, st.pen, st.width, st.style) ||
        (st.run.segments >= max_run && st.style == 0)) {
        end_run(st);
        double rgb[3], dashes[8];
        picture_colour(st, st.pen, rgb);
        const int n = dash_pattern(st.style, st.width, dashes);
        st.page->stroke_style(rgb, stroke_width(st.width), dashes, n);
        st.page->move_to(x0, y0);
        st.run.start(x0, y0, st.pen, st.width, st.style);
    }
    st.page->line_to(x1, y1);
    st.run.reach(x1, y1);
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
static int pdf_glyph(pdf_state& st, unsigned long index, double advance, uint32_t code_point) {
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
static const pdf_char& pdf_char_of(pdf_state& st, uint32_t code_point) {
    // (The first code points straight from a table: a label of millions
    // of letters looks each one up.)
    if (code_point < pdf_state::direct_chars && st.direct[code_point].glyph >= 0) return st.direct[code_point];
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
    if (code_point < pdf_state::direct_chars) return st.direct[code_point] = c;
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

// A label on the page: text of the file's glyphs, each where cairo sets it
// (as cairo_text_path would: from the label's start, each glyph its
// predecessor's advance further on).  Only the glyphs from the first to
// the last on the page are written (no reader shows the others), and the
// setting stops once the letters have passed the page's right edge, so
// that a label of millions of letters costs what its part on the page
// costs, besides reading it.  The letters' outlines: no font to subset and
// embed, which would cost more than the rest of the page.
static void pdf_text(device& d, const char* s) {
    pdf_state& st = state(d);
    if (!st.output_open || !st.cr) return;
    end_run(st);  // what was drawn before lies under the text
    const std::string text = label_utf8(s);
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
    double rgb[3];
    picture_colour(st, st.pen, rgb);
    st.page->fill_colour(rgb);
    st.page->show_glyphs(first_x, y, shown.data(), last_on_page);
}

// A face, under what is drawn after it.
static void pdf_fill(device& d, const int* xy, int n, const double rgb[3]) {
    pdf_state& st = state(d);
    if (!st.output_open || !st.cr || n < 3) return;
    end_run(st);
    st.page->fill_colour(rgb);
    for (int i = 0; i < n; i++) {
        if (i == 0)
            st.page->move_to(static_cast<double>(xy[0]), static_cast<double>(xy[1]));
        else
            st.page->line_to(static_cast<double>(xy[2 * i]), static_cast<double>(xy[2 * i + 1]));
    }
    st.page->close_path();
    st.page->fill();
}

static void pdf_close(device& d) {
    pdf_state& st = state(d);
    if (!st.output_open) return;
    if (st.cr) {
        end_run(st);
        cairo_destroy(st.cr);
        st.cr = nullptr;
        cairo_status_t status = CAIRO_STATUS_SUCCESS;
        if (!st.page->finish("ZELK " ZELK_VERSION " (zelkpdf)", pdf_date())) {
            note_write_error(st.out, st.page->error());
            status = CAIRO_STATUS_WRITE_ERROR;
        }
        st.page.reset();
        finish_surface(st.surface, status);
    }
    st.close();
}

const device_class pdf_device = {
    .name = "PDF and PNG (cairo)",  // (the name the usage has always given)
    .version = "1.0",
    .hardcopy = 1,
    // 8.0 by 6.25 inches until init gives the plot area; a width step is 3
    // units of 1/300 inch, as zelkps.
    .x_pixels = 2399, .y_pixels = 1874, .ndc_width = 1.0, .ndc_height = 0.72,
    .width_unit = 3,
    .setup = SETUP_FILE | SETUP_SIZE,
    .create = create_state<pdf_state>,
    .destroy = destroy_state<pdf_state>,
    .config_table = config_of<pdf_state>,
    .init = pdf_init,
    .set_color = picture_set_color<pdf_state>,
    .move = picture_move<pdf_state>,
    .end_page = picture_end_page,
    .close = pdf_close,
    .line = pdf_line,
    .text = pdf_text,
    .character = nullptr,                               // a character is drawn as a text
    .set_linestyle = picture_set_linestyle<pdf_state>,  // dashes
    .set_linewidth = picture_set_linewidth<pdf_state>,  // and widths, in the page
    .text_box = picture_text_box,                       // the labels' font
    .decorated = 1,                                     // ticks unless --no-ticks
    .fill = pdf_fill,
    .modern = 1,  // no questions, tables
    .set_rgb = picture_set_rgb<pdf_state>,
    .fills_page = 1,  // the picture fills the page
    // (Lines not deferred: a segment is little work here, compressing the
    // page at the end the most; handing them over cost more than it gave.)
};

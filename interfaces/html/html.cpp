/*
 * Records what the core draws instead of rasterizing it, and writes one HTML page at close. World
 * lines become strips of float points measured from the first view's centre. Marker strokes are
 * deduplicated into glyphs, and their positions are stored separately. Texts, page lines, fills
 * and fanned faces are kept in their own lists. The current part, pen, width and style are stamped
 * on each item as it arrives. html_world_part sets the part and takes the first view. A world
 * point opens drawing tied to that point, and end_point_drawing closes it into a marker before the
 * next point, part change or page write. write_page emits the small items as JSON, the float and
 * byte arrays as base64 script elements, and the page's inlined style and script.
 */
#include "html.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common.h"
#include "config.h"
#include "device.h"

// The page's code (page.js, page.css, put here by the build), in pieces.
extern const char* const page_js[];
// Both arrays end with a null pointer; write_page prints pieces until it meets one.
extern const char* const page_css[];

// ---- state ------------------------------------------------------------------

namespace {

// A polyline of the world's lines: points first .. first + count - 1 of
// the points, in one pen, width and style.
struct strip {
    // first and count count points, not floats: point i sits at floats 3i to 3i+2 of
    // html_state::points.
    size_t first = 0, count = 0;
    // part, like pen, width and style, is taken when the strip starts; a change of any of them
    // starts a new strip.
    int pen = 0, width = 1, style = 0, part = 0;
};

// Markers of one symbol (a glyph: its strokes as offsets from the point)
// in one pen: positions first .. first + count - 1 of the marker points.
struct marker_run {
    // glyph is an index into html_state::glyphs; first counts points of marker_points, three
    // floats each.
    size_t first = 0, count = 0;
    int glyph = 0, pen = 0, part = 0;
};

// A text: at a world point (with an offset from its device point), or on
// the page.
struct text_item {
    bool at_point = false;
    // The world point minus the view's centre, the same shift the lines' points get; unused for
    // page texts.
    double w[3] = {0, 0, 0};
    int x = 0, y = 0;  // the offset, or the page point
    int pen = 0, part = 0;
    std::string s;
};

// A line laid out on the page (ticks, a key's sample, the colour bar's
// frame).
struct page_line {
    // width is the core's width step; write_page turns it into a stroke width and a dash pattern
    // only when the page is written.
    int x0, y0, x1, y1, pen, width, style, part;
};

struct page_fill {
    // n x,y pairs in device units, copied as html_fill received them; a fill with fewer than three
    // corners is never kept.
    std::vector<int> xy;
    double rgb[3];
    int part;
};

// Fields used here but not declared (pen, width, style, text position, plot size, the output) come
// from the picture_state base.
struct html_state : picture_state {
    double resolution = 150.0;  // pixels per inch, as zelkpng
    // The table is given the resolution's address, so read_interface_config in html_init can set
    // it before a dpi option overrides it.
    std::array<config_param, 6> config = picture_config_table(*this, &resolution);

    // Only the first part that brings a view sets it, and every stored point is measured from its
    // centre.
    world_view view{};  // the first frame's
    bool have_view = false;
    int part = WORLD_DATA;

    std::vector<float> points;  // the lines' points, x y z from the box's centre
    std::vector<strip> strips;
    // Kept unshifted in double, so html_world_line can compare the next line's start exactly.
    double last[3] = {0, 0, 0};  // the last point, as given

    std::vector<std::vector<int>> glyphs;
    // Maps a stroke list to its index in glyphs, so identical markers share one glyph on the page.
    std::map<std::vector<int>, int> glyph_ids;
    std::vector<float> marker_points;
    std::vector<marker_run> markers;

    // The drawing that belongs to a world point, while it lasts.
    bool at_point = false;
    double point[3] = {0, 0, 0};
    double point_x = 0, point_y = 0;
    // Segments as x0 y0 x1 y1 offsets from the rounded device position of the current point,
    // gathered while at_point holds.
    std::vector<int> strokes;

    std::vector<text_item> texts;
    std::vector<page_line> lines;
    std::vector<page_fill> fills;
    std::vector<float> hiding;          // triangles that hide, the background's colour
    std::vector<float> faces;           // coloured triangles
    // Four bytes per vertex of faces; alpha is always 255.
    std::vector<uint8_t> face_colours;  // r g b a vertex
};

html_state& state(device& d) { return state_of<html_state>(d); }

const double unit_inch = 1.0 / 300;

// The centre is subtracted in double and only the difference is narrowed; three floats are
// appended per point.
void put_float(std::vector<float>& out, const double p[3], const double centre[3]) {
    for (int k = 0; k < 3; k++) out.push_back(static_cast<float>(p[k] - centre[k]));
}

// ---- set-up -----------------------------------------------------------------

int html_init(device& d) {
    html_state& st = state(d);
    read_interface_config(d, st.config.data());
    // A dpi option wins over the configured resolution.
    if (d.options && d.options->dpi) st.resolution = d.options->dpi;
    picture_setup(d, st);
    // The negated test also rejects a NaN resolution, which passes neither comparison.
    if (!(st.resolution >= 10 && st.resolution <= 2400))
        console_fail(1, nullptr, "the resolution must lie between 10 and 2400 dpi");
    return 0;
}

// ---- drawing ----------------------------------------------------------------

// A marker's strokes (or a label's) end: the glyph is kept once, the marker
// as its point.
void end_point_drawing(html_state& st) {
    // A world point with no line strokes, for example one that carried only a text, leaves no
    // marker.
    if (st.strokes.empty()) return;
    auto found = st.glyph_ids.find(st.strokes);
    int id;
    if (found == st.glyph_ids.end()) {
        id = static_cast<int>(st.glyphs.size());
        st.glyphs.push_back(st.strokes);
        st.glyph_ids.emplace(st.strokes, id);
    } else {
        id = found->second;
    }
    st.strokes.clear();
    // at is the index the new point will have, counted in points.
    const size_t at = st.marker_points.size() / 3;
    // A run continues only while glyph, pen and part all match; for example, three equal markers
    // in pen 2 make one run with count 3.
    if (st.markers.empty() || st.markers.back().glyph != id || st.markers.back().pen != st.pen ||
        st.markers.back().part != st.part)
        st.markers.push_back({at, 0, id, st.pen, st.part});
    st.markers.back().count++;
    put_float(st.marker_points, st.point, st.view.centre);
}

void html_world_point(device& d, const double* p, double x, double y) {
    html_state& st = state(d);
    // Strokes gathered so far belong to the previous point, so they are closed into its marker
    // before the point changes.
    end_point_drawing(st);
    // A null point ends point-bound drawing; html_line then lays lines on the page again.
    st.at_point = p != nullptr;
    if (p) {
        for (int k = 0; k < 3; k++) st.point[k] = p[k];
        st.point_x = x, st.point_y = y;
    }
}

void html_line(device& d, int x0, int y0, int x1, int y1) {
    html_state& st = state(d);
    if (st.at_point) {
        // Offsets are taken from the rounded device point: at point_x 100.6, dx is 101, and a line
        // from x 100 to 110 is kept as -1 to 9.
        const int dx = static_cast<int>(std::lround(st.point_x)), dy = static_cast<int>(std::lround(st.point_y));
        st.strokes.insert(st.strokes.end(), {x0 - dx, y0 - dy, x1 - dx, y1 - dy});
        return;
    }
    // The line keeps the pen, width, style and part current at this call.
    st.lines.push_back({x0, y0, x1, y1, st.pen, st.width, st.style, st.part});
}

void html_world_line(device& d, const double a[3], const double b[3]) {
    html_state& st = state(d);
    // Joining needs exact equality with the last endpoint; nearly equal points start a new strip.
    const bool joins = !st.strips.empty() && a[0] == st.last[0] && a[1] == st.last[1] && a[2] == st.last[2];
    const strip* s = st.strips.empty() ? nullptr : &st.strips.back();
    // s is dereferenced only when joins is true, which needs a non-empty strips, so short-circuit
    // evaluation keeps a null s untouched.
    if (!joins || s->pen != st.pen || s->width != st.width || s->style != st.style || s->part != st.part) {
        // The new strip starts with count 1 for a; the increment below counts b, so a one-segment
        // strip has count 2.
        st.strips.push_back({st.points.size() / 3, 1, st.pen, st.width, st.style, st.part});
        put_float(st.points, a, st.view.centre);
    }
    put_float(st.points, b, st.view.centre);
    st.strips.back().count++;
    for (int k = 0; k < 3; k++) st.last[k] = b[k];
}

void html_text(device& d, const char* s) {
    html_state& st = state(d);
    text_item t;
    t.at_point = st.at_point;
    t.pen = st.pen, t.part = st.part;
    t.s = label_utf8(s);
    if (st.at_point) {
        for (int k = 0; k < 3; k++) t.w[k] = st.point[k] - st.view.centre[k];
        // A point-bound text keeps its position as an offset from the rounded device point, so the
        // page can place it wherever the point lands.
        t.x = st.text_x - static_cast<int>(std::lround(st.point_x));
        t.y = st.text_y - static_cast<int>(std::lround(st.point_y));
    } else {
        t.x = st.text_x, t.y = st.text_y;
    }
    st.texts.push_back(std::move(t));
}

void html_fill(device& d, const int* xy, int n, const double rgb[3]) {
    html_state& st = state(d);
    // Fewer than three corners enclose nothing, so such a fill is dropped.
    if (n < 3) return;
    page_fill f;
    f.xy.assign(xy, xy + 2 * n);
    for (int k = 0; k < 3; k++) f.rgb[k] = rgb[k];
    f.part = st.part;
    st.fills.push_back(std::move(f));
}

void html_world_face(device& d, const double (*c)[3], int n, const double* rgb) {
    html_state& st = state(d);
    // Without a colour the face only hides: its triangles go to hiding and get no colour bytes.
    std::vector<float>& out = rgb ? st.faces : st.hiding;
    // A fan from the first corner: n corners give n-2 triangles, and a quad c0 to c3 gives
    // (c0,c1,c2) and (c0,c2,c3); n below 3 gives none.
    for (int i = 1; i + 1 < n; i++) {  // a fan of triangles
        put_float(out, c[0], st.view.centre);
        put_float(out, c[i], st.view.centre);
        put_float(out, c[i + 1], st.view.centre);
        if (rgb)
            for (int v = 0; v < 3; v++) {
                for (int k = 0; k < 3; k++)
                    st.face_colours.push_back(static_cast<uint8_t>(clamp_int(static_cast<int>(rgb[k] * 255 + 0.5), 0, 255)));
                st.face_colours.push_back(255);
            }
    }
}

void html_world_part(device& d, int part, const world_view* view) {
    html_state& st = state(d);
    end_point_drawing(st);
    // A reported view replaces the stored one only once a first view exists, and it leaves the
    // current part as it was.
    if (part == WORLD_REPORTED_VIEW) {
        // The page opens with the report's numbers (the world's points are
        // kept from the box's centre, which stays).
        if (view && st.have_view) st.view = *view;
        return;
    }
    st.part = part;
    // The first view fixes the centre from which every later point is measured.
    if (view && !st.have_view) st.view = *view, st.have_view = true;
}

// ---- the page ---------------------------------------------------------------

std::string base64(const void* data, size_t n) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes reserve 8.
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
        const uint32_t v = static_cast<uint32_t>(p[i]) << 16 | static_cast<uint32_t>(p[i + 1]) << 8 | p[i + 2];
        out += digits[v >> 18], out += digits[(v >> 12) & 63], out += digits[(v >> 6) & 63], out += digits[v & 63];
    }
    // A tail of one byte gives two digits and "=="; a tail of two bytes gives three digits and
    // "=".
    if (i < n) {
        const uint32_t v = static_cast<uint32_t>(p[i]) << 16 | (i + 1 < n ? static_cast<uint32_t>(p[i + 1]) << 8 : 0);
        out += digits[v >> 18], out += digits[(v >> 12) & 63];
        out += i + 1 < n ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A JSON string, safe inside a script element.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays whole.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\', out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A number as JSON, read back as the same double.
std::string num(double v) {
    // JSON has no NaN or infinity, so such values are written as 0.
    if (!std::isfinite(v)) return "0";
    char b[32];
    // 17 significant digits are enough for any double to read back unchanged.
    snprintf(b, sizeof b, "%.17g", v);
    return b;
}

void write_binary(FILE* out, const char* id, const void* data, size_t bytes) {
    fprintf(out, "<script type=\"application/octet-stream\" id=\"%s\">", id);
    const std::string b = base64(data, bytes);
    fwrite(b.data(), 1, b.size(), out);
    fputs("</script>\n", out);
}

void write_page(device& d, html_state& st) {
    FILE* out = st.out;
    // A marker still pending from the last world point is closed first, or it would be lost.
    end_point_drawing(st);
    const double dpi = st.resolution;
    // Plot size in inches times the resolution: 8.0 inches at 150 dpi give 1200 pixels.
    const long px = std::lround(st.plot_size[0] * dpi), py = std::lround(st.plot_size[1] * dpi);
    // The policy allows only inline script and style and data: or blob: images, so the page can
    // load nothing from elsewhere.
    fprintf(out,
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"generator\" content=\"ZELK " ZELK_VERSION " (zelkhtml)\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:\">\n"
            "<title>ZELK plot</title>\n<style>\n");
    for (int i = 0; page_css[i]; i++) fputs(page_css[i], out);
    fputs("</style>\n</head>\n<body>\n", out);
    // The two canvases share one size and one position.
    fprintf(out,
            "<div id=\"zelk\"><div id=\"picture\" style=\"width:%ldpx;height:%ldpx\">"
            "<canvas id=\"gl\" width=\"%ld\" height=\"%ld\"></canvas>"
            "<canvas id=\"page\" width=\"%ld\" height=\"%ld\"></canvas></div>\n"
            "<div id=\"bar\"><code id=\"numbers\"></code> <button id=\"save\">save as PNG</button>"
            " <span id=\"hint\">drag: turn &middot; wheel: closer or back &middot; r p f</span></div></div>\n",
            px, py, px, py, px, py);

    // The scene's small parts as JSON.
    std::string j = "{";
    j += "\"pixels\":[" + num(static_cast<double>(px)) + "," + num(static_cast<double>(py)) + "]";
    j += ",\"units\":[" + num(d.x_pixels) + "," + num(d.y_pixels) + "]";
    j += ",\"ndc\":[" + num(d.ndc_width) + "," + num(d.ndc_height) + "]";
    // Device units are 1/300 inch, so at 150 dpi one unit is 0.5 pixel.
    j += ",\"scale\":" + num(dpi / 300);
    j += ",\"lineWidth\":" + num(stroke_width(1));
    const world_view& v = st.view;
    j += ",\"view\":{\"observer\":[" + num(v.observer[0]) + "," + num(v.observer[1]) + "," + num(v.observer[2]) + "]";
    j += ",\"centre\":[" + num(v.centre[0]) + "," + num(v.centre[1]) + "," + num(v.centre[2]) + "]";
    j += ",\"scale\":" + num(v.scale) + ",\"windowBase\":" + num(v.window_base) + ",\"heightStep\":" + num(v.height_step);
    j += ",\"zoom\":" + num(v.zoom_factor) + ",\"diagonal\":" + num(v.box_diagonal);
    j += std::string(",\"perspective\":") + (v.perspective ? "true" : "false");
    j += std::string(",\"frame\":") + (v.frame ? "true" : "false") + "}";
    j += ",\"palette\":[";
    // The palette holds pens 0 to 15 in the colours pen_colour gives.
    for (int pen = 0; pen < 16; pen++) {
        double rgb[3];
        pen_colour(pen, rgb);
        if (pen) j += ",";
        j += "[" + num(rgb[0]) + "," + num(rgb[1]) + "," + num(rgb[2]) + "]";
    }
    j += "],\"strips\":[";
    for (size_t i = 0; i < st.strips.size(); i++) {
        const strip& s = st.strips[i];
        if (i) j += ",";
        j += "[" + num(static_cast<double>(s.first)) + "," + num(static_cast<double>(s.count)) + "," + num(s.pen) + "," +
             num(s.width) + "," + num(s.style) + "," + num(s.part) + "]";
    }
    j += "],\"glyphs\":[";
    for (size_t i = 0; i < st.glyphs.size(); i++) {
        if (i) j += ",";
        j += "[";
        for (size_t k = 0; k < st.glyphs[i].size(); k++) j += (k ? "," : "") + num(st.glyphs[i][k]);
        j += "]";
    }
    j += "],\"markers\":[";
    for (size_t i = 0; i < st.markers.size(); i++) {
        const marker_run& m = st.markers[i];
        if (i) j += ",";
        j += "[" + num(static_cast<double>(m.first)) + "," + num(static_cast<double>(m.count)) + "," + num(m.glyph) + "," +
             num(m.pen) + "," + num(m.part) + "]";
    }
    j += "],\"texts\":[";
    for (size_t i = 0; i < st.texts.size(); i++) {
        const text_item& t = st.texts[i];
        if (i) j += ",";
        j += "[" + std::string(t.at_point ? "1" : "0") + "," + num(t.w[0]) + "," + num(t.w[1]) + "," + num(t.w[2]) + "," +
             num(t.x) + "," + num(t.y) + "," + num(t.pen) + "," + num(t.part) + "," + json_string(t.s) + "]";
    }
    j += "],\"lines\":[";
    for (size_t i = 0; i < st.lines.size(); i++) {
        const page_line& l = st.lines[i];
        double dashes[8];
        // dash_pattern fills up to 8 lengths and returns how many it filled.
        const int n = dash_pattern(l.style, l.width, dashes);
        if (i) j += ",";
        j += "[" + num(l.x0) + "," + num(l.y0) + "," + num(l.x1) + "," + num(l.y1) + "," + num(l.pen) + "," +
             num(stroke_width(l.width)) + "," + num(l.part) + ",[";
        for (int k = 0; k < n; k++) j += (k ? "," : "") + num(dashes[k]);
        j += "]]";
    }
    j += "],\"fills\":[";
    for (size_t i = 0; i < st.fills.size(); i++) {
        const page_fill& f = st.fills[i];
        if (i) j += ",";
        // Each fill is written as its colour, its part and then its corner pairs.
        j += "[[" + num(f.rgb[0]) + "," + num(f.rgb[1]) + "," + num(f.rgb[2]) + "]," + num(f.part) + ",[";
        for (size_t k = 0; k < f.xy.size(); k++) j += (k ? "," : "") + num(f.xy[k]);
        j += "]]";
    }
    j += "]}";
    fputs("<script type=\"application/json\" id=\"scene\">", out);
    fwrite(j.data(), 1, j.size(), out);
    fputs("</script>\n", out);
    // The large parts packed: 32-bit floats (and bytes), little-endian as
    // every browser's typed arrays are on the machines that run them.
    write_binary(out, "points", st.points.data(), st.points.size() * sizeof(float));
    write_binary(out, "marker-points", st.marker_points.data(), st.marker_points.size() * sizeof(float));
    write_binary(out, "hiding", st.hiding.data(), st.hiding.size() * sizeof(float));
    write_binary(out, "faces", st.faces.data(), st.faces.size() * sizeof(float));
    // The colours are bytes, so their count is the byte size.
    write_binary(out, "face-colours", st.face_colours.data(), st.face_colours.size());
    fputs("<script>\n", out);
    for (int i = 0; page_js[i]; i++) fputs(page_js[i], out);
    fputs("</script>\n</body>\n</html>\n", out);
}

void html_close(device& d) {
    html_state& st = state(d);
    // Without an open output nothing is written and nothing is closed.
    if (!st.output_open) return;
    write_page(d, st);
    st.close();
}

}  // namespace

// Draws into f with the default 8.0 by 6.25 inches in units of 1/300 inch, without init's set-up.
void html_attach(device& d, FILE* f) { state(d).attach(d, f, 8.0, 6.25, unit_inch); }

// The core reaches the device only through this table; moves, colours, line styles and page ends
// go to the shared picture handlers.
const device_class html_device = {
    .name = "HTML",
    .version = "1.0",
    .hardcopy = 1,
    // 8.0 by 6.25 inches until init gives the plot area; a width step is 3
    // units of 1/300 inch, as zelkps (the page is drawn as zelkpng draws).
    .x_pixels = 2399, .y_pixels = 1874, .ndc_width = 1.0, .ndc_height = 0.72,
    .width_unit = 3,
    .setup = SETUP_FILE | SETUP_SIZE | SETUP_DPI,
    .create = create_state<html_state>,
    .destroy = destroy_state<html_state>,
    .config_table = config_of<html_state>,
    .init = html_init,
    .set_color = picture_set_color<html_state>,
    .move = picture_move<html_state>,
    .end_page = picture_end_page,
    .close = html_close,
    .line = html_line,
    .text = html_text,
    .character = nullptr,                                // a character is drawn as a text
    .set_linestyle = picture_set_linestyle<html_state>,  // dashes drawn by the page
    .set_linewidth = picture_set_linewidth<html_state>,
    .text_box = picture_text_box,  // DejaVu Sans Bold, as the page asks for
    .decorated = 1,                // ticks unless --no-ticks, as zelkpng
    .fill = html_fill,
    .world_line = html_world_line,
    .world_point = html_world_point,
    .world_face = html_world_face,
    .world_part = html_world_part,
};

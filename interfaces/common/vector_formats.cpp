// What the modern file formats (SVG, PDF, PNG) share: the pens' colours,
// the dash patterns and widths in device units, labels as UTF-8, runs of
// connected segments drawn as one path, and their set-up.
#include <cmath>
#include <cstdio>
#include <string>

#include "common.h"

// A fixed palette, the same in every file: the device contract's.
void pen_colour(int pen, double rgb[3]) {
    // Entries are packed as 0xRRGGBB. The pen number is clamped, so pen 20 takes pen 15's colour
    // and pen −1 takes pen 0's.
    const unsigned v = PEN_RGB[clamp_int(pen, 0, 15)];
    rgb[0] = ((v >> 16) & 255) / 255.0, rgb[1] = ((v >> 8) & 255) / 255.0, rgb[2] = (v & 255) / 255.0;
}

// Gives any colour a pen number from 16 up, one for each distinct colour. Components are clamped
// to 0..1 (a NaN goes to 0) and packed to 24 bits, so (1, 0.5, 0) becomes 0xFF8000, which is pen
// 16 if it comes first. Asking for it again returns pen 16, because emplace leaves an existing
// entry in place.
void picture_take_rgb(picture_state& st, const double rgb[3]) {
    uint32_t v = 0;
    for (int i = 0; i < 3; i++) {
        const double c = rgb[i] >= 0 && rgb[i] <= 1 ? rgb[i] : rgb[i] > 1 ? 1 : 0;
        v = v * 256 + static_cast<uint32_t>(std::lround(c * 255));
    }
    auto [at, added] = st.colour_pens.emplace(v, static_cast<int>(st.colours.size()) + 16);
    if (added) st.colours.push_back(v);
    st.pen = at->second;
}

void picture_colour(const picture_state& st, int pen, double rgb[3]) {
    // Pens below 16, or beyond the colours taken so far, fall back to the fixed palette.
    if (pen < 16 || static_cast<size_t>(pen - 16) >= st.colours.size()) return pen_colour(pen, rgb);
    const uint32_t v = st.colours[static_cast<size_t>(pen - 16)];
    rgb[0] = ((v >> 16) & 255) / 255.0, rgb[1] = ((v >> 8) & 255) / 255.0, rgb[2] = (v & 255) / 255.0;
}

std::string picture_colour_hex(const picture_state& st, int pen) {
    if (pen < 16 || static_cast<size_t>(pen - 16) >= st.colours.size()) return pen_colour_hex(pen);
    char hex[8];
    snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(st.colours[static_cast<size_t>(pen - 16)]));
    return hex;
}

std::string pen_colour_hex(int pen) {
    char hex[8];
    snprintf(hex, sizeof hex, "#%06x", PEN_RGB[clamp_int(pen, 0, 15)]);
    return hex;
}

// One row per style, with on and off lengths alternating and ended by the first zero. Row 0 is
// empty: the solid line.
const signed char dash_elements[9][8] = {
    {0},
    {8, 2},
    {3, 2},
    {1, 3},
    {16, 2, 1, 2},
    {16, 2, 1, 2, 1, 2},
    {16, 2, 1, 2, 1, 2, 1, 2},
    {16, 2, 16, 2, 1, 2},
    {16, 2, 16, 2, 1, 2, 1, 2},
};

// Returns how many elements it wrote: 0 for solid (style 0 or less), and styles above 8 use row 8.
// Style 1 at width 1 gives (1+8−1)×4.5 = 36 and (1+2−1)×4.5 = 9, so dashes grow with the width up
// to 21.
int dash_pattern(int style, int width, double pattern[8]) {
    if (style <= 0) return 0;
    if (style > 8) style = 8;
    int n = 0;
    // As zelkps draws them: (width steps + element - 1) fifteen thousandths
    // of an inch, here in units of 1/300 inch.
    for (; n < 8 && dash_elements[style][n] != 0; n++)
        pattern[n] = (clamp_int(width, 1, 21) + dash_elements[style][n] - 1) * 4.5;
    return n;
}

// As zelkps: three units a step, at most 64.
double stroke_width(int width) { return clamp_int(3 * static_cast<int64_t>(width), 3, 64); }

// U+00E9 gives 0xC3 0xA9. The four-byte form is well formed only for cp up to 0x10FFFF.
void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

std::vector<uint32_t> label_code_points(const char* s) {
    std::vector<uint32_t> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    auto put = [&](uint32_t cp) {
        if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0)) cp = ' ';  // controls: blanks
        out.push_back(cp);
    };
    while (*p) {
        const unsigned char c = *p;
        // Lead bytes C2..DF, E0..EF and F0..F4 expect one, two or three continuation bytes. Any
        // other byte, including C0, C1, F5 and up or a stray continuation, expects none and is
        // taken as Latin-1.
        const int extra = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 && c < 0xf0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : 0;
        unsigned cp = c & (0x3f >> extra);
        int i = 1;
        // Stops at the first byte that is not 10xxxxxx, the terminating NUL included, so it never
        // reads past the string.
        for (; extra && i <= extra && (p[i] & 0xc0) == 0x80; i++) cp = (cp << 6) | (p[i] & 0x3f);
        // Refuses overlong forms, surrogates, points past U+10FFFF and U+FFFE/U+FFFF. For
        // "caf\xe9", the E9 asks for two more bytes, meets the NUL, and is taken as U+00E9.
        const bool valid = extra && i == extra + 1 && !(extra == 2 && cp < 0x800) &&
                           !(extra == 3 && cp < 0x10000) && !(cp >= 0xd800 && cp <= 0xdfff) &&
                           cp <= 0x10ffff && cp != 0xfffe && cp != 0xffff;
        if (valid) {
            put(cp);
            p += extra + 1;
        } else {
            put(c);  // a byte of no UTF-8 sequence is taken as Latin-1
            p++;
        }
    }
    return out;
}

std::string label_utf8(const char* s) {
    std::string out;
    for (uint32_t cp : label_code_points(s)) put_utf8(out, cp);
    return out;
}

// A segment extends the open run only if it starts where the run ended, with the same pen, width
// and style.
bool path_run::continues(int x0, int y0, int pen, int width, int style) const {
    return open && x0 == end_x && y0 == end_y && pen == run_pen && width == run_width &&
           style == run_style;
}

bool path_run::needs_new(int& x0, int& y0, int& x1, int& y1, int pen, int width, int style) {
    // The ends go to nearer_end by reference, so a reversed segment can still join the run, and
    // the caller then draws with the reordered coordinates.
    if (open) nearer_end(end_x, end_y, x0, y0, x1, y1);
    return !continues(x0, y0, pen, width, style);
}

// 's' reads two doubles into plot_size. 'w' and 'h' take no value and only set ask_size by their
// sign. Without a resolution, the fifth record has key 0 and ends the table there.
std::array<config_param, 6> picture_config_table(picture_state& st, double* resolution) {
    return {{
        {'s', CFG_DOUBLE, &st.ask_size, &st.plot_size[0], 2},
        {'w', CFG_DOUBLE, &st.ask_size, &st.plot_size[0], 0},
        {'h', CFG_DOUBLE, &st.ask_size, &st.plot_size[1], 0},
        output_config_key(st),
        resolution ? config_param{'r', CFG_DOUBLE, nullptr, resolution, 1} : config_param{0, 0, nullptr, nullptr, 0},
        {0, 0, nullptr, nullptr, 0},
    }};
}

// An inch size from the options fixes plot_size and turns off the size question before the output
// file is opened. After that, a pixel size goes to pixel_size; if there is none or it fails, the
// size is asked in inches up to 48.
void picture_setup(device& d, picture_state& st, bool (*pixel_size)(device& d, double& W, double& H)) {
    const device_options* o = d.options;
    const bool given = o && o->has_size;
    const bool in_pixels = given && o->size_in_pixels && pixel_size;
    if (given && !in_pixels) {
        st.plot_size[0] = o->size[0], st.plot_size[1] = o->size[1];
        st.ask_size = 0;
    }
    st.open(d, "Enter output file (default %s): ", true);
    double W = st.plot_size[0], H = st.plot_size[1];
    // A size in pixels is taken whole, not to hundredths of an inch.
    if (!(in_pixels && pixel_size(d, W, H)))
        plotter_ask_size(st.ask_size, W, H, 48.0, given && !in_pixels ? o->size_text : nullptr);
    st.plot_size[0] = W, st.plot_size[1] = H;
    set_plot_area(d, W, H, 1.0 / 300);  // as zelkps: the double nearest 1/300
}

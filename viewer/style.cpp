/*
 * Turns a --style value into looks, one per comma-separated part, and maps their values onto the
 * core's pens, width steps and marker scale. Each part is split on spaces and tabs, and each word
 * is tried in a fixed order: a mode word (points, markers, lines), a dash name, a marker name, a
 * length (points_of), then a colour (colour_by_name). The first kind that fits claims the word,
 * and a word that fits none fails the whole value.
 */
#include "style.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "device.h"

namespace {

// rgb is packed as 0xRRGGBB, red in the top byte, as split_rgb unpacks it.
struct named_colour {
    const char* name;
    unsigned rgb;
};

// The CSS colour keywords.
const named_colour css_colours[] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
    {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
    {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
    {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969},
    {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22}, {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700}, {"goldenrod", 0xdaa520}, {"gray", 0x808080}, {"green", 0x008000},
    {"greenyellow", 0xadff2f}, {"grey", 0x808080}, {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c}, {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3}, {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead},
    {"navy", 0x000080}, {"oldlace", 0xfdf5e6}, {"olive", 0x808000}, {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500}, {"orangered", 0xff4500}, {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98}, {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb},
    {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399},
    {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd},
    {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa}, {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4}, {"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3},
    {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
};

// Each byte over 255, so 0xff8000 gives 1, 128/255 ≈ 0.502 and 0.
void split_rgb(unsigned v, double rgb[3]) {
    rgb[0] = ((v >> 16) & 255) / 255.0, rgb[1] = ((v >> 8) & 255) / 255.0, rgb[2] = (v & 255) / 255.0;
}

struct dash_name {
    const char* name;
    int style;
};
// Values are the core's line styles; both spellings of dash-dot give 4, and names are matched in
// any case.
const dash_name dashes[] = {{"solid", 0}, {"dashed", 1}, {"dotted", 3}, {"dashdot", 4}, {"dash-dot", 4}};

struct marker_name {
    const char* name;
    int symbol;
};
// The core's symbols: 1 dot, 2 plus, 3 asterisk, 4 hexagon, 5 cross, 6 box,
// 7 diamond, 8 and 9 triangles.  A circle is drawn as the hexagon, the
// roundest of them.
const marker_name markers[] = {
    {"dot", 1},      {"plus", 2},    {"star", 3},     {"asterisk", 3}, {"circle", 4},   {"hexagon", 4},
    {"x", 5},        {"cross", 5},   {"square", 6},   {"box", 6},      {"diamond", 7},  {"triangle", 9},
    {"triangle-up", 9}, {"triangle-down", 8},
};

// A length in points: NUMBERpt (or px, a point's worth each, or a bare number).
bool points_of(const std::string& word, double& out) {
    // strtod reads the leading number; the rest of the word must be a unit.
    char* end = nullptr;
    const double v = strtod(word.c_str(), &end);
    // !(v > 0) also turns away NaN, and "0pt" or "-1" fail here, as does anything over 1000.
    if (end == word.c_str() || !std::isfinite(v) || !(v > 0) || v > 1000) return false;
    const std::string unit = end;
    // The comma operator stores the length, then the function returns true; a bare number counts
    // as points.
    if (unit.empty() || unit == "pt" || unit == "px") return out = v, true;
    // Millimetres to points: "3mm" is 3 * 72 / 25.4 ≈ 8.5 points.
    if (unit == "mm") return out = v * 72 / 25.4, true;
    return false;
}

}  // namespace

bool colour_by_name(const std::string& name, double rgb[3]) {
    if (!name.empty() && name[0] == '#') {
        const std::string hex = name.substr(1);
        // The digit check makes sure strtoul reads every character, so the value is exactly the
        // hex given.
        if ((hex.size() != 6 && hex.size() != 3) || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        unsigned v = static_cast<unsigned>(strtoul(hex.c_str(), nullptr, 16));
        // Each of the three digits is doubled by multiplying by 0x11: "#f80" becomes 0xff8800.
        if (hex.size() == 3)
            v = ((v >> 8) & 15) * 0x110000 + ((v >> 4) & 15) * 0x1100 + (v & 15) * 0x11;
        split_rgb(v, rgb);
        return true;
    }
    // strcasecmp makes "Red" and "RED" match "red"; the first matching entry is used.
    for (const named_colour& c : css_colours)
        if (strcasecmp(c.name, name.c_str()) == 0) return split_rgb(c.rgb, rgb), true;
    return false;
}

// Squared distance in RGB over the 16 entries of PEN_RGB; the strict < keeps the lowest-numbered
// pen on a tie.
int nearest_pen(const double rgb[3]) {
    int best = 0;
    double best_d = 1e9;
    for (int p = 0; p < 16; p++) {
        double c[3];
        split_rgb(PEN_RGB[p], c);
        const double d = (c[0] - rgb[0]) * (c[0] - rgb[0]) + (c[1] - rgb[1]) * (c[1] - rgb[1]) +
                         (c[2] - rgb[2]) * (c[2] - rgb[2]);
        if (d < best_d) best_d = d, best = p;
    }
    return best;
}

// Rounds to the nearest step, then clamps to 1..25: 2pt is 2.78 steps, so 3; 0.1pt gives 1; 30pt
// gives 42, held at 25.
int width_steps(double points) {
    const long steps = std::lround(points / 0.72);
    return static_cast<int>(steps < 1 ? 1 : steps > 25 ? 25 : steps);
}

// 5.76 points is scale 1, so a 4pt marker is drawn at about 0.69.
double marker_scale(double points) { return points / 5.76; }

bool parse_looks(const char* text, std::vector<look>& out, std::string& why) {
    // On failure out keeps the looks of the parts before the bad one.
    out.clear();
    std::string all = text;
    size_t at = 0;
    for (;;) {
        // Every comma starts a new part, so "red," ends in an empty part and fails with "an empty
        // style".
        const size_t comma = all.find(',', at);
        const std::string part = all.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        look l;
        std::vector<std::string> words;
        std::string w;
        // The added space ends the last word, so it is pushed like the others.
        for (char c : part + " ") {
            if (c == ' ' || c == '\t') {
                if (!w.empty()) words.push_back(w);
                w.clear();
            } else {
                w += c;
            }
        }
        if (words.empty()) return why = "an empty style", false;
        std::vector<double> lengths;
        for (const std::string& word : words) {
            double v;
            bool known = false;
            // Only "lines" switches back to a line; a later mode word overrides an earlier one.
            if (word == "points" || word == "markers") l.points = known = true;
            if (word == "lines") l.points = false, known = true;
            // The known flag keeps a word claimed by an earlier kind from being read again.
            for (const dash_name& d : dashes)
                if (!known && strcasecmp(d.name, word.c_str()) == 0) l.dash = d.style, known = true;
            // A marker name also turns on points, so "circle" alone means markers.
            for (const marker_name& m : markers)
                if (!known && strcasecmp(m.name, word.c_str()) == 0) l.marker = m.symbol, l.points = known = true;
            // Lengths wait until every word is read: whether a length is a size or a width depends
            // on points, which a later word may set, so "4pt circle" gives a marker 4 points wide.
            if (!known && points_of(word, v)) lengths.push_back(v), known = true;
            if (!known && colour_by_name(word, l.rgb)) l.has_colour = known = true;
            if (!known) return why = "\"" + word + "\" is no colour, width, dash, marker or size", false;
        }
        // A length is the marker's size for points, the line's width else.
        for (double v : lengths) (l.points ? l.size_pt : l.width_pt) = v;
        out.push_back(l);
        if (comma == std::string::npos) break;
        // The next part starts just past the comma; the loop ends after the part with no comma.
        at = comma + 1;
    }
    return true;
}

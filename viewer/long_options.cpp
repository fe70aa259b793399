// The long options, in the GNU style (--name value, --name=value): the
// same in every program where they apply, one table for the parser, --help,
// and the tests that hold the man pages and the README to it.
#include <errno.h>

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device.h"
#include "error.h"
#include "function.h"
#include "palette.h"
#include "request.h"

namespace {

// A length: a number, in inches unless a unit follows it (in, cm, mm, pt,
// and px where the device counts pixels).
bool parse_length(const std::string& text, bool pixels_ok, double& value, bool& in_pixels) {
    // Reads the leading number with strtod; whatever follows it, with no blank allowed in between,
    // must be exactly one of the unit words. So "6 cm" is refused because the unit would be " cm".
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    // As the question's "%lf" reads a number: one too small to hold is 0
    // (the question takes that), one too large is refused.
    const double v = strtod(s, &end);
    if (end == s || !std::isfinite(v)) return false;
    // For example, "15cm" leaves unit "cm" and v 15, giving 15 / 2.54 ≈ 5.906 inches. "72pt" gives
    // exactly 1 inch.
    const std::string unit = end;
    // Cleared on every path that gets this far, so a caller that reads in_pixels after a refusal
    // sees false rather than a stale value.
    in_pixels = false;
    if (unit.empty() || unit == "in")
        value = v;
    else if (unit == "cm")
        value = v / 2.54;
    else if (unit == "mm")
        value = v / 25.4;
    else if (unit == "pt")
        value = v / 72;
    else if (unit == "px" && pixels_ok)
        value = v, in_pixels = true;
    else
        return false;
    // Pixels stay a raw count, not turned into inches; in_pixels tells the caller which kind value
    // holds.
    return true;
}

// Two lengths separated by a comma.
bool parse_pair(const char* text, bool pixels_ok, double out[2], bool* in_pixels = nullptr) {
    // Both halves go through parse_length, so each side may carry its own unit: "6in,10cm" gives
    // about 6 and 3.937 inches.
    const std::string t = text;
    const size_t comma = t.find(',');
    // Exactly one comma is required: "6" and "6,4,2" are both refused before any number is read.
    if (comma == std::string::npos || t.find(',', comma + 1) != std::string::npos) return false;
    bool px[2];
    if (!parse_length(t.substr(0, comma), pixels_ok, out[0], px[0]) ||
        !parse_length(t.substr(comma + 1), pixels_ok, out[1], px[1]) || px[0] != px[1])
        return false;
    // in_pixels is optional; margins and origin pass none, since they never allow px.
    if (in_pixels) *in_pixels = px[0];
    return true;
}

// A strict integer: the whole text must be digits after strtol's own leading-space skip, with no
// trailing characters. It is limited to ±2000000000, which fits an int.
bool whole_number(const char* text, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    // errno catches a long overflow; the explicit bounds keep the cast to int on the next line in
    // range.
    if (end == text || *end || errno || v < -2000000000L || v > 2000000000L) return false;
    out = static_cast<int>(v);
    return true;
}

// A whole number as the dialogue's "%d" answer takes it: one word, in the
// range of an int.
bool int_value(const char* text, int& out) {
    // Unlike whole_number, this accepts blanks or tabs on both sides, so " 12 " reads as 12. "12
    // 3" is still refused by the trailing check below.
    text += strspn(text, " \t");
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    // The INT_MIN/INT_MAX test matters where long is wider than int; errno covers values past
    // long's own range.
    if (end == text || errno || v < INT_MIN || v > INT_MAX) return false;
    // Only blanks and tabs may follow the number; any other character makes the whole value
    // invalid.
    if (end[strspn(end, " \t")]) return false;
    out = static_cast<int>(v);
    return true;
}


// Each entry holds, in order: the name, a value placeholder (null for a flag, bracketed when
// optional), the device setup bits it needs, the one-line --help text, the function that stores
// the value in the request, the expected-value phrase for error messages, and the roff text for
// the man page. The help and version entries have no apply function, and parse_long_option handles
// them itself.
const long_option table[] = {
    {"help", nullptr, 0, "print this usage and the long options, and exit", nullptr, nullptr,
         "The usage and the long options, then exit."},
    {"version", nullptr, 0, "print the program's name and version, and exit", nullptr, nullptr,
         "The program's name and version, then exit."},
    {"table", nullptr, 0, "read the data as tables (the default for .csv and .tsv files)",
     [](request& r, const device&, const char*) {
         // Only sets the flag; options such as --columns, --grid or --function set it too, because
         // they only make sense for table input.
         r.table = true;
         return true;
     }, nullptr,
         "Read the data files as tables (the default for files named .csv or .tsv):\n"
         "comment lines start with # or ;, a # ends a line's data, a blank line\n"
         "breaks the polyline and two blank lines end a data set, fields are\n"
         "separated by white space, commas, tabs or semicolons (between tabs or\n"
         "semicolons a decimal comma reads as a point), a first line more of whose\n"
         "coordinate fields are text than numbers is a header that names the axes, a\n"
         "missing value is a hole in its place (a grid keeps its rows and columns),\n"
         "lines end in \\en, \\er\\en or \\er, and the values are read in double\n"
         "precision, as many as there are."},
    {"columns", "X,Y,Z[,LABEL]", 0, "the table's columns, by number from 1 or by header name",
     [](request& r, const device&, const char* v) {
         r.columns = v;
         r.table = true;
         // The column list is stored as given; only an empty value is refused here, and the
         // columns themselves are resolved later against the table.
         return *v != 0;
     }, "columns by number or header name, such as 1,2,3 or time,lat,depth,station",
         "The table's columns, by number from 1 or by the header's name (Y,Z[,LABEL]\n"
         "with\n"
         ".BR \\-a )."},
    {"max-points", "N", 0, "read at most N points of a table",
     [](request& r, const device&, const char* v) {
         // (A count of points, in 64 bits: a file may hold more than an int counts.)
         char* end = nullptr;
         errno = 0;
         const long long n = strtoll(v, &end, 10);
         // Trailing text, overflow past long long, and counts below 1 are all refused: "0" and
         // "10k" fail, "5000000000" is accepted.
         if (end == v || *end || errno || n < 1) return false;
         r.max_points = n;
         r.table = true;
         return true;
     }, "a whole number above 0",
         "Read at most N points of the tables."},
    {"ticks", nullptr, 0, "tick marks with numbers, and the titles and key (the default of svg, pdf, png and the screen)",
     [](request& r, const device&, const char*) {
         // An explicit choice that overrides the device's default; the later of --ticks and
         // --no-ticks wins, since both write the same field.
         r.ticks = ticks_choice::drawn;
         return true;
     }, nullptr,
         "Tick marks with numbers on the box edges that face the viewer (on the axes\n"
         "with\n"
         ".BR \\-f ),\n"
         "the axes' titles beside them, the title and the key: the default of\n"
         "zelksvg, zelkpdf, zelkpng and zelk; the other programs draw them only when\n"
         "asked, and their pictures are otherwise as they always were.  With them,\n"
         "data labels are kept inside the plot and off the other texts."},
    {"no-ticks", nullptr, 0, "the picture without ticks, numbers, titles and key",
     [](request& r, const device&, const char*) {
         r.ticks = ticks_choice::none;
         return true;
     }, nullptr,
         "The picture without ticks, numbers, titles and key."},
    {"xlabel", "TEXT", 0, "the x axis's title (default its name: x, or the table's header)",
     [](request& r, const device&, const char* v) {
         // Indexes 0, 1 and 2 are x, y and z. An empty TEXT is accepted and stored as an empty
         // title.
         r.axis_titles[0] = v;
         return true;
     }, nullptr,
         "The x axis's title (default the axis's name: x, or a table's header)."},
    {"ylabel", "TEXT", 0, "the y axis's title",
     [](request& r, const device&, const char* v) {
         r.axis_titles[1] = v;
         return true;
     }, nullptr,
         "The y axis's title."},
    {"zlabel", "TEXT", 0, "the z axis's title",
     [](request& r, const device&, const char* v) {
         r.axis_titles[2] = v;
         return true;
     }, nullptr,
         "The z axis's title."},
    {"title", "TEXT", 0, "a title above the plot",
     [](request& r, const device&, const char* v) {
         r.title = v;
         return true;
     }, nullptr,
         "A title above the plot."},
    {"key", nullptr, 0, "a key of the data files (drawn on its own when there are several)",
     [](request& r, const device&, const char*) {
         // --key and --no-key write the same field, so the last one given decides.
         r.key = key_choice::drawn;
         return true;
     }, nullptr,
         "A key of the data files (or a table's data sets), each name beside a sample\n"
         "of its line or marker, in the corner where it covers least of the data box;\n"
         "drawn on its own when there are several."},
    {"no-key", nullptr, 0, "no key",
     [](request& r, const device&, const char*) {
         r.key = key_choice::none;
         return true;
     }, nullptr,
         "No key."},
    {"key-titles", "A,B,...", 0, "the key's titles of the files (or a table's data sets), in order",
     [](request& r, const device&, const char* v) {
         // Each --key-titles replaces the whole list rather than adding to it.
         r.key_titles.clear();
         std::string t = v;
         // Splits on every comma and keeps empty pieces: "A,,B" gives "A", "", "B", and an empty
         // value gives one empty title.
         for (size_t at = 0;;) {
             const size_t comma = t.find(',', at);
             r.key_titles.push_back(t.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
             if (comma == std::string::npos) break;
             at = comma + 1;
         }
         // Asking for titles turns the key on only when nothing was chosen yet, so a --no-key
         // given earlier still holds.
         if (r.key == key_choice::automatic) r.key = key_choice::drawn;
         return true;
     }, nullptr,
         "The key's names, in order."},
    {"view", "ROT_X,ROT_Z[,SCALE]", 0, "the view as gnuplot's set view: degrees about x, then about z",
     [](request& r, const device&, const char* v) {
         // The scale defaults to 1, but it is stored only when three numbers were read.
         double a[3] = {0, 0, 1};
         int n = 0;
         const char* p = v;
         // On exit, n is the index of the last number read, not the count. "60,30" breaks with n =
         // 1, and "60,30,1.5" with n = 2. A fourth number runs the loop out with p left on it, and
         // the *p test below refuses it.
         for (; n < 3; n++) {
             char* end = nullptr;
             errno = 0;
             a[n] = strtod(p, &end);
             // A trailing comma, as in "60,30,", leaves nothing to read at p and is refused here.
             if (end == p || errno || !std::isfinite(a[n])) return false;
             p = end;
             if (*p != ',') break;
             p++;
         }
         // A single angle (n = 0) is refused. When a scale was given (n = 2), it must be above 0,
         // so "60,30,0" fails.
         if (*p || n < 1 || !(n < 2 || a[2] > 0)) return false;
         r.view_given = true;
         r.view_angles[0] = a[0], r.view_angles[1] = a[1];
         if (n >= 2) r.scale_factor = a[2];
         return true;
     }, "two or three numbers, such as 60,30 or 60,30,1.5 (a scale above 0)",
         "The observer as gnuplot's set view: from above, turned the first angle\n"
         "(degrees) about the x axis, then the scene the second about the z axis;\n"
         "SCALE as\n"
         ".BR \\-s .\n"
         "The closing report still gives the\n"
         ".B \\-o\n"
         "and\n"
         ".B \\-s\n"
         "numbers."},
    {"equal-axes", nullptr, 0, "one unit on all three axes (with -s: the largest range scaled to 1)",
     [](request& r, const device&, const char*) {
         r.equal_axes = true;
         return true;
     }, nullptr,
         "One unit on all three axes: with\n"
         ".BR \\-s ,\n"
         "the longest range scaled to 1 and the others alike."},
    {"log", "AXES", 0, "logarithmic axes: x, y, z or more of them (xz); points at or below 0 are left out",
     [](request& r, const device&, const char* v) {
         // Each letter must be x, y or z, and repeats are harmless. Flags from an earlier --log
         // are not cleared, so "--log x --log z" gives both axes.
         if (!*v) return false;
         for (const char* p = v; *p; p++) {
             if (*p < 'x' || *p > 'z') return false;
             // 'x' maps to 0, 'y' to 1, 'z' to 2.
             r.log_axis[*p - 'x'] = true;
         }
         return true;
     }, "the axes' letters, such as x or xz",
         "Logarithmic axes (x, y, z, or several: xz), with ticks at the powers of ten;\n"
         "points at or below 0 are left out with a warning."},
    {"utf8", nullptr, SETUP_UTF8, "labels are UTF-8: printed in the device's characters (Latin-1 for PostScript), others as ?",
     [](request& r, const device&, const char*) {
         r.options.utf8 = true;
         return true;
     }, nullptr,
         "Labels are UTF-8 (zelkps, zelkhp, zelkhi, zelkli): zelkps prints them in\n"
         "ISO Latin-1, the plotters in ASCII, and any other character as ?, said once."},
    {"eps", nullptr, SETUP_EPS, "Encapsulated PostScript for documents: NAME.eps, upright, its bounding box tight",
     [](request& r, const device&, const char*) {
         r.options.eps = true;
         return true;
     }, nullptr,
         "Encapsulated PostScript for a document (zelkps): the file is\n"
         ".IR NAME.eps ,\n"
         "the plot upright whatever the orientation, with no margins, and its\n"
         "%%BoundingBox and %%HiResBoundingBox hold the ink of the picture and its\n"
         "labels.  Only the size is asked."},
    {"color", nullptr, SETUP_COLOUR, "the pens' colours, as the SVG, PDF and PNG have them, not black",
     [](request& r, const device&, const char*) {
         r.options.colour = true;
         return true;
     }, nullptr,
         "The pens' colours, as the SVG, PDF and PNG have them (zelkps)."},
    {"style", "STYLE[,STYLE...]", 0, "each data set's (or file's) look: 'red', '#1f77b4 2pt dashed', 'points circle 4pt'",
     [](request& r, const device&, const char* v) {
         std::string why;
         r.table = true;
         return parse_looks(v, r.looks, why);
     }, "styles separated by commas, each of a colour (a CSS name or #rrggbb), a width (2pt), solid, dashed, "
        "dotted or dashdot, and points with a marker (dot, plus, star, circle, x, square, diamond, triangle, "
        "triangle-down) and its size (4pt)",
         "The look of each data set (each file, or a table's data sets), in order,\n"
         "separated by commas; the sets after the last take the last.  A look is\n"
         "words in any order: a colour by its CSS name or as #rrggbb (devices without\n"
         "colours of their own take the nearest pen; zelkps with\n"
         ".BR \\-\\-color ),\n"
         "a line width in points (2pt, drawn in steps of 0.72 point, at least one),\n"
         "solid, dashed, dotted or dashdot, and\n"
         ".B points\n"
         "or a marker (dot, plus, star, circle, x, square, diamond, triangle,\n"
         "triangle\\-down) with its size in points: such as\n"
         ".IR red ,\n"
         ".I \"#1f77b4 2pt dashed\"\n"
         "or\n"
         ".IR \"points circle 4pt\" .\n"
         "It is drawn over the\n"
         ".B \\-m\n"
         "codes, which keep working."},
    {"grid", "[ROWSxCOLS]", 0, "the data are a grid, drawn as a mesh (found on its own for blank-line scans)",
     [](request& r, const device&, const char* v) {
         // A bare --grid stores "auto", which stands for detecting the grid from the blank-line
         // scans; "40x30" is kept as the text.
         r.grid_asked = *v ? v : "auto";
         r.table = true;
         return true;
     }, nullptr,
         "The data are a grid, drawn as a mesh: found on its own in a table whose\n"
         "first data set is scans of one length separated by single blank lines;\n"
         "with ROWSxCOLS, the first rows times cols points, row after row."},
    {"mesh", "rows|cols|both|none", 0, "which lines of a grid's mesh are drawn (default both)",
     [](request& r, const device&, const char* v) {
         // Names are compared case-sensitively and must match exactly; no prefixes are accepted.
         static const struct {
             const char* name;
             mesh_lines lines;
         } names[] = {{"both", mesh_lines::both}, {"rows", mesh_lines::rows}, {"cols", mesh_lines::cols}, {"none", mesh_lines::none}};
         for (const auto& n : names)
             if (!strcmp(v, n.name)) return r.mesh = n.lines, true;
         return false;
     }, "rows, cols, both or none",
         "Which lines of a grid's mesh are drawn: its scans, the lines across them,\n"
         "both (the default) or none."},
    {"hidden", nullptr, 0, "a grid's surface is opaque: what lies behind it is not drawn",
     [](request& r, const device&, const char*) {
         r.hidden = true;
         r.table = true;
         return true;
     }, nullptr,
         "The grid's surface is opaque: the lines, markers and labels behind it are\n"
         "not drawn (as cut lines, on every device).  Hiding that takes more than a\n"
         "second says how far it has come on standard error: on a terminal one line\n"
         "rewritten in place and wiped at the end, elsewhere a line every ten\n"
         "seconds and one at the end (none with\n"
         ".BR \\-\\-quiet )."},
    {"function", "FORMULA", 0, "a surface z = FORMULA of x and y, such as 'sin(x)*cos(y)', instead of a data file",
     [](request& r, const device&, const char* v) {
         // --function and --parametric share one formula field; the later one replaces the formula
         // and sets the parametric flag to match.
         if (!*v) return false;
         r.function.formula = v;
         r.function.parametric = false;
         r.table = true;
         return true;
     }, "a formula",
         "A surface z = FORMULA of x and y, such as\n"
         ".IR sin(x)*cos(y) ,\n"
         "drawn as a grid without a data file (data files named with it are drawn\n"
         "with it).  A formula has + \\- * / ^ (\\-x^2 is \\-(x^2)), comparisons,\n"
         "&& || !,\n"
         ".IR \"a ? b : c\" ,\n"
         "parentheses, sin, cos, tan, asin, acos, atan, sinh, cosh, tanh, asinh,\n"
         "acosh, atanh, exp, log (natural, as ln), log10, log2, sqrt, abs, floor,\n"
         "ceil, round, sign, and of two values atan2, pow, hypot, min, max and mod,\n"
         "and the constants pi and e.  The plot is named\n"
         ".IR function.EXT ."},
    {"parametric", "X,Y,Z", 0, "a surface of three formulas of u and v, such as 'cos(u)*sin(v), sin(u)*sin(v), cos(v)'",
     [](request& r, const device&, const char* v) {
         if (!*v) return false;
         r.function.formula = v;
         r.function.parametric = true;
         r.table = true;
         return true;
     }, "a formula",
         "A surface of three formulas of u and v separated by commas, such as\n"
         ".IR \"cos(u)*sin(v), sin(u)*sin(v), cos(v)\" ."},
    {"x-range", "A,B", 0, "--function's x from A to B (default -10,10)",
     [](request& r, const device&, const char* v) { return number_pair(v, r.function_ranges[0]); }, "two numbers, such as -3,3",
         "The range of x for\n"
         ".B \\-\\-function\n"
         "(default \\-10,10)."},
    {"y-range", "A,B", 0, "--function's y from A to B (default -10,10)",
     [](request& r, const device&, const char* v) { return number_pair(v, r.function_ranges[1]); }, "two numbers, such as -3,3",
         "The range of y for\n"
         ".B \\-\\-function\n"
         "(default \\-10,10)."},
    {"u-range", "A,B", 0, "--parametric's u from A to B (default 0,2*pi)",
     [](request& r, const device&, const char* v) { return number_pair(v, r.function_ranges[2]); }, "two numbers, such as -3,3",
         "The range of u for\n"
         ".B \\-\\-parametric\n"
         "(default 0,2*pi)."},
    {"v-range", "A,B", 0, "--parametric's v from A to B (default 0,pi)",
     [](request& r, const device&, const char* v) { return number_pair(v, r.function_ranges[3]); }, "two numbers, such as -3,3",
         "The range of v for\n"
         ".B \\-\\-parametric\n"
         "(default 0,pi)."},
    {"samples", "ROWS,COLS", 0, "the formula's grid: ROWS values of x (or u) by COLS of y (or v), default 40,40",
     [](request& r, const device&, const char* v) {
         // Each of the two values must be whole and between 2 and 2000. A NaN fails because every
         // comparison with it is false. "40,40.5" is refused because 40.5 differs from its floor.
         double n[2];
         if (!number_pair(v, n)) return false;
         for (int k = 0; k < 2; k++) {
             if (!(n[k] >= 2 && n[k] <= 2000 && n[k] == std::floor(n[k]))) return false;
             r.function.samples[k] = static_cast<int>(n[k]);
         }
         return true;
     }, "two whole numbers from 2 to 2000, such as 40,40",
         "The formula's grid: ROWS values of x (or u), each a row of COLS values of\n"
         "y (or v); from 2 to 2000 each, default 40,40.  A value that is not a number\n"
         "(a pole, the root of a negative) leaves a hole in the surface."},
    {"color-by", "x|y|z|COLUMN", 0, "a grid's faces filled by that coordinate, or points and lines coloured by a column, with a colour bar",
     [](request& r, const device&, const char* v) {
         r.table = true;
         if (!*v) return false;
         // Only the single letters x, y or z select a coordinate; "xy" or "3" falls through and is
         // kept as a column name or number.
         if ((v[0] == 'x' || v[0] == 'y' || v[0] == 'z') && !v[1]) {
             // The offset from 'x' gives 0, 1 or 2, relying on colour_axis listing x, y, z in that
             // order.
             r.colour_by = static_cast<colour_axis>(v[0] - 'x');
             return true;
         }
         r.colour_column = v;
         return true;
     }, "x, y or z, or a column by number from 1 or by the header's name",
         "A grid's faces filled by that coordinate with a perceptually uniform\n"
         "colour map, drawn from the farthest to the nearest, with a colour bar at\n"
         "the right; the mesh and everything else is drawn over them, cut where the\n"
         "surface hides it (zelksvg, zelkpdf, zelkpng; zelk as the cells'\n"
         "background colours; zelkps with\n"
         ".BR \\-\\-color ).\n"
         "A COLUMN of the table instead (its number from 1, or its header's name)\n"
         "colours each point, and each line up to it, by that column's value, with\n"
         "the same colour map and bar; devices without colours of their own take\n"
         "the nearest pen."},
    {"size-by", "COLUMN", 0, "markers at every point, sized by a column (from 2 to 12 points across its range)",
     [](request& r, const device&, const char* v) {
         // r.table is set before the emptiness check, so an empty value is refused but still
         // leaves table reading on.
         r.table = true;
         r.size_column = v;
         return *v != 0;
     }, "a column by number from 1 or by the header's name",
         "A marker at every point, its size by that column's value (its number from\n"
         "1, or its header's name): from 2 points across at the column's least value\n"
         "to 12 at its greatest."},
    {"palette", "NAME", 0, "the colours of --color-by: viridis (the default), plasma, magma, inferno, cividis, gray",
     [](request& r, const device&, const char* v) {
         // palette_index gives a negative number for an unknown name; the same list is what
         // PALETTE_NAMES shows as the expected value.
         const int p = palette_index(v);
         if (p < 0) return false;
         r.palette = p;
         return true;
     }, PALETTE_NAMES,
         "The colour map of\n"
         ".BR \\-\\-color\\-by :\n"
         "viridis (the default), plasma, magma, inferno, cividis or gray."},
    {"density", "[linear|log]", 0, "the points counted per pixel and coloured by their counts, with a colour bar",
     [](request& r, const device&, const char* v) {
         // The option's value is optional, so a bare --density arrives as "" and means linear.
         if (!*v || !strcmp(v, "linear"))
             r.density = density_scale::linear;
         else if (!strcmp(v, "log"))
             r.density = density_scale::log;
         else
             return false;
         r.table = true;
         return true;
     }, "linear or log",
         "Each point projected in the current view and counted in the pixel (zelk:\n"
         "the character cell) it falls in; each pixel that holds points is coloured\n"
         "by its count through the palette\n"
         "(.BR \\-\\-palette ),\n"
         "on a linear scale from none to the most, or with\n"
         ".B log\n"
         "on a logarithmic scale from 1 to the most, with a colour bar at the right;\n"
         "the box, ticks and titles are drawn over it.  For millions of points and\n"
         "more, where lines and dots would be a blot (zelkpng, zelk)."},
    {"binary", "xyz", 0, "the data files are raw little-endian float32 x, y, z triples",
     [](request& r, const device&, const char* v) {
         // Exactly "xyz" is accepted; strcmp is nonzero for anything else.
         if (strcmp(v, "xyz")) return false;
         r.binary_xyz = true;
         r.table = true;
         return true;
     }, "xyz",
         "The data files hold raw little-endian 32-bit floats, x, y, z for each\n"
         "point, and nothing else (a file whose length is not a whole number of\n"
         "points is refused).  Files named\n"
         ".I .npy\n"
         "(NumPy arrays of float32 or float64, N rows of 3 or more columns, of\n"
         "which the first three are x, y and z) are read as such without this\n"
         "option.  Both are mapped into memory, not read into it."},
    {"batch", nullptr, SETUP_FILE,
     "ask nothing: answers from these options, the configuration file, the defaults",
     [](request& r, const device&, const char*) {
         // Sets both the device options' flag and the request's, so whichever one later code reads
         // agrees. --ask clears both, so the later of the two options decides.
         r.options.ask_nothing = true;
         r.ask = false;
         return true;
     }, nullptr,
         "Ask nothing (programs that write a file): each set-up answer comes from\n"
         "these options, else the configuration file, else its default; the console\n"
         "and\n"
         ".I /dev/tty\n"
         "are never opened, and standard input is read only for data.  The plot is\n"
         "the one the dialogue makes when these options' values are its answers and\n"
         "every other question is answered with an empty line.  A value of these\n"
         "options that the dialogue would reject ends the run with its message,\n"
         "naming the option, on standard error and status 2, and no file is made.  A\n"
         "value of the configuration file (or a default) that the dialogue rejects is\n"
         "replaced, as an empty answer to the question asked again would replace it,\n"
         "and a warning says so."},
    {"ask", nullptr, 0, "ask the set-up questions (the default of zelkps, zelkhp, zelkhi and zelkli)",
     [](request& r, const device&, const char*) {
         r.ask = true;
         r.options.ask_nothing = false;
         return true;
     }, nullptr,
         "Ask the set-up questions (the output's name, the size, ...), where the\n"
         "program has them: the default of zelkps, zelkhp, zelkhi and zelkli.\n"
         "zelksvg, zelkpdf, zelkpng and zelk ask nothing unless given it, as with\n"
         ".BR \\-\\-batch .\n"
         "The later of\n"
         ".B \\-\\-ask\n"
         "and\n"
         ".B \\-\\-batch\n"
         "wins."},
    {"classic", nullptr, 0, "read the data files as zelkps reads them (the default of the printer programs)",
     [](request& r, const device&, const char*) {
         r.classic = true;
         return true;
     }, nullptr,
         "Read the data files as the printer programs do by default: x y z on a\n"
         "line, then an optional label, at most 3000 points, in single precision.\n"
         "zelksvg, zelkpdf, zelkpng and zelk read them as tables (see\n"
         ".BR \\-\\-table )\n"
         "unless given it; options that need tables still read them so."},
    {"no-fill", nullptr, 0, "draw from the box's diagonal, not filling the page (as the printer programs draw)",
     [](request& r, const device&, const char*) {
         r.no_fill = true;
         return true;
     }, nullptr,
         "Draw the picture in the window the box's diagonal gives, as the printer\n"
         "programs and zelkhtml's opening view do, instead of scaling and centring\n"
         "the box and its texts to fill the page (the default of zelksvg, zelkpdf\n"
         "and zelkpng)."},
    {"format", "EXT", 0, "zelk: the file's format (svg, pdf, png, ps, eps, hp, hi, li), else the output's extension",
     [](request& r, const device&, const char* v) {
         // The format name is stored as given; only an empty one is refused here.
         r.format = v;
         return *v != 0;
     }, "a format, such as svg, pdf, png, ps or eps",
         "The format of the file zelk writes (svg, pdf, png, ps, eps, hp, hi, li),\n"
         "needed with\n"
         ".BR \"\\-\\-output \\-\" ;\n"
         "without\n"
         ".B \\-\\-output\n"
         "the file is named after the first data file.  The other programs take only\n"
         "their own format (zelkps: ps, and eps as\n"
         ".BR \\-\\-eps )."},
    {"output", "FILE", SETUP_FILE, "the output file (- for standard output)",
     [](request& r, const device&, const char* v) {
         // "-" is stored like any other name; an empty name is refused.
         r.options.output = v;
         return *v != 0;
     }, "a file name, or - for standard output",
         "The output's name, above the configuration file and PLOT_PORT.\n"
         ".B \\-\\-output \\-\n"
         "writes the plot to standard output; everything else the program prints then\n"
         "goes to standard error.  With standard output closed (or open for reading\n"
         "only) it is refused with status 1, and no file is made.  zelk given\n"
         ".B \\-\\-output\n"
         "shows no screen: it writes the file, in the format its extension names (or\n"
         ".BR \\-\\-format ),\n"
         "as the matching program writes it with the same options."},
    {"quiet", nullptr, SETUP_FILE, "no \"output written to\" line and no closing report",
     [](request& r, const device&, const char*) {
         r.options.quiet = true;
         return true;
     }, nullptr,
         "No \"output written to\" line and no closing report."},
    {"orientation", "portrait|landscape", SETUP_ORIENTATION, "the page's orientation",
     [](request& r, const device&, const char* v) {
         // As the question reads its answer, by the first letter (p, P,
         // portrait ...; l, Landscape ...); a word that is neither is
         // refused, where the question would take it for landscape.
         v += strspn(v, " \t");
         // n is the length of the first word. The next line requires that only blanks and tabs
         // follow it, so "port rait" is refused.
         const size_t n = strcspn(v, " \t");
         if (v[n + strspn(v + n, " \t")]) return false;
         // strncasecmp over the word's own length makes it a case-blind prefix test: "Port" and
         // "p" pick portrait. "portraits" fails because its ninth character meets the end of
         // "portrait". An empty word (n = 0) is refused before comparing.
         if (n && strncasecmp(v, "portrait", n) == 0)
             r.options.orientation = 'p';
         else if (n && strncasecmp(v, "landscape", n) == 0)
             r.options.orientation = 'l';
         else
             return false;
         return true;
     }, "portrait or landscape",
         "The page's orientation (zelkps, zelkli); the words may be shortened to\n"
         "their first letters and written in capitals (p, L, Port)."},
    {"margins", "L,T", SETUP_MARGINS, "the left and top margins",
     [](request& r, const device&, const char* v) {
         // The text is kept as typed, alongside the parsed inches, and has_margins records whether
         // the parse succeeded.
         r.options.margins_text = v;
         return r.options.has_margins = parse_pair(v, false, r.options.margins);
     }, "two lengths, such as 6,4 or 15cm,10cm",
         "The left and top margins (zelkps, zelkli, zelkhp)."},
    {"origin", "X,Y", SETUP_ORIGIN, "the displacement of the plot's origin",
     [](request& r, const device&, const char* v) {
         // Same pattern as --margins: the raw text, the inches, and a success flag in has_origin.
         r.options.origin_text = v;
         return r.options.has_origin = parse_pair(v, false, r.options.origin);
     }, "two lengths, such as 6,4 or 15cm,10cm",
         "The displacement of the plot's origin (zelkhi)."},
    {"size", "W,H", SETUP_SIZE, "the plot's width and height",
     [](request& r, const device& d, const char* v) {
         // px is allowed only when the device's class asks for a resolution (SETUP_DPI).
         // size_in_pixels then tells later code whether size holds pixels or inches.
         r.options.size_text = v;
         return r.options.has_size =
                    parse_pair(v, (d.cls->setup & SETUP_DPI) != 0, r.options.size, &r.options.size_in_pixels);
     }, "two lengths, such as 6,4 or 15cm,10cm",
         "The plot's width and height, such as 6,4 or 15cm,10cm (every program that\n"
         "writes a file; for zelkpng also in whole pixels: px, each side from the\n"
         "pixels of 0.1 inch at the resolution to 16384, and 50 million pixels in\n"
         "all)."},
    {"velocity", "V", SETUP_VELOCITY, "the pen velocity",
     [](request& r, const device&, const char* v) {
         // What the question's "%d" takes: 0 or less gives the default
         // velocity there, and here.
         r.options.velocity_text = v;
         // Negative values and 0 are accepted as they are; has_velocity records only whether the
         // text was a valid int.
         return r.options.has_velocity = int_value(v, r.options.velocity);
     }, "a whole number (0 or less: the default velocity)",
         "The pen velocity (zelkhp, zelkhi), a whole number; 0 or less gives the\n"
         "default velocity, as the question's answer does."},
    {"plotter", "MODEL", SETUP_PLOTTER, "the plotter model: DMP-29 or DMP-7",
     [](request& r, const device&, const char* v) {
         // The model name is not checked against DMP-29 or DMP-7 here.
         r.options.plotter = v;
         return *v != 0;
     }, "a plotter model, DMP-29 or DMP-7",
         "The plotter model, DMP\\-29 or DMP\\-7 (zelkhi)."},
    {"dpi", "N", SETUP_DPI, "the image's resolution in pixels per inch",
     [](request& r, const device&, const char* v) {
         int n;
         // whole_number refuses signs of trouble such as "300dpi"; the range check then keeps 10
         // to 2400 inclusive.
         if (!whole_number(v, n) || n < 10 || n > 2400) return false;
         r.options.dpi = n;
         return true;
     }, "a whole number of pixels per inch from 10 to 2400",
         "The image's resolution in pixels per inch, from 10 to 2400 (zelkpng)."},
};

// What an option's value must be, for the messages.
const char* expected(const long_option& o, const device& d) {
    // On devices that take a resolution, the --size message adds a pixel example, matching the px
    // that parse_pair allows there.
    if (!strcmp(o.name, "size") && (d.cls->setup & SETUP_DPI)) return "two lengths, such as 6,4 or 15cm,10cm or 1200px,900px";
    return o.expected ? o.expected : "a value";
}

[[noreturn]] void option_error(const char* format, const char* a, const char* b = "", const char* c = "") {
    char text[512];
    // The message is cut to 511 characters if longer. Unused arguments default to "" so each
    // format may use up to three %s.
    snprintf(text, sizeof text, format, a, b, c);
    // Thrown with EXIT_USAGE, the status that --batch's manual text gives as 2.
    throw zelk_error(EXIT_USAGE, said("%s", text));
}

}  // namespace

const long_option* long_options(size_t& count) {
    // The count comes from the array itself, so adding an entry to the table is enough for every
    // caller of this function.
    count = sizeof table / sizeof table[0];
    return table;
}

// Every bit in needs must be among the device class's setup bits; an option with needs 0 applies
// to every device.
bool long_option_applies(const long_option& o, const device& d) { return (o.needs & d.cls->setup) == o.needs; }

// An option of a device the screen program writes files with.
static bool applies_to_a_file(const long_option& o, const device& d) {
    // Only a device whose class is not hardcopy looks at its peers. The walk stops at the first
    // entry with no program, and counts only peers that have an extension and whose setup covers
    // the option's needs.
    for (const device_kind* k = d.cls->hardcopy ? nullptr : d.peers; k && k->program; k++)
        if (k->extension && (o.needs & k->cls->setup) == o.needs) return true;
    return false;
}

std::string help_text(const device& d) {
    std::string text = usage_text(d);
    text += "\nlong options (a value follows after a space or an =):\n";
    std::string files;  // the screen's: the options of the files it writes
    // Each option goes either to the device's own list or to the list of options that are valid
    // only with --output. Options that fit neither are left out of --help entirely.
    for (const long_option& o : table) {
        const bool own = long_option_applies(o, d);
        if (!own && !applies_to_a_file(o, d)) continue;
        std::string head = std::string("  --") + o.name;
        if (o.value) head += std::string(" ") + o.value;
        char line[512];
        // The name and placeholder are padded to 34 columns so the help texts line up; "
        // --max-points N" is followed by spaces up to column 34.
        snprintf(line, sizeof line, "%-34s %s\n", head.c_str(), o.help);
        (own ? text : files) += line;
    }
    // The second heading appears only when some option belongs to the written files and not to the
    // device itself, which only non-hardcopy devices can have.
    if (!files.empty()) text += "\nwith --output FILE (or --format), for the file, as its program takes them:\n" + files;
    text += std::string("\nLengths are inches unless a unit follows the number: in, cm, mm, pt") +
            (d.cls->setup & SETUP_DPI ? ", px" : "") + ".\n";
    return text;
}

std::string long_options_man() {
    std::string page =
        ".SH \"LONG OPTIONS\"\n"
        "In the GNU style,\n"
        ".BI \\-\\- name \" value\"\n"
        "or\n"
        ".BI \\-\\- name = value\\fR;\n"
        "each program takes those that apply to it (its\n"
        ".B \\-\\-help\n"
        "lists them) and ends with status 2 on another.  Lengths are inches unless\n"
        "a unit follows the number:\n"
        ".BR in \", \" cm \", \" mm \", \" pt ,\n"
        "and\n"
        ".B px\n"
        "for zelkpng.\n";
    // Only the option's name passes through this helper; value placeholders and the man text go in
    // as written, so they must already be in roff form.
    auto roff = [](const char* text) {  // a hyphen as roff writes one
        std::string out;
        for (const char* p = text; *p; p++) out += *p == '-' ? std::string("\\-") : std::string(1, *p);
        return out;
    };
    // Unlike help_text, the page lists every entry in the table, whatever device it applies to.
    for (const long_option& o : table) {
        page += ".TP\n";
        // A flag gets bold. An optional value is written as a bracketed italic, with the table's
        // brackets stripped: "[ROWSxCOLS]" becomes [\fIROWSxCOLS\fP]. A required value uses .BI.
        if (!o.value)
            page += ".B \\-\\-" + roff(o.name) + "\n";
        else if (o.value[0] == '[')
            page += ".BR \\-\\-" + roff(o.name) + " \" [\\fI" + std::string(o.value + 1, strlen(o.value) - 2) + "\\fP]\"\n";
        else
            page += ".BI \\-\\-" + roff(o.name) + " \" " + o.value + "\"\n";
        // man is printed verbatim, so every entry needs its man text; a null here would be read as
        // a C string.
        page += std::string(o.man) + "\n";
    }
    page += ".PP\nA set-up value given as an option is not asked for.\n";
    return page;
}

int parse_long_option(request& r, int remaining, char** args, const device& d) {
    // args[0] is expected to start with "--". Both are skipped, so "--size=6,4" leaves "size=6,4".
    const char* arg = args[0] + 2;
    const char* equals = strchr(arg, '=');
    // Only the first '=' splits the name from the value, so "--title=a=b" gives the title "a=b".
    const std::string name = equals ? std::string(arg, equals) : std::string(arg);
    const long_option* o = nullptr;
    // Names must match exactly; abbreviations such as --col are not taken.
    for (const long_option& candidate : table)
        if (name == candidate.name) o = &candidate;
    if (!o) reject_argument(d, args[0]);
    // An option of another program gets its own message, with a hint when a --output file would
    // make it valid.
    if (!long_option_applies(*o, d)) {
        if (applies_to_a_file(*o, d))
            option_error("--%s is an option of the files %s writes: give --output FILE too", o->name, d.kind->program);
        option_error("--%s is not an option of %s (%s --help lists its options)", o->name, d.kind->program,
                     d.kind->program);
    }
    // Only help and version lack an apply function. Help ends the run through a throw with status
    // 0 that carries the help text.
    if (!o->apply) {
        if (name == "help") throw zelk_error(0, "", help_text(d));
        print_version(d);
    }
    int used = 1;
    const char* value = nullptr;
    // Options whose placeholder starts with '[' may take a value. Without '=', the next argument
    // is used only when it has one of the forms checked below, and otherwise it is left to the
    // caller.
    if (o->value && o->value[0] == '[') {
        // An optional value: after =, or the next argument when it has the
        // value's form (ROWSxCOLS), which no data file name is likely to.
        if (equals) {
            // "--grid=" gives an empty value, which each apply treats as the option given bare.
            value = equals + 1;
        } else if (remaining > 1 && strchr(o->value, '|')) {
            // Words to choose from ([linear|log]): the next argument when it
            // is one of them.
            const std::string words = "|" + std::string(o->value + 1, strlen(o->value) - 2) + "|";
            // Only a whole word from the list matches. Wrapping it in '|' means "lin" is not found
            // inside "|linear|".
            if (args[1][0] && words.find("|" + std::string(args[1]) + "|") != std::string::npos) {
                value = args[1];
                used = 2;
            }
        } else if (remaining > 1) {
            const char* next = args[1];
            // Accepts digits, an x or X, then at least one digit and nothing else. "40x30" is
            // taken, while "40x", "x30" and "40x30.dat" are left as data file names.
            size_t digits = strspn(next, "0123456789");
            if (digits && (next[digits] == 'x' || next[digits] == 'X') && next[digits + 1] &&
                strspn(next + digits + 1, "0123456789") == strlen(next + digits + 1)) {
                value = next;
                used = 2;
            }
        }
    } else if (o->value) {
        if (equals) {
            value = equals + 1;
        } else if (remaining > 1) {
            // A required value takes the next argument whatever it is, even one that starts with
            // "--".
            value = args[1];
            used = 2;
        } else {
            option_error("--%s needs a value: %s", o->name, expected(*o, d));
        }
    } else if (equals) {
        option_error("--%s takes no value", o->name);
    }
    // The apply function gets "" when no value was given. Its refusal becomes a usage error that
    // shows the value and the phrase from expected(), such as "two lengths, such as 6,4 or
    // 15cm,10cm".
    if (!o->apply(r, d, value ? value : "")) option_error("--%s: \"%s\": %s", o->name, value, expected(*o, d));
    // Returns 1 or 2, the number of arguments consumed, so the caller can step past a value that
    // was taken from the next argument.
    return used;
}

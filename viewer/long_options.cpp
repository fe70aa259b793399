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
#include "program_exit.h"
#include "function.h"
#include "palette.h"
#include "viewer.h"

namespace {

// A length: a number, in inches unless a unit follows it (in, cm, mm, pt,
// and px where the device counts pixels).
bool parse_length(const std::string& text, bool pixels_ok, double& value, bool& in_pixels) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    // As the question's "%lf" reads a number: one too small to hold is 0
    // (the question takes that), one too large is refused.
    const double v = strtod(s, &end);
    if (end == s || !std::isfinite(v)) return false;
    const std::string unit = end;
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
    return true;
}

// Two lengths separated by a comma.
bool parse_pair(const char* text, bool pixels_ok, double out[2], bool* in_pixels = nullptr) {
    const std::string t = text;
    const size_t comma = t.find(',');
    if (comma == std::string::npos || t.find(',', comma + 1) != std::string::npos) return false;
    bool px[2];
    if (!parse_length(t.substr(0, comma), pixels_ok, out[0], px[0]) ||
        !parse_length(t.substr(comma + 1), pixels_ok, out[1], px[1]) || px[0] != px[1])
        return false;
    if (in_pixels) *in_pixels = px[0];
    return true;
}

bool whole_number(const char* text, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || *end || errno || v < -2000000000L || v > 2000000000L) return false;
    out = static_cast<int>(v);
    return true;
}

// A whole number as the dialogue's "%d" answer takes it: one word, in the
// range of an int.
bool int_value(const char* text, int& out) {
    text += strspn(text, " \t");
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || errno || v < INT_MIN || v > INT_MAX) return false;
    if (end[strspn(end, " \t")]) return false;
    out = static_cast<int>(v);
    return true;
}

device_options& opts() { return viewer.options; }

const long_option table[] = {
    {"help", nullptr, 0, "print this usage and the long options, and exit", nullptr},
    {"version", nullptr, 0, "print the program's name and version, and exit", nullptr},
    {"table", nullptr, 0, "read the data as tables (the default for .csv and .tsv files)",
     [](const char*) {
         viewer.table = true;
         return true;
     }},
    {"columns", "X,Y,Z[,LABEL]", 0, "the table's columns, by number from 1 or by header name",
     [](const char* v) {
         viewer.columns = v;
         viewer.table = true;
         return *v != 0;
     }},
    {"max-points", "N", 0, "read at most N points of a table",
     [](const char* v) {
         // (A count of points, in 64 bits: a file may hold more than an int counts.)
         char* end = nullptr;
         errno = 0;
         const long long n = strtoll(v, &end, 10);
         if (end == v || *end || errno || n < 1) return false;
         viewer.max_points = n;
         viewer.table = true;
         return true;
     }},
    {"ticks", nullptr, 0, "tick marks with numbers, and the titles and key (the default of svg, pdf, png and the screen)",
     [](const char*) {
         viewer.ticks = 1;
         return true;
     }},
    {"no-ticks", nullptr, 0, "the picture without ticks, numbers, titles and key",
     [](const char*) {
         viewer.ticks = 0;
         return true;
     }},
    {"xlabel", "TEXT", 0, "the x axis's title (default its name: x, or the table's header)",
     [](const char* v) {
         viewer.axis_titles[0] = v;
         return true;
     }},
    {"ylabel", "TEXT", 0, "the y axis's title",
     [](const char* v) {
         viewer.axis_titles[1] = v;
         return true;
     }},
    {"zlabel", "TEXT", 0, "the z axis's title",
     [](const char* v) {
         viewer.axis_titles[2] = v;
         return true;
     }},
    {"title", "TEXT", 0, "a title above the plot",
     [](const char* v) {
         viewer.title = v;
         return true;
     }},
    {"key", nullptr, 0, "a key of the data files (drawn on its own when there are several)",
     [](const char*) {
         viewer.key = 1;
         return true;
     }},
    {"no-key", nullptr, 0, "no key",
     [](const char*) {
         viewer.key = 0;
         return true;
     }},
    {"key-titles", "A,B,...", 0, "the key's titles of the files (or a table's data sets), in order",
     [](const char* v) {
         viewer.key_titles.clear();
         std::string t = v;
         for (size_t at = 0;;) {
             const size_t comma = t.find(',', at);
             viewer.key_titles.push_back(t.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
             if (comma == std::string::npos) break;
             at = comma + 1;
         }
         if (viewer.key < 0) viewer.key = 1;
         return true;
     }},
    {"view", "ROT_X,ROT_Z[,SCALE]", 0, "the view as gnuplot's set view: degrees about x, then about z",
     [](const char* v) {
         double a[3] = {0, 0, 1};
         int n = 0;
         const char* p = v;
         for (; n < 3; n++) {
             char* end = nullptr;
             errno = 0;
             a[n] = strtod(p, &end);
             if (end == p || errno || !std::isfinite(a[n])) return false;
             p = end;
             if (*p != ',') break;
             p++;
         }
         if (*p || n < 1 || !(n < 2 || a[2] > 0)) return false;
         viewer.view_given = true;
         viewer.view_angles[0] = a[0], viewer.view_angles[1] = a[1];
         if (n >= 2) viewer.scale_factor = a[2];
         return true;
     }},
    {"equal-axes", nullptr, 0, "one unit on all three axes (with -s: the largest range scaled to 1)",
     [](const char*) {
         viewer.equal_axes = true;
         return true;
     }},
    {"log", "AXES", 0, "logarithmic axes: x, y, z or more of them (xz); points at or below 0 are left out",
     [](const char* v) {
         if (!*v) return false;
         for (const char* p = v; *p; p++) {
             if (*p < 'x' || *p > 'z') return false;
             viewer.log_axis[*p - 'x'] = true;
         }
         return true;
     }},
    {"utf8", nullptr, SETUP_UTF8, "labels are UTF-8: printed in the device's characters (Latin-1 for PostScript), others as ?",
     [](const char*) {
         opts().utf8 = true;
         return true;
     }},
    {"eps", nullptr, SETUP_EPS, "Encapsulated PostScript for documents: NAME.eps, upright, its bounding box tight",
     [](const char*) {
         opts().eps = true;
         return true;
     }},
    {"color", nullptr, SETUP_COLOUR, "the pens' colours, as the SVG, PDF and PNG have them, not black",
     [](const char*) {
         opts().colour = true;
         return true;
     }},
    {"grid", "[ROWSxCOLS]", 0, "the data are a grid, drawn as a mesh (found on its own for blank-line scans)",
     [](const char* v) {
         viewer.grid_asked = *v ? v : "auto";
         viewer.table = true;
         return true;
     }},
    {"mesh", "rows|cols|both|none", 0, "which lines of a grid's mesh are drawn (default both)",
     [](const char* v) {
         if (!strcmp(v, "rows") || !strcmp(v, "cols") || !strcmp(v, "both") || !strcmp(v, "none")) {
             viewer.mesh = v[0];
             return true;
         }
         return false;
     }},
    {"hidden", nullptr, 0, "a grid's surface is opaque: what lies behind it is not drawn",
     [](const char*) {
         viewer.hidden = true;
         viewer.table = true;
         return true;
     }},
    {"function", "FORMULA", 0, "a surface z = FORMULA of x and y, such as 'sin(x)*cos(y)', instead of a data file",
     [](const char* v) {
         if (!*v) return false;
         viewer.function.formula = v;
         viewer.function.parametric = false;
         viewer.table = true;
         return true;
     }},
    {"parametric", "X,Y,Z", 0, "a surface of three formulas of u and v, such as 'cos(u)*sin(v), sin(u)*sin(v), cos(v)'",
     [](const char* v) {
         if (!*v) return false;
         viewer.function.formula = v;
         viewer.function.parametric = true;
         viewer.table = true;
         return true;
     }},
    {"x-range", "A,B", 0, "--function's x from A to B (default -10,10)",
     [](const char* v) { return number_pair(v, viewer.function_ranges[0]); }},
    {"y-range", "A,B", 0, "--function's y from A to B (default -10,10)",
     [](const char* v) { return number_pair(v, viewer.function_ranges[1]); }},
    {"u-range", "A,B", 0, "--parametric's u from A to B (default 0,2*pi)",
     [](const char* v) { return number_pair(v, viewer.function_ranges[2]); }},
    {"v-range", "A,B", 0, "--parametric's v from A to B (default 0,pi)",
     [](const char* v) { return number_pair(v, viewer.function_ranges[3]); }},
    {"samples", "ROWS,COLS", 0, "the formula's grid: ROWS values of x (or u) by COLS of y (or v), default 40,40",
     [](const char* v) {
         double n[2];
         if (!number_pair(v, n)) return false;
         for (int k = 0; k < 2; k++) {
             if (!(n[k] >= 2 && n[k] <= 2000 && n[k] == std::floor(n[k]))) return false;
             viewer.function.samples[k] = static_cast<int>(n[k]);
         }
         return true;
     }},
    {"color-by", "x|y|z", 0, "a grid's faces filled by that coordinate, with a colour bar",
     [](const char* v) {
         if ((v[0] != 'x' && v[0] != 'y' && v[0] != 'z') || v[1]) return false;
         viewer.colour_by = v[0];
         viewer.table = true;
         return true;
     }},
    {"palette", "NAME", 0, "the colours of --color-by: viridis (the default), plasma, magma, inferno, cividis, gray",
     [](const char* v) {
         const int p = palette_index(v);
         if (p < 0) return false;
         viewer.palette = p;
         return true;
     }},
    {"batch", nullptr, SETUP_FILE,
     "ask nothing: answers from these options, the configuration file, the defaults",
     [](const char*) {
         opts().ask_nothing = true;
         return true;
     }},
    {"output", "FILE", SETUP_FILE, "the output file (- for standard output)",
     [](const char* v) {
         opts().output = v;
         return *v != 0;
     }},
    {"quiet", nullptr, SETUP_FILE, "no \"output written to\" line and no closing report",
     [](const char*) {
         opts().quiet = true;
         return true;
     }},
    {"orientation", "portrait|landscape", SETUP_ORIENTATION, "the page's orientation",
     [](const char* v) {
         // As the question reads its answer, by the first letter (p, P,
         // portrait ...; l, Landscape ...); a word that is neither is
         // refused, where the question would take it for landscape.
         v += strspn(v, " \t");
         const size_t n = strcspn(v, " \t");
         if (v[n + strspn(v + n, " \t")]) return false;
         if (n && strncasecmp(v, "portrait", n) == 0)
             opts().orientation = 'p';
         else if (n && strncasecmp(v, "landscape", n) == 0)
             opts().orientation = 'l';
         else
             return false;
         return true;
     }},
    {"margins", "L,T", SETUP_MARGINS, "the left and top margins",
     [](const char* v) {
         opts().margins_text = v;
         return opts().has_margins = parse_pair(v, false, opts().margins);
     }},
    {"origin", "X,Y", SETUP_ORIGIN, "the displacement of the plot's origin",
     [](const char* v) {
         opts().origin_text = v;
         return opts().has_origin = parse_pair(v, false, opts().origin);
     }},
    {"size", "W,H", SETUP_SIZE, "the plot's width and height",
     [](const char* v) {
         opts().size_text = v;
         return opts().has_size =
                    parse_pair(v, (viewer.dev->cls->setup & SETUP_DPI) != 0, opts().size, &opts().size_in_pixels);
     }},
    {"velocity", "V", SETUP_VELOCITY, "the pen velocity",
     [](const char* v) {
         // What the question's "%d" takes: 0 or less gives the default
         // velocity there, and here.
         opts().velocity_text = v;
         return opts().has_velocity = int_value(v, opts().velocity);
     }},
    {"plotter", "MODEL", SETUP_PLOTTER, "the plotter model: DMP-29 or DMP-7",
     [](const char* v) {
         opts().plotter = v;
         return *v != 0;
     }},
    {"dpi", "N", SETUP_DPI, "the image's resolution in pixels per inch",
     [](const char* v) {
         int n;
         if (!whole_number(v, n) || n < 10 || n > 2400) return false;
         opts().dpi = n;
         return true;
     }},
};

// What each option's value must be, for the messages.
const char* expected(const char* name) {
    if (!strcmp(name, "size") || !strcmp(name, "margins") || !strcmp(name, "origin"))
        return (viewer.dev->cls->setup & SETUP_DPI) && !strcmp(name, "size")
                   ? "two lengths, such as 6,4 or 15cm,10cm or 1200px,900px"
                   : "two lengths, such as 6,4 or 15cm,10cm";
    if (!strcmp(name, "orientation")) return "portrait or landscape";
    if (!strcmp(name, "velocity")) return "a whole number (0 or less: the default velocity)";
    if (!strcmp(name, "dpi")) return "a whole number of pixels per inch from 10 to 2400";
    if (!strcmp(name, "output")) return "a file name, or - for standard output";
    if (!strcmp(name, "columns")) return "columns by number or header name, such as 1,2,3 or time,lat,depth,station";
    if (!strcmp(name, "max-points")) return "a whole number above 0";
    if (!strcmp(name, "plotter")) return "a plotter model, DMP-29 or DMP-7";
    if (!strcmp(name, "view")) return "two or three numbers, such as 60,30 or 60,30,1.5 (a scale above 0)";
    if (!strcmp(name, "log")) return "the axes' letters, such as x or xz";
    if (!strcmp(name, "mesh")) return "rows, cols, both or none";
    if (!strcmp(name, "color-by")) return "x, y or z";
    if (!strcmp(name, "palette")) return palette_names();
    if (!strcmp(name, "samples")) return "two whole numbers from 2 to 2000, such as 40,40";
    if (!strcmp(name, "x-range") || !strcmp(name, "y-range") || !strcmp(name, "u-range") || !strcmp(name, "v-range"))
        return "two numbers, such as -3,3";
    if (!strcmp(name, "function") || !strcmp(name, "parametric")) return "a formula";
    return "a value";
}

[[noreturn]] void option_error(const char* format, const char* a, const char* b = "", const char* c = "") {
    fprintf(stderr, "%s: ", program_invocation_short_name);
    fprintf(stderr, format, a, b, c);
    fputc('\n', stderr);
    zelk_exit(EXIT_USAGE);
}

}  // namespace

const long_option* long_options(size_t& count) {
    count = sizeof table / sizeof table[0];
    return table;
}

bool long_option_applies(const long_option& o) {
    return (o.needs & viewer.dev->cls->setup) == o.needs;
}

int parse_long_option(int remaining, char** args) {
    const char* arg = args[0] + 2;
    const char* equals = strchr(arg, '=');
    const std::string name = equals ? std::string(arg, equals) : std::string(arg);
    const long_option* o = nullptr;
    for (const long_option& candidate : table)
        if (name == candidate.name) o = &candidate;
    if (!o) reject_argument(args[0]);
    if (!long_option_applies(*o))
        option_error("--%s is not an option of %s (%s --help lists its options)", o->name,
                     viewer.dev->kind->program, viewer.dev->kind->program);
    if (!o->apply) {
        if (name == "help") print_help();
        print_version();
    }
    int used = 1;
    const char* value = nullptr;
    if (o->value && o->value[0] == '[') {
        // An optional value: after =, or the next argument when it has the
        // value's form (ROWSxCOLS), which no data file name is likely to.
        if (equals) {
            value = equals + 1;
        } else if (remaining > 1) {
            const char* next = args[1];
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
            value = args[1];
            used = 2;
        } else {
            option_error("--%s needs a value: %s", o->name, expected(o->name));
        }
    } else if (equals) {
        option_error("--%s takes no value", o->name);
    }
    if (!o->apply(value ? value : "")) option_error("--%s: \"%s\": %s", o->name, value, expected(o->name));
    return used;
}

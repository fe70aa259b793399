// The command line: the classic options, the usage, and the checks that
// need the whole of it.  What it asks for becomes a request, checked once.
#include <errno.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binary.h"
#include "device.h"
#include "error.h"
#include "output_choice.h"
#include "request.h"

static const char* const viewer_version = ZELK_VERSION;

static const char* const usage_lines[] = {
    "display 3D vector graphics\n",
    "sample usage:   zelk  alpha.dat  [options]\n",
    "options are:\n",
    "   -a [step [start]] automatic abscissas \n",
    "   -b     break graph after each label\n",
    "   -f     omit frame around plot \n",
    "   -m  n1 n2 n3...    n positive for line styles: n = WCS, \n",
    "                      where W=width, C=color, S=dash style,\n",
    "                      or n = -CS for markers \n",
    "   -o  ox oy oz       specify initial observer location\n",
    "   -p     use parallel rather than perspective projection\n",
    "   -s     scale data to fill a cube\n",
    "   -s  num            enlarge display by factor num\n",
    "   -t     draw line from each data point to the XY plane\n",
    "   -x  NUM1 NUM2      let x axis extend from NUM1 to NUM2\n",
    "   -y  NUM1 NUM2      let y axis extend from NUM1 to NUM2\n",
    "   -z  NUM1 NUM2      let z axis extend from NUM1 to NUM2\n\n",
    "ZELK is free software and comes with no warranty.\n",
    "Data files: one point per line, x y z (or y z with -a), then an optional label.\n",
    nullptr,
};

std::string usage_text(const device& d) {
    const device_class& c = *d.cls;
    char banner[256];
    snprintf(banner, sizeof banner, "ZELK   version %s, interface %s for %s \n", viewer_version, c.version, c.name);
    std::string text = banner;
    for (int i = 0; usage_lines[i]; i++) text += usage_lines[i];
    return text;
}

void print_usage(const device& d, int status) { throw zelk_error(status, "", usage_text(d)); }

void reject_argument(const device& d, const char* arg) {
    throw zelk_error(EXIT_USAGE, "", std::string(arg) + "\n isn't a legal argument \n\n" + usage_text(d));
}

void print_version(const device& d) {
    throw zelk_error(0, "", std::string(d.kind->program) + " (ZELK) " + viewer_version + "\n");
}

bool option_matches(const char* arg, const char* name) {
    for (; *arg; arg++, name++)
        if (*arg != *name) return false;
    return true;
}

bool is_number_arg(const char* text) {
    for (; *text; text++)
        if (!strchr("0123456789+-.eE", *text)) return false;
    return true;
}

bool is_style_arg(const char* text) {
    if (is_number_arg(text)) return true;
    bool digit = false;
    for (; *text; text++) {
        int c = toupper(static_cast<unsigned char>(*text));
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
            digit = true;
        else if (c != '*' && c != '-')
            return false;
    }
    return digit;
}

int16_t parse_hex(const char* text) {
    while (*text == ' ' || *text == '\t') text++;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        text++;
    }
    uint16_t value = 0;  // 16-bit arithmetic: wraps like the style code it is
    for (;; text++) {
        int c = static_cast<unsigned char>(*text), digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

// atoi as the C library has it (strtol, then narrowed), without its
// undefined behaviour for numbers out of range.
static int atoi_int(const char* s) {
    long v = strtol(s, nullptr, 10);
    return static_cast<int>(v);
}

int read_option_numbers(int remaining, char** args, int at_most, double* out1, double* out2,
                        double* out3) {
    double* outs[3] = {out1, out2, out3};
    int count = 0;
    while (count < at_most && 1 + count < remaining && is_number_arg(args[1 + count])) {
        *outs[count] = atof(args[1 + count]);
        count++;
    }
    return 1 + count;
}

static int parse_styles(request& r, int remaining, char** args) {
    r.style_count = 0;
    int used = 1;
    while (used < remaining && is_style_arg(args[used]) && r.style_count < MAX_STYLES) {
        const char* arg = args[used++];
        style_entry& e = r.styles[r.style_count++];
        const char* star = strchr(arg, '*');
        if (star) {
            e.repeat = static_cast<int16_t>(atoi_int(arg));
            e.code = parse_hex(star + 1);
        } else {
            e.repeat = 1;
            e.code = parse_hex(arg);
        }
    }
    if (r.style_count > 1 || (r.style_count == 1 && r.styles[0].repeat > 1)) r.break_after_label = true;
    return used;
}

// The options in the order they are tried: the first whose name the
// argument is a prefix of wins, so "-" alone is -x.
enum option_index {
    OPT_X, OPT_Y, OPT_Z, OPT_ABSCISSAS, OPT_BREAK, OPT_D, OPT_FRAME, OPT_MARKERS,
    OPT_OBSERVER, OPT_PARALLEL, OPT_SCALE, OPT_DROP_LINES, OPTION_COUNT
};
static const char* const option_names[OPTION_COUNT] = {"-x", "-y", "-z", "-a", "-b", "-d",
                                                       "-f", "-m", "-o", "-p", "-s", "-t"};

int parse_option(request& r, int remaining, char** args, const device& d) {
    int k = 0;
    while (k < OPTION_COUNT && !option_matches(args[0], option_names[k])) k++;
    int used = 1;
    switch (k) {
        case OPT_X:
        case OPT_Y:
        case OPT_Z: {
            const int axis = k - OPT_X;
            used = read_option_numbers(remaining, args, 2, &r.range_min[axis], &r.range_max[axis], nullptr);
            r.range_given[axis] = used - 1;
            break;
        }
        case OPT_ABSCISSAS:
            r.auto_abscissa = true;
            used = read_option_numbers(remaining, args, 2, &r.abscissa_step, &r.abscissa_start, nullptr);
            r.abscissa_given = used - 1;
            break;
        case OPT_BREAK: r.break_after_label = true; break;
        case OPT_D: break;  // accepted, and nothing more
        case OPT_FRAME: r.draw_frame = false; break;
        case OPT_MARKERS: used = parse_styles(r, remaining, args); break;
        case OPT_OBSERVER:
            used = read_option_numbers(remaining, args, 3, &r.observer[0], &r.observer[1], &r.observer[2]);
            r.observer_given = used - 1;
            break;
        case OPT_PARALLEL: r.perspective = false; break;
        case OPT_SCALE:
            // (A scale that is not positive is refused once the command line is read.)
            used = read_option_numbers(remaining, args, 1, &r.scale_factor, nullptr, nullptr);
            if (used == 1) r.fill_cube = true;
            break;
        case OPT_DROP_LINES: r.drop_lines = true; break;
        default: reject_argument(d, args[0]);
    }
    return used;
}

request parse_request(int argc, char** argv, const device& d) {
    request r;
    r.modern = d.cls->modern != 0;
    // "?" asks for the usage; no argument at all is a command line that
    // plots nothing, which a script must be able to tell from a plot.
    if (argc > 1 && argv[1][0] == '?') print_usage(d, 0);
    if (argc < 2 || argv[1][0] == 0) print_usage(d, EXIT_USAGE);
    for (int i = 1; i < argc;) {
        if (argv[i][0] == '&') {
            r.config_name = argv[i] + 1;
            i++;
        } else if (argv[i][0] == '-' && argv[i][1] == '-' && argv[i][2] != 0) {
            i += parse_long_option(r, argc - i, argv + i, d);
        } else if (argv[i][0] == '-') {
            i += parse_option(r, argc - i, argv + i, d);
        } else {
            r.files.push_back(argv[i]);
            i++;
        }
    }
    return r;
}

static const char axis_letters[3] = {'x', 'y', 'z'};

// A range whose minimum is above its maximum draws an empty box: it is a
// wrong command line.  With both ends given that is known before the data
// are read; with one, once they are (the data reader asks again).
void refuse_inverted_range(int axis, double lo, double hi, int given) {
    if (given == 0) return;
    const char a = axis_letters[axis];
    const double ends[2] = {lo, hi};
    for (int k = 0; k < given; k++)
        if (!std::isfinite(ends[k]))
            throw zelk_error(EXIT_USAGE, said("-%c: the %c range end %g is not finite", a, a, ends[k]));
    if (!(lo > hi)) return;
    if (given == 2)
        throw zelk_error(EXIT_USAGE, said("-%c %g %g: the %c range is inverted (its minimum %g is above its maximum %g)",
                                          a, lo, hi, a, lo, hi));
    throw zelk_error(EXIT_USAGE, said("-%c %g: the %c range is inverted (its minimum %g is above its maximum %g, the "
                                      "data's largest %c)",
                                      a, lo, a, lo, hi, a));
}

void check_request(request& r, const device& d) {
    if (r.colour_by != colour_axis::none && r.colour_column.empty()) {
        // Faces need a device that fills them (zelkps: in colour).
        const device_class& c = *d.cls;
        const char* why = !c.fill ? "this program draws no filled faces (zelksvg, zelkpdf, zelkpng, zelk and zelkps do)"
                          : (c.setup & SETUP_COLOUR) && !r.options.colour ? "it needs --color here"
                                                                          : nullptr;
        if (why) throw zelk_error(EXIT_USAGE, said("--color-by: %s", why));
    }
    if (r.density != density_scale::none && (!d.cls->image || !d.cls->image_grid))
        throw zelk_error(EXIT_USAGE, said("--density: this program draws no images (zelkpng and zelk do)"));
    // A density draws no surface: faces or hidden lines would be lost in silence.
    if (r.density != density_scale::none && (r.colour_by != colour_axis::none || r.hidden))
        throw zelk_error(EXIT_USAGE, said("--density draws the points as counts: it is not drawn with %s",
                                          r.hidden ? "--hidden" : "--color-by"));
    // A column's values colour or size the points of data files; a formula
    // has no columns.
    const std::string* columns[2] = {&r.colour_column, &r.size_column};
    for (int k = 0; k < 2; k++)
        if (!columns[k]->empty() && r.files.empty() && !r.function.formula.empty())
            throw zelk_error(EXIT_USAGE, said("%s: \"%s\": a column of a data file, and a formula has none%s",
                                              k ? "--size-by" : "--color-by", columns[k]->c_str(),
                                              k ? "" : " (x, y or z colours its faces)"));
    // A logarithmic axis's ends as the points will be held: their log10.
    for (int k = 0; k < 3; k++) {
        double* ends[2] = {&r.range_min[k], &r.range_max[k]};
        for (int e = 0; e < r.range_given[k] && e < 2 && r.log_axis[k]; e++) {
            if (!(*ends[e] > 0))
                throw zelk_error(EXIT_USAGE, said("-%c: %g is not above 0, and the axis is logarithmic (--log)",
                                                  axis_letters[k], *ends[e]));
            *ends[e] = std::log10(*ends[e]);
        }
    }
    for (int k = 0; k < 3; k++)
        refuse_inverted_range(k, r.range_min[k], r.range_max[k], r.range_given[k] == 2 ? 2 : 0);
    const double s = r.scale_factor;
    if (!(s > 0) || !std::isfinite(s))
        throw zelk_error(EXIT_USAGE, said("-s %g: the scale must be a positive number", s));
    if (r.auto_abscissa && r.abscissa_given == 0 && r.range_given[0] >= 1) r.abscissa_start = r.range_min[0];
    // Tables: asked for, or files named .csv or .tsv.
    auto named_as_table = [](const char* name) {
        const size_t n = strlen(name);
        return n > 4 && (strcasecmp(name + n - 4, ".csv") == 0 || strcasecmp(name + n - 4, ".tsv") == 0);
    };
    if (!r.files.empty() && named_as_table(r.files[0])) r.table = true;
    if (binary_input(r)) r.table = true;  // (read by the binary reader, beside the tables')
    // Today's programs ask nothing and read tables unless told otherwise.
    if (r.modern && !r.ask) r.options.ask_nothing = true;
    if (r.modern && !r.classic) r.table = true;
    // A program that writes one format takes --format only for its own
    // (zelk chose its device by it before the command line was read).
    if (!r.format.empty() && !format_is(r.format, d.kind->extension)) {
        if (!format_is(r.format, ".eps") || !(d.cls->setup & SETUP_EPS))
            throw zelk_error(EXIT_USAGE, said("--format %s: %s writes %s files (zelk writes every format)",
                                              r.format.c_str(), d.kind->program,
                                              d.kind->extension ? d.kind->extension : "no"));
        r.options.eps = true;
    }
}

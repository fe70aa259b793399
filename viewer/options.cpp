// Program entry, the command line, and the main sequence with its frame loop.
#include <errno.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "device.h"
#include "program_exit.h"
#include "viewer.h"
#include "viewer_testing.h"

static const char* const viewer_version = ZELK_VERSION;

viewer_state viewer;

void viewer_reset() {
    release_data();
    viewer_state s{};
    s.dev = viewer.dev;
    s.exports = viewer.exports;
    s.options = device_options{};
    s.perspective = 1;
    s.draw_frame = 1;
    s.abscissa_step = 1.0;
    s.abscissa_start = 0.0;
    s.scale_factor = 1.0;
    s.angle_step = 3.14159 / 12;
    s.step_multiplier = 1.0;
    s.zoom_factor = 1.414;
    s.ticks = -1;
    s.key = -1;
    s.mesh = 'b';
    const double ranges[4][2] = {{-10, 10}, {-10, 10}, {0, 2 * M_PI}, {0, M_PI}};
    memcpy(s.function_ranges, ranges, sizeof ranges);
    viewer = s;
}

static int viewer_initialised = [] {
    viewer_reset();
    return 1;
}();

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

void print_usage(int status) {
    (void)viewer_initialised;
    const device_class& c = *viewer.dev->cls;
    printf("ZELK   version %s, interface %s for %s \n", viewer_version, c.version, c.name);
    for (int i = 0; usage_lines[i]; i++) fputs(usage_lines[i], stdout);
    flush_stdout();
    zelk_exit(status);
}

void reject_argument(const char* arg) {
    printf("%s\n", arg);
    printf(" isn't a legal argument \n");
    printf("\n");
    print_usage(EXIT_USAGE);
}

void print_version() {
    printf("%s (ZELK) %s\n", viewer.dev->kind->program, viewer_version);
    flush_stdout();
    zelk_exit(0);
}

void print_help() {
    const device_class& c = *viewer.dev->cls;
    printf("ZELK   version %s, interface %s for %s \n", viewer_version, c.version, c.name);
    for (int i = 0; usage_lines[i]; i++) fputs(usage_lines[i], stdout);
    printf("\nlong options (a value follows after a space or an =):\n");
    size_t count;
    const long_option* table = long_options(count);
    for (size_t i = 0; i < count; i++) {
        if (!long_option_applies(table[i])) continue;
        std::string head = std::string("  --") + table[i].name;
        if (table[i].value) head += std::string(" ") + table[i].value;
        printf("%-34s %s\n", head.c_str(), table[i].help);
    }
    printf("\nLengths are inches unless a unit follows the number: in, cm, mm, pt%s.\n",
           c.setup & SETUP_DPI ? ", px" : "");
    flush_stdout();
    zelk_exit(0);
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

static int parse_styles(int remaining, char** args) {
    viewer.style_count = 0;
    int used = 1;
    while (used < remaining && is_style_arg(args[used]) && viewer.style_count < MAX_STYLES) {
        const char* arg = args[used++];
        style_entry& e = viewer.styles[viewer.style_count++];
        const char* star = strchr(arg, '*');
        if (star) {
            e.repeat = static_cast<int16_t>(atoi_int(arg));
            e.code = parse_hex(star + 1);
        } else {
            e.repeat = 1;
            e.code = parse_hex(arg);
        }
    }
    if (viewer.style_count > 1 || (viewer.style_count == 1 && viewer.styles[0].repeat > 1))
        viewer.break_after_label = 1;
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

int parse_option(int remaining, char** args) {
    int k = 0;
    while (k < OPTION_COUNT && !option_matches(args[0], option_names[k])) k++;
    int used = 1;
    viewer_state& v = viewer;
    switch (k) {
        case OPT_X:
            used = read_option_numbers(remaining, args, 2, &v.x_min, &v.x_max, nullptr);
            v.x_given = used - 1;
            break;
        case OPT_Y:
            used = read_option_numbers(remaining, args, 2, &v.y_min, &v.y_max, nullptr);
            v.y_given = used - 1;
            break;
        case OPT_Z:
            used = read_option_numbers(remaining, args, 2, &v.z_min, &v.z_max, nullptr);
            v.z_given = used - 1;
            break;
        case OPT_ABSCISSAS:
            v.auto_abscissa = 1;
            used = read_option_numbers(remaining, args, 2, &v.abscissa_step, &v.abscissa_start,
                                       nullptr);
            v.abscissa_given = used - 1;
            break;
        case OPT_BREAK: v.break_after_label = 1; break;
        case OPT_D: break;  // accepted, and nothing more
        case OPT_FRAME: v.draw_frame = 0; break;
        case OPT_MARKERS: used = parse_styles(remaining, args); break;
        case OPT_OBSERVER:
            used = read_option_numbers(remaining, args, 3, &v.ox, &v.oy, &v.oz);
            v.observer_given = used - 1;
            break;
        case OPT_PARALLEL: v.perspective = 0; break;
        case OPT_SCALE:
            // (A scale that is not positive is refused once the data are read.)
            used = read_option_numbers(remaining, args, 1, &v.scale_factor, nullptr, nullptr);
            if (used == 1) v.fill_cube = 1;
            break;
        case OPT_DROP_LINES: v.drop_lines = 1; break;
        default: reject_argument(args[0]);
    }
    return used;
}

std::vector<const char*> parse_command_line(int argc, char** argv) {
    std::vector<const char*> files;
    for (int i = 1; i < argc;) {
        if (argv[i][0] == '&') {
            viewer.dev->config_name = argv[i] + 1;
            i++;
        } else if (argv[i][0] == '-' && argv[i][1] == '-' && argv[i][2] != 0) {
            i += parse_long_option(argc - i, argv + i);
        } else if (argv[i][0] == '-') {
            i += parse_option(argc - i, argv + i);
        } else {
            files.push_back(argv[i]);
            i++;
        }
    }
    return files;
}

void setup_view() {
    const device& d = *viewer.dev;
    set_coordinate_system_type(1);
    set_ndc_space_2(d.ndc_width, d.ndc_height);
    set_viewport_3(0, d.ndc_width, 0, d.ndc_height, 0, 1);
    set_window_clipping(1);
    set_view_up_3(0, 0, 1);
    viewer.angle_step = 3.14159 / 12;
    viewer.angle_sin = sin(viewer.angle_step);
    viewer.angle_cos = cos(viewer.angle_step);
}

void fit_window() {
    viewer_state& v = viewer;
    const double W = v.dev->ndc_width, H = v.dev->ndc_height;
    v.window_base = v.box_diagonal / 2.0 / H;
    v.window_scale = v.window_base / v.scale_factor;
    set_window(-v.window_scale * W, v.window_scale * W, -v.window_scale * H, v.window_scale * H);
}

void fit_view_to_device() {
    const device& d = *viewer.dev;
    set_ndc_space_2(d.ndc_width, d.ndc_height);
    set_viewport_3(0, d.ndc_width, 0, d.ndc_height, 0, 1);
    fit_window();
}

void viewer_use_device(device& d) {
    viewer.dev = &d;
    core_use_device(d);
}

void start_core() {
    initialize_core(0, 0, 3);
    initialize_view_surface(1);
    prepare_markers(1);
    // The window was sized from the device's static extents, before the
    // set-up answers gave the plot area its shape: a window of another
    // shape than the NDC space would stretch the picture.  The observer and
    // the step stay as they were, so the closing report still reproduces
    // the view.
    fit_window();
    setup_view();
}

void draw_picture() {
    if (viewer.perspective)
        set_projection_perspective(viewer.ox, viewer.oy, viewer.oz);
    else
        set_projection_parallel(viewer.ox, viewer.oy, viewer.oz);
    set_view_plane_normal(-viewer.ox, -viewer.oy, -viewer.oz);
    create_temporary_segment(1);
    draw_axes();
    draw_decorations();
    if (viewer.table)
        draw_table_data();
    else
        draw_data();
    draw_key();
    end_hiding();
    close_temporary_segment();
}

// A view that cannot be drawn is a wrong command line: an observer at the
// centre of the data box looks nowhere, and a scale that is not positive,
// or that makes the data box less than a device unit across or more than
// device coordinates can hold, leaves nothing on the page.
void refuse_scale_not_positive() {
    const double s = viewer.scale_factor;
    if (!(s > 0) || !std::isfinite(s)) {
        fprintf(stderr, "%s: -s %g: the scale must be a positive number\n", program_invocation_short_name, s);
        zelk_exit(EXIT_USAGE);
    }
}

static void refuse_degenerate_view() {
    const viewer_state& v = viewer;
    const char* me = program_invocation_short_name;
    const double s = v.scale_factor;
    const device& d = *v.dev;
    const double across = s * (d.x_pixels > d.y_pixels ? d.x_pixels : d.y_pixels);
    if (!(across >= 1 && across <= 1e7)) {
        fprintf(stderr,
                "%s: -s %g: at this scale the data box would be %.3g device units across; "
                "nothing would show on the page\n",
                me, s, across);
        zelk_exit(EXIT_USAGE);
    }
    const double o[3] = {v.ox, v.oy, v.oz};
    const bool finite = std::isfinite(o[0]) && std::isfinite(o[1]) && std::isfinite(o[2]);
    if (!finite || (o[0] == 0 && o[1] == 0 && o[2] == 0)) {
        fprintf(stderr, "%s: -o %g %g %g: %s\n", me, o[0], o[1], o[2],
                finite ? "the observer is at the centre of the data box, so the view has no direction"
                       : "the observer must be finite");
        zelk_exit(EXIT_USAGE);
    }
}

int viewer_main(int argc, char** argv, const device_kind& kind, const device_kind* exports) {
    device d(kind);  // every way out ends the program from within this frame
    // (A run that ends by an exception, as under the fuzzer, leaves no
    // pointer to the device that dies with this frame.)
    struct forget_device {
        ~forget_device() {
            viewer.dev = nullptr;
            viewer.exports = nullptr;
        }
    } forget;
    viewer_use_device(d);
    d.options = &viewer.options;
    viewer.exports = exports;
    d.peers = exports;
    // "?" asks for the usage; no argument at all is a command line that
    // plots nothing, which a script must be able to tell from a plot.
    if (argc > 1 && strcmp(argv[1], "?") == 0) print_usage(0);
    if (argc < 2 || argv[1][0] == 0) print_usage(EXIT_USAGE);
    read_data(argc, argv);
    refuse_degenerate_view();
    if (d.cls->hardcopy) set_hiding_progress(stderr_hiding_progress(viewer.options.quiet));
    start_core();
    remember_first_view();
    const bool hardcopy = d.cls->hardcopy != 0;
    for (;;) {
        if (!hardcopy) {
            new_frame();
            // A screen takes a new size when a frame begins.
            if (d.resized) {
                d.resized = false;
                fit_view_to_device();
            }
        }
        draw_picture();
        if (hardcopy) quit_viewer();
        key_command();
    }
}

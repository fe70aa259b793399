#include "dmp.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// ---- contract values --------------------------------------------------------

const char* const dev_name = "Houstin Instruments DMP-29";  // for either model
const char* const dev_version = "1.31";
const char* dev_config_name = nullptr;
int dev_hardcopy = 1;
int dev_x_pixels = 1599;  // the default plot area until dev_init
int dev_y_pixels = 1249;
double dev_ndc_width = 1.0;
double dev_ndc_height = 0.648;
int dev_width_unit = 3;

static void dmp_line(int x0, int y0, int x1, int y1);
static void dmp_reserved() {}
static void dmp_text(const char* s);
static void dmp_char(int c);
static void dmp_set_linestyle(int n);
static void dmp_set_charsize(int w, int h);

dev_entry_table dev_table = {dmp_line, dmp_reserved, dmp_text, dmp_char};
void (*dev_set_linestyle)(int) = dmp_set_linestyle;
void (*dev_set_linewidth)(int) = nullptr;  // wide lines are drawn by the core
void (*dev_set_charsize)(int, int) = dmp_set_charsize;

// ---- state ------------------------------------------------------------------

static const double unit_inch = 0.005;
static const char terminator = '_';  // ends every text command

static const char line_type_chars[] = " 0123456789:";  // by line style 1..11
static const int cell_sizes[9] = {14, 21, 28, 42, 56, 84, 112, 168, 224};
static const char* const size_codes[9] = {"1 ", "1+", "2 ", "2+", "3 ", "3+", "4 ", "4+", "5 "};

static FILE* out = nullptr;
static int output_open = 0;
static int current_pen = 0;
static int current_style = 1;  // 1 is the solid line type "0"
static int pen_x = 0, pen_y = 0;
static int pen_down = 0;
static int text_size = 2;
static int plotter_model = 0;

static int16_t ask_origin, ask_size, ask_file, ask_plotter, ask_velocity;
static double origin[2], plot_size[2], pen_velocity;
static char* output_file;
static char* plotter_name;

static const config_param config_table[] = {
    {'o', CFG_DOUBLE, &ask_origin, &origin[0], 2},
    {'r', CFG_DOUBLE, &ask_origin, &origin[0], 0},
    {'s', CFG_DOUBLE, &ask_size, &plot_size[0], 2},
    {'w', CFG_DOUBLE, &ask_size, &plot_size[0], 0},
    {'h', CFG_DOUBLE, &ask_size, &plot_size[1], 0},
    {'f', CFG_STRING, &ask_file, &output_file, 1},
    {'n', CFG_STRING, &ask_plotter, &plotter_name, 1},
    {'v', CFG_DOUBLE, &ask_velocity, &pen_velocity, 1},
    {0, 0, nullptr, nullptr, 0},
};

const config_param* dmp_config_table() { return config_table; }

void dmp_reset() {
    dev_config_name = nullptr;
    dev_x_pixels = 1599;
    dev_y_pixels = 1249;
    dev_ndc_width = 1.0;
    dev_ndc_height = 0.648;
    out = nullptr;
    output_open = 0;
    current_pen = 0;
    current_style = 1;
    pen_x = pen_y = 0;
    pen_down = 0;
    text_size = 2;
    plotter_model = 0;
    ask_origin = ask_size = ask_plotter = ask_velocity = 1;
    ask_file = 0;
    origin[0] = 1.5, origin[1] = 1.125;
    plot_size[0] = 8.0, plot_size[1] = 6.25;
    pen_velocity = 8.0;
    free(output_file);  // configured or PLOT_PORT copies
    free(plotter_name);
    output_file = nullptr;
    plotter_name = nullptr;
}

static int dmp_initialised = [] {
    dmp_reset();
    return 1;
}();

void dmp_attach_output(FILE* f) {
    out = f;
    output_open = 1;
}

int dmp_plotter_model() { return plotter_model; }

// ---- set-up -----------------------------------------------------------------

static int model_of(std::string name) {
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (name == "DMP-7" || name == "7") return 7;
    if (name == "DMP-29" || name == "29") return 29;
    return 0;
}

static void choose_model() {
    // PLOTTER, when the configuration file names no plotter, is the default
    // the question offers (a value that names no model is not offered).
    std::string offered = "DMP-29";
    std::string name = plotter_name ? plotter_name : "";
    if (plotter_name) {
        ask_plotter = 0;
    } else if (const char* env = environment("PLOTTER")) {
        name = env;
        if (model_of(env)) offered = env;
    }
    int rejected = 0;
    for (;;) {
        if (ask_plotter) {
            name = offered;
            printf("Enter plotter name:  DMP-29 or DMP-7  (default %s): ", name.c_str());
            std::string answer = console_read_line();
            if (!answer.empty()) name = answer;
        }
        plotter_model = model_of(name);
        if (plotter_model) return;
        if (ask_plotter) console_before_reask(rejected);
        ask_plotter = 1;
    }
}

static int ask_velocity_value() {
    int V = trunc_int(pen_velocity);
    if (ask_velocity) {
        printf("\nEnter pen velocity     (power of 2, default %2d in/sec): ", V);
        std::string answer = console_read_line();
        if (!answer.empty()) sscanf(answer.c_str(), "%d", &V);
    }
    if (V <= 0) return 8;
    int p = 16;
    while (p > V) p /= 2;
    return p;
}

static void ask_origin_values(double& X, double& Y) {
    int rejected = 0;
    for (;;) {
        if (ask_origin) {
            printf("\nEnter x and y displacement of plot origin in inches\n"
                   "                               (default %4.2f and %4.2f): ",
                   X, Y);
            std::string answer = console_read_line();
            if (!answer.empty()) sscanf(answer.c_str(), "%lf %lf", &X, &Y);
        }
        if (!(X >= -4 && X <= 16))
            printf("x displacement outside valid range -4...16\n");
        else if (!(Y >= -4 && Y <= 16))
            printf("y displacement outside valid range -4...16\n");
        else
            return;
        console_before_reask(rejected);
        ask_origin = 1;
        X = 1.5;
        Y = 0.0;
    }
}

int dev_init(int /*surface*/) {
    (void)dmp_initialised;
    if (!dev_config_name) dev_config_name = "VORAMHI.CFG";
    char work[80];
    read_config(dev_config_name, config_table, work, sizeof work);
    choose_model();
    out = settle_output(".hi", ask_file, output_file,
                        "Enter output file                        (default %s): ", false);
    output_open = 1;

    const std::string setup = setup_string("\n\n\n;: EC5 V8 A 0,40 O @");
    fprintf(out, "%s", setup.c_str());

    printf("Please...\n"
           "    Position paper.\n"
           "    Take tip protectors off the pens to be used and turn them over.\n"
           "To put origin at top left of plot surface:\n"
           "    Press \"LOCAL\" on plotter.\n"
           "    Press \"small chart\".\n"
           "    Press \"REMOTE\".\n"
           "(type <return> when finished.)\n");
    console_read_char();

    fprintf(out, ";: V%d ", ask_velocity_value());

    double X = origin[0], Y = origin[1];
    ask_origin_values(X, Y);
    fprintf(out, "%d,%d O ET%02x ", inch_units(X, unit_inch), inch_units(Y, unit_inch),
            static_cast<unsigned>(terminator));

    double W = plot_size[0], H = plot_size[1];
    plotter_ask_size(ask_size, W, H, 17.0);
    dev_x_pixels = inch_units(W, unit_inch);
    dev_y_pixels = inch_units(H, unit_inch);
    set_ndc_from_plot_area();
    dmp_set_charsize(28, 28);
    return 0;
}

// ---- drawing ----------------------------------------------------------------


static void select_default_pen() {
    if (current_pen == 0) dev_set_color(0);
}

static void dmp_line(int x0, int y0, int x1, int y1) {
    if (!output_open) return;
    select_default_pen();
    y0 = flip_y(y0);
    y1 = flip_y(y1);
    // Only a solid line may be turned round: dash patterns run as the core
    // laid them out.
    const int64_t d0 = nearer_end(pen_x, pen_y, x0, y0, x1, y1, current_style == 1);
    if (d0 != 0) {
        if (pen_down) fputs("U ", out);
        fprintf(out, "%d,%d D ", x0, y0);
        pen_down = 1;
    } else if (!pen_down) {
        fputs("D ", out);
        pen_down = 1;
    }
    fprintf(out, "%d,%d ", x1, y1);
    pen_x = x1;
    pen_y = y1;
}

void dev_move(int x, int y) {
    if (!output_open) return;
    int yy = flip_y(y);
    x = clamp_int(x, 0, dev_x_pixels - 1);
    yy = clamp_int(yy, 0, dev_y_pixels - 1);
    if (x == pen_x && yy == pen_y) return;
    if (pen_down) {
        fputs("U ", out);
        pen_down = 0;
    }
    fprintf(out, "%d,%d ", x, yy);
    pen_x = x;
    pen_y = yy;
}

static void after_text() {
    pen_down = 0;
    pen_x = pen_y = -2000;  // the next line starts with a move
}

static void dmp_text(const char* s) {
    if (!output_open) return;
    select_default_pen();
    std::string label = s;
    for (char& c : label) {
        const int low = static_cast<unsigned char>(c) & 127;
        if (low < 32 || low == 127 || low == terminator) c = ' ';
    }
    fprintf(out, "S1%s%s%c U ", size_codes[text_size], label.c_str(), terminator);
    after_text();
}

static void dmp_char(int c) {
    if (!output_open || c < 32 || c > 126 || c == terminator) return;
    select_default_pen();
    fprintf(out, "S1%s%c%c U ", size_codes[text_size], c, terminator);
    after_text();
}

void dev_set_color(int c) {
    if (!output_open) return;
    const int pen = clamp_int(c, 0, 7) + 1;
    if (pen == current_pen) return;
    current_pen = pen;
    fprintf(out, "P%d ", pen);
}

static void dmp_set_linestyle(int n) {
    if (!output_open) return;
    n = clamp_int(n, 1, 11);  // solid 0 and the first dashed style both give "0"
    if (n == current_style) return;
    current_style = n;
    fprintf(out, "L%c ", line_type_chars[n]);
}

static void dmp_set_charsize(int /*w*/, int h) {
    h = clamp_int(h, 14, 224);
    int i = 0;
    while (cell_sizes[i + 1] < h) i++;
    if (h - cell_sizes[i] > cell_sizes[i + 1] - h) i++;  // midway keeps the smaller size
    text_size = i;
}

void dev_end_page() {
    if (!output_open) return;
    fputs("H", out);
    pen_down = 0;
    printf("please replace paper (press <return> when finished)\n");
    console_read_char();
}

void dev_close() {
    if (!output_open) return;
    fputs("P0@", out);
    output_open = 0;
    close_output(out);
    out = nullptr;
    printf("Please put caps back on pens.\n");
}

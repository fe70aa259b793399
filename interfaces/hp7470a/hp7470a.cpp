#include "hp7470a.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// ---- contract values --------------------------------------------------------

const char* const dev_name = "Hewlett Packard 7470A";
const char* const dev_version = "1.21";
const char* dev_config_name = nullptr;
int dev_hardcopy = 1;
int dev_x_pixels = 7999;  // the default plot area until dev_init
int dev_y_pixels = 6200;
double dev_ndc_width = 1.0;
double dev_ndc_height = 0.72;
int dev_width_unit = 12;

static void hp_line(int x0, int y0, int x1, int y1);
static void hp_reserved() {}
static void hp_text(const char* s);
static void hp_char(int c);
static void hp_set_linestyle(int n);
static void hp_set_charsize(int w, int h);

dev_entry_table dev_table = {hp_line, hp_reserved, hp_text, hp_char};
void (*dev_set_linestyle)(int) = hp_set_linestyle;
void (*dev_set_linewidth)(int) = nullptr;  // wide lines are drawn by the core
void (*dev_set_charsize)(int, int) = hp_set_charsize;

// ---- state ------------------------------------------------------------------

static const double unit_inch = 0.001;
static const char ETX = 3;  // ends every label

static FILE* out = nullptr;
static int output_open = 0;
static int current_pen = 0;
static int current_style = 1;
static int pen_x = 0, pen_y = 0;  // interface points without offsets; -2000 after text
static int pen_down = 0;          // an open PD instruction can take more points
static int pen_up = 0;            // an open PU instruction
static int x_offset = 0, y_offset = 0;
static int char_width = 100, char_height = 167;

static int16_t ask_margins, ask_size, ask_file, ask_velocity;
static double margins[2], plot_size[2], pen_velocity;
static char* output_file;

static const config_param config_table[] = {
    {'o', CFG_DOUBLE, &ask_margins, &margins[0], 2},
    {'r', CFG_DOUBLE, &ask_margins, &margins[0], 0},
    {'d', CFG_DOUBLE, &ask_margins, &margins[1], 0},
    {'s', CFG_DOUBLE, &ask_size, &plot_size[0], 2},
    {'w', CFG_DOUBLE, &ask_size, &plot_size[0], 0},
    {'h', CFG_DOUBLE, &ask_size, &plot_size[1], 0},
    {'f', CFG_STRING, &ask_file, &output_file, 1},
    {'v', CFG_DOUBLE, &ask_velocity, &pen_velocity, 1},
    {0, 0, nullptr, nullptr, 0},
};

const config_param* hp_config_table() { return config_table; }

void hp_reset() {
    dev_config_name = nullptr;
    dev_x_pixels = 7999;
    dev_y_pixels = 6200;
    dev_ndc_width = 1.0;
    dev_ndc_height = 0.72;
    out = nullptr;
    output_open = 0;
    current_pen = 0;
    current_style = 1;
    pen_x = pen_y = 0;
    pen_down = pen_up = 0;
    x_offset = y_offset = 0;
    char_width = 100;
    char_height = 167;
    ask_margins = ask_size = ask_velocity = 1;
    ask_file = 0;
    margins[0] = 1.5, margins[1] = 1.3;
    plot_size[0] = 8.0, plot_size[1] = 6.2;
    pen_velocity = 38.0;
    free(output_file);  // a configured or PLOT_PORT copy
    output_file = nullptr;
}

static int hp_initialised = [] {
    hp_reset();
    return 1;
}();

void hp_attach_output(FILE* f, int xo, int yo) {
    out = f;
    output_open = 1;
    x_offset = xo;
    y_offset = yo;
}

// ---- set-up -----------------------------------------------------------------

static int ask_velocity_value() {
    int V = trunc_int(pen_velocity);
    if (ask_velocity) {
        printf("\nEnter pen velocity                 (default %d cm/sec): ", V);
        std::string answer = console_read_line();
        if (!answer.empty()) sscanf(answer.c_str(), "%d", &V);
    }
    return V <= 0 ? 38 : V;
}

static void ask_margin_values(double& L, double& T) {
    int rejected = 0;
    for (;;) {
        if (ask_margins) {
            printf("\nEnter left and top margin in inches \n");
            printf("                             (default %5.2f and %5.2f): ", L, T);
            std::string answer = console_read_line();
            if (!answer.empty()) sscanf(answer.c_str(), "%lf %lf", &L, &T);
        }
        // Both checks are made and both messages may be printed.
        bool bad = false;
        if (!(L >= 0.2 && L <= 10.0)) {
            printf("left margin outside valid range .2 - 10.\n");
            bad = true;
        }
        if (!(T >= 1.3 && T <= 7.2)) {
            printf("top margin outside valid range 1.3 - 7.2\n");
            bad = true;
        }
        if (!bad) return;
        console_before_reask(rejected);
        ask_margins = 1;
        L = 1.5;
        T = 1.3;
    }
}

int dev_init(int /*surface*/) {
    (void)hp_initialised;
    if (!dev_config_name) dev_config_name = "VORAMHP.CFG";
    char work[80];
    read_config(dev_config_name, config_table, work, sizeof work);
    out = settle_output(".hp", ask_file, output_file,
                        "Enter output file                        (default %s): ", false);
    output_open = 1;

    const std::string setup = setup_string(" DF; \033.R ");
    fprintf(out, "\033.Y DT%c; %s\n", ETX, setup.c_str());

    fprintf(out, "VS%d;", ask_velocity_value());

    double L = margins[0], T = margins[1];
    ask_margin_values(L, T);
    double W = plot_size[0], H = plot_size[1];
    plotter_ask_size(ask_size, W, H, 48.0);

    x_offset = inch_units(L, unit_inch);
    y_offset = inch_units(8.5L - T - H, unit_inch);
    dev_x_pixels = inch_units(W, unit_inch);
    dev_y_pixels = inch_units(H, unit_inch);
    set_ndc_from_plot_area();
    hp_set_charsize(char_width, char_height);
    return 0;
}

// ---- drawing ----------------------------------------------------------------


// Plotter coordinates of an interface point.  Plots wider than 32.767
// inches keep their true coordinates: nothing is wrapped to 16 bits.
static void write_point(int x, int y) {
    fprintf(out, "%lld,%lld,", static_cast<long long>(x) + x_offset,
            static_cast<long long>(y) + y_offset);
}

static void select_default_pen() {
    if (current_pen == 0) dev_set_color(0);
}

static void hp_line(int x0, int y0, int x1, int y1) {
    if (!output_open) return;
    select_default_pen();
    y0 = flip_y(y0);
    y1 = flip_y(y1);
    const int64_t d0 = nearer_end(pen_x, pen_y, x0, y0, x1, y1);
    if (d0 != 0) {
        if (!pen_up) fputs("\nPU", out);
        write_point(x0, y0);
        fputs("\nPD", out);
        pen_down = 1;
        pen_up = 0;
    } else if (!pen_down) {
        fputs("\nPD", out);
        pen_down = 1;
        pen_up = 0;
    }
    write_point(x1, y1);
    pen_x = x1;
    pen_y = y1;
}

void dev_move(int x, int y) {
    if (!output_open) return;
    int yy = flip_y(y);
    x = clamp_int(x, 0, dev_x_pixels - 1);
    yy = clamp_int(yy, 0, dev_y_pixels - 1);
    if (x == pen_x && yy == pen_y) return;
    if (!pen_up) {
        fputs("PU", out);
        pen_up = 1;
        pen_down = 0;
    }
    write_point(x, yy);
    pen_x = x;
    pen_y = yy;
}

static void after_label() {
    pen_down = pen_up = 0;
    pen_x = pen_y = -2000;  // the next line or move writes its PU
}

static void hp_text(const char* s) {
    if (!output_open) return;
    select_default_pen();
    std::string label = s;
    for (char& c : label) {
        const int low = static_cast<unsigned char>(c) & 127;
        if (low < 32 || low == 127) c = ' ';
    }
    fprintf(out, "LB%s%c\n", label.c_str(), ETX);
    after_label();
}

static void hp_char(int c) {
    if (!output_open || c < 32 || c > 126) return;
    select_default_pen();
    fprintf(out, "LB%c%c", c, ETX);
    after_label();
}

void dev_set_color(int c) {
    if (!output_open) return;
    const int pen = clamp_int(c, 0, 5) + 1;
    if (pen == current_pen) return;
    current_pen = pen;
    fprintf(out, "SP%d;", pen);
    pen_down = pen_up = 0;
}

static void hp_set_linestyle(int n) {
    if (!output_open) return;
    if (n <= 0) {
        if (current_style == 0) return;
        fputs("LT;", out);
        current_style = 0;
    } else {
        if (n >= 6) n = 5;
        if (n == current_style) return;
        fprintf(out, "LT%d,3;", n + 1);
        current_style = n;
    }
    pen_down = pen_up = 0;
}

static void hp_set_charsize(int w, int h) {
    if (!output_open) return;
    char_width = clamp_int(w, 30, 5300);
    char_height = clamp_int(h, 40, 7100);
    // Width and height of the character in cm: 67 % of the cell's width and
    // 50 % of its height, at 0.00254 cm per plotter unit.
    fprintf(out, "SI%4.3f,%4.3f;\n", char_width * 0.00254 * 0.67, char_height * 0.00254 * 0.5);
    pen_down = pen_up = 0;
}

void dev_end_page() {
    if (!output_open) return;
    fputs("PU", out);
    pen_down = pen_up = 0;
    printf("please replace paper (press spacebar when finished)\n");
    console_read_char();
}

void dev_close() {
    if (!output_open) return;
    fputs("PU0,7200; SP; \033.Z \n", out);
    output_open = 0;
    close_output(out);
    out = nullptr;
}

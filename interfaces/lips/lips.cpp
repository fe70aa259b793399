#include "lips.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// ---- contract values --------------------------------------------------------

const char* const dev_name = "CIE LIPS 10";
const char* const dev_version = "1.31";
const char* dev_config_name = nullptr;
int dev_hardcopy = 1;
int dev_x_pixels = 3060;
int dev_y_pixels = 792;
double dev_ndc_width = 1.0;
double dev_ndc_height = 0.72;
int dev_width_unit = 3;

static void lips_line(int x0, int y0, int x1, int y1);
static void lips_reserved() {}
static void lips_text(const char* s);
static void lips_char(int c);
static void lips_set_linewidth(int w);

dev_entry_table dev_table = {lips_line, lips_reserved, lips_text, lips_char};
void (*dev_set_linestyle)(int) = nullptr;  // dashes are drawn by the core
void (*dev_set_linewidth)(int) = lips_set_linewidth;
void (*dev_set_charsize)(int, int) = nullptr;

// ---- state ------------------------------------------------------------------

static const double unit_inch = 1.0 / 300;  // the double nearest 1/300

static FILE* out = nullptr;
static int output_open = 0;
static int pen_x = 0, pen_y = 0;
static int page_dirty = 0;

static page_setup page;
static int16_t ask_file;
static char* output_file;

static const config_param config_table[] = {
    {'o', CFG_DOUBLE, &page.ask_margins, &page.margin[0], 2},
    {'r', CFG_DOUBLE, &page.ask_margins, &page.margin[0], 0},
    {'d', CFG_DOUBLE, &page.ask_margins, &page.margin[1], 0},
    {'s', CFG_DOUBLE, &page.ask_size, &page.size[0], 2},
    {'w', CFG_DOUBLE, &page.ask_size, &page.size[0], 0},
    {'h', CFG_DOUBLE, &page.ask_size, &page.size[1], 0},
    {'p', CFG_INT, &page.ask_orientation, &page.portrait, 0},
    {'l', CFG_INT, &page.ask_orientation, &page.landscape, 0},
    {'f', CFG_STRING, &ask_file, &output_file, 1},
    {0, 0, nullptr, nullptr, 0},
};

const config_param* lips_config_table() { return config_table; }

void lips_reset() {
    dev_config_name = nullptr;
    dev_x_pixels = 3060;
    dev_y_pixels = 792;
    dev_ndc_width = 1.0;
    dev_ndc_height = 0.72;
    out = nullptr;
    output_open = 0;
    pen_x = pen_y = 0;
    page_dirty = 0;
    page = page_setup{1, 1, 1, 0, 1, {1.5, 1.125}, {8.0, 6.25}};
    ask_file = 0;
    free(output_file);  // a configured or PLOT_PORT copy
    output_file = nullptr;
}

static int lips_initialised = [] {
    lips_reset();
    return 1;
}();

void lips_attach_output(FILE* f) {
    out = f;
    output_open = 1;
}

// ---- set-up -----------------------------------------------------------------

int dev_init(int /*surface*/) {
    (void)lips_initialised;
    if (!dev_config_name) dev_config_name = "VORAMLI.CFG";
    char work[80];
    read_config(dev_config_name, config_table, work, sizeof work);
    out = settle_output(".li", ask_file, output_file,
                        "Enter output file                        (default %s): ", false);
    output_open = 1;

    const std::string setup = setup_string("DAF; DAM; UNIT D; SCF; FONT 2;");
    fprintf(out, "(O] %s\n", setup.c_str());

    page_ask_orientation(page);
    page_ask_margins(page, "                                 (default %5.3f and %5.3f): ");
    const double L = page.margin[0], T = page.margin[1];
    fprintf(out, "SLM %f; STM %f;\n", L / unit_inch, T / unit_inch);
    page_ask_size(page, "                                 (default, %5.3f by %5.3f): ");

    double W = page.size[0], H = page.size[1];
    if (H < 0.1) H = 0.1;
    if (W < 0.1)
        W = 0.1;
    else if (W + L > 10.75)
        W = 10.75 - L;
    if (page.landscape == 1) {
        fputs("SPO L; FONT 3;", out);
        if (H + T > 8.25) H = 8.25 - T;
    } else if (H + T > 10.75) {
        H = 10.75 - T;
    }
    dev_x_pixels = inch_units(W, unit_inch);
    dev_y_pixels = inch_units(H, unit_inch);
    set_ndc_from_plot_area();
    return 0;
}

// ---- drawing ----------------------------------------------------------------

static void lips_line(int x0, int y0, int x1, int y1) {
    if (!output_open) return;
    const int64_t d0 = nearer_end(pen_x, pen_y, x0, y0, x1, y1);
    page_dirty = 1;
    if (d0 != 0) fprintf(out, "MAP %d,%d;", x0, y0);
    fprintf(out, "DAP %d,%d;\n", x1, y1);
    pen_x = x1;
    pen_y = y1;
}

void dev_move(int x, int y) {
    if (!output_open) return;
    x = clamp_int(x, 0, dev_x_pixels - 1);
    y = clamp_int(y, 0, dev_y_pixels - 1);
    if (x == pen_x && y == pen_y) return;
    page_dirty = 1;
    fprintf(out, "MAP %d,%d;", x, y);
    pen_x = x;
    pen_y = y;
}

// Text goes out in runs of at most 79 characters; apostrophes and line
// ends, which a run cannot hold, have commands of their own.
static void lips_text(const char* s) {
    if (!output_open) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        const int c = *p & 127;
        if (c == '\'') {
            fputs("TEXT \"'\", E;", out);
            p++;
        } else if (c == '\n') {
            fputs("TEXT '', N;", out);
            p++;
        } else {
            char run[80];
            int n = 0;
            while (*p && n < 79) {
                int r = *p & 127;
                if (r == '\n' || r == '\'') break;
                run[n++] = static_cast<char>(r < 32 || r == 127 ? ' ' : r);
                p++;
            }
            run[n] = 0;
            page_dirty = 1;
            fprintf(out, "TEXT '%s', E;\n", run);
        }
    }
    pen_x = pen_y = -2000;  // the next line or move writes its MAP
}

static void lips_char(int c) {
    const char s[2] = {static_cast<char>(c), 0};
    lips_text(s);
}

static void lips_set_linewidth(int w) {
    if (!output_open) return;
    fprintf(out, "SPD %d;\n", clamp_int(3 * static_cast<int64_t>(w), 3, 64));
}

void dev_set_color(int) {}  // one colour only

void dev_end_page() {
    if (!output_open) return;
    if (page_dirty) fputs("PAGE;\n", out);
    page_dirty = 0;
}

void dev_close() {
    if (!output_open) return;
    dev_end_page();
    fputs("SPO P; UNIT I; RPF; EXIT;", out);
    output_open = 0;
    close_output(out);
    out = nullptr;
}

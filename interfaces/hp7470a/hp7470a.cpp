#include "hp7470a.h"
#include "hp7470a_testing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// ---- state ------------------------------------------------------------------

static const double unit_inch = 0.001;
static const char ETX = 3;  // ends every label

struct hp_state {
    FILE* out = nullptr;
    int output_open = 0;
    int current_pen = 0;    // 1..6; 0 before the first selection
    int current_style = 1;  // 0 solid, 1..5: 1 so that a first solid style writes "LT;"
    int pen_x = 0, pen_y = 0;  // interface points without offsets; -2000 after text
    int pen_down = 0;       // an open PD instruction can take more points
    int pen_up = 0;         // an open PU instruction
    int x_offset = 0, y_offset = 0;
    int char_width = 100, char_height = 167;  // the character cell, plotter units
    // Set-up answers, filled by the configuration keys.
    int16_t ask_margins = 1, ask_size = 1, ask_file = 0, ask_velocity = 1;
    double margins[2] = {1.5, 1.3}, plot_size[2] = {8.0, 6.2};
    double pen_velocity = 38.0;  // cm per second
    char* output_file = nullptr;
    const config_param config[9] = {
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

    hp_state() = default;
    hp_state(const hp_state&) = delete;
    ~hp_state() { free(output_file); }
};

static hp_state& state(device& d) { return state_of<hp_state>(d); }

static void hp_set_charsize(device& d, int w, int h);

void hp7470a_attach(device& d, FILE* f) {
    hp_state& st = state(d);
    st.out = f;
    st.output_open = 1;
    // The default geometry: margins 1.5 and 1.3, 8.0 by 6.2 inches.
    st.x_offset = inch_units(1.5, unit_inch);
    st.y_offset = inch_units(8.5L - 1.3 - 6.2, unit_inch);
    set_plot_area(d, 8.0, 6.2, unit_inch);
}

// ---- set-up -----------------------------------------------------------------

static void ask_margin_values(hp_state& st, double& L, double& T, const char* margins_option) {
    int rejected = 0;
    const std::string given = option_given("margins", margins_option);
    const char* option = option_or_null(given);
    for (;;) {
        bool bad = false;
        if (st.ask_margins) {
            console_prompt("\nEnter left and top margin in inches \n");
            console_prompt("                             (default %5.2f and %5.2f): ", L, T);
            bad = !read_two_numbers(L, T, "two numbers, the left and the top margin in inches");
        }
        // Both checks are made and both messages may be printed.
        if (!bad) {
            if (!(L >= 0.2 && L <= 10.0)) {
                console_reject(option, "left margin outside valid range .2 - 10.\n");
                bad = true;
            }
            if (!(T >= 1.3 && T <= 7.2)) {
                console_reject(option, "top margin outside valid range 1.3 - 7.2\n");
                bad = true;
            }
        }
        if (!bad) return;
        console_before_reask(rejected);
        option = nullptr;
        st.ask_margins = 1;
        L = 1.5;
        T = 1.3;
    }
}

static int hp_init(device& d) {
    hp_state& st = state(d);
    read_interface_config(d, st.config);
    const char* margins_option = nullptr;
    const char* size_option = nullptr;
    if (const device_options* o = d.options) {
        if (o->has_margins) {
            st.margins[0] = o->margins[0], st.margins[1] = o->margins[1], st.ask_margins = 0;
            margins_option = o->margins_text;
        }
        if (o->has_size) {
            st.plot_size[0] = o->size[0], st.plot_size[1] = o->size[1], st.ask_size = 0;
            size_option = o->size_text;
        }
        if (o->has_velocity) st.pen_velocity = o->velocity, st.ask_velocity = 0;
    }
    st.out = settle_output(d, st.ask_file, st.output_file,
                           "Enter output file                        (default %s): ", false);
    st.output_open = 1;

    const std::string setup = setup_string(" DF; \033.R ");
    fprintf(st.out, "\033.Y DT%c; %s\n", ETX, setup.c_str());

    fprintf(st.out, "VS%d;",
            plotter_ask_velocity(st.ask_velocity, st.pen_velocity,
                                 "\nEnter pen velocity                 (default %d cm/sec): ", 38));

    double L = st.margins[0], T = st.margins[1];
    ask_margin_values(st, L, T, margins_option);
    double W = st.plot_size[0], H = st.plot_size[1];
    plotter_ask_size(st.ask_size, W, H, 48.0, size_option);

    st.x_offset = inch_units(L, unit_inch);
    st.y_offset = inch_units(8.5L - T - H, unit_inch);
    set_plot_area(d, W, H, unit_inch);
    hp_set_charsize(d, st.char_width, st.char_height);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

// Plotter coordinates of an interface point.  Plots wider than 32.767
// inches keep their true coordinates: nothing is wrapped to 16 bits.
static void write_point(hp_state& st, int x, int y) {
    out_line()
        .num(static_cast<long long>(x) + st.x_offset)
        .text(",")
        .num(static_cast<long long>(y) + st.y_offset)
        .text(",")
        .write(st.out);
}

static void hp_set_color(device& d, int c);

static void select_default_pen(device& d) {
    if (state(d).current_pen == 0) hp_set_color(d, 0);
}

static void hp_line(device& d, int x0, int y0, int x1, int y1) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    select_default_pen(d);
    y0 = flip_y(d, y0);
    y1 = flip_y(d, y1);
    const int64_t d0 = nearer_end(st.pen_x, st.pen_y, x0, y0, x1, y1);
    if (d0 != 0) {  // a move first, in an open PU instruction or a new one
        if (!st.pen_up) fputs("\nPU", st.out);
        write_point(st, x0, y0);
    }
    if (d0 != 0 || !st.pen_down) {  // else the open PD instruction goes on
        fputs("\nPD", st.out);
        st.pen_down = 1;
        st.pen_up = 0;
    }
    write_point(st, x1, y1);
    st.pen_x = x1;
    st.pen_y = y1;
}

static void hp_move(device& d, int x, int y) {
    hp_state& st = state(d);
    if (!st.output_open || !move_target(d, x, y, true, st.pen_x, st.pen_y)) return;
    if (!st.pen_up) {
        fputs("PU", st.out);
        st.pen_up = 1;
        st.pen_down = 0;
    }
    write_point(st, x, y);
    st.pen_x = x;
    st.pen_y = y;
}

static void after_label(hp_state& st) {
    st.pen_down = st.pen_up = 0;
    st.pen_x = st.pen_y = -2000;  // the next line or move writes its PU
}

static void hp_text(device& d, const char* s) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    select_default_pen(d);
    fprintf(st.out, "LB%s%c\n", plotter_label(device_charset_text(d, s, 0x7e).c_str(), 0).c_str(), ETX);
    after_label(st);
}

static void hp_char(device& d, int c) {
    hp_state& st = state(d);
    if (!st.output_open || !plotter_char_drawable(c, 0)) return;
    select_default_pen(d);
    fprintf(st.out, "LB%c%c", c, ETX);
    after_label(st);
}

static void hp_set_color(device& d, int c) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    const int pen = clamp_int(c, 0, 5) + 1;
    if (pen == st.current_pen) return;
    st.current_pen = pen;
    fprintf(st.out, "SP%d;", pen);
    st.pen_down = st.pen_up = 0;
}

static void hp_set_linestyle(device& d, int n) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    if (n <= 0) {
        if (st.current_style == 0) return;
        fputs("LT;", st.out);
        st.current_style = 0;
    } else {
        if (n >= 6) n = 5;
        if (n == st.current_style) return;
        fprintf(st.out, "LT%d,3;", n + 1);
        st.current_style = n;
    }
    st.pen_down = st.pen_up = 0;
}

static void hp_set_charsize(device& d, int w, int h) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    st.char_width = clamp_int(w, 30, 5300);
    st.char_height = clamp_int(h, 40, 7100);
    // Width and height of the character in cm: 67 % of the cell's width and
    // 50 % of its height, at 0.00254 cm per plotter unit.
    fprintf(st.out, "SI%4.3f,%4.3f;\n", st.char_width * 0.00254 * 0.67,
            st.char_height * 0.00254 * 0.5);
    st.pen_down = st.pen_up = 0;
}

static void hp_end_page(device& d) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    fputs("PU", st.out);
    st.pen_down = st.pen_up = 0;
    plotter_ask_new_paper("please replace paper (press spacebar when finished)");
}

static void hp_close(device& d) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    fputs("PU0,7200; SP; \033.Z \n", st.out);
    st.output_open = 0;
    close_output(st.out);
    st.out = nullptr;
}

static const config_param* hp_config(device& d) { return state(d).config; }

// The character cell, a character each (the letters are two thirds of it
// wide and half of it high).
static void hp_text_box(device& d, const char* s, int box[3]) {
    const hp_state& st = state(d);
    box[0] = static_cast<int>(label_code_points(s).size()) * st.char_width;
    box[1] = st.char_height / 2;
    box[2] = st.char_height / 6;
}

const device_class hp7470a_device = {
    .name = "Hewlett Packard 7470A",
    .version = "1.21",
    .hardcopy = 1,
    // The default plot area until init; a width step is 12 plotter units.
    .x_pixels = 7999, .y_pixels = 6200, .ndc_width = 1.0, .ndc_height = 0.72,
    .width_unit = 12,
    .setup = SETUP_FILE | SETUP_MARGINS | SETUP_SIZE | SETUP_VELOCITY | SETUP_UTF8,
    .create = create_state<hp_state>,
    .destroy = destroy_state<hp_state>,
    .config_table = hp_config,
    .init = hp_init,
    .set_color = hp_set_color,
    .move = hp_move,
    .end_page = hp_end_page,
    .close = hp_close,
    .line = hp_line,
    .text = hp_text,
    .character = hp_char,
    .set_linestyle = hp_set_linestyle,  // the plotter's line types
    .set_linewidth = nullptr,           // wide lines are drawn by the core
    .set_charsize = hp_set_charsize,
    .text_box = hp_text_box,
    .decorated = 0,                     // ticks with --ticks
    .fill = nullptr,                    // no filled faces
};

/*
 * Drives an HP-GL pen plotter through the shared pen_plotter base, which writes the PU and PD
 * point lists. hp_init reads the configuration file first and then the command-line options. It
 * then opens the output, writes the set-up instructions, asks for velocity, margins and plot size,
 * and turns the answers into plotter-unit offsets that place the plot area on the page. The
 * drawing calls in the device_class table write SP, LT, LB and SI instructions. Each of these
 * calls tells the base that its point list has ended. The state caches pen, line style and
 * character cell, so unchanged settings write nothing, and hp_text_box sizes labels from that
 * cell. hp7470a_attach sets up the default geometry without any dialogue.
 */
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
// DT in the set-up line makes ETX the label terminator, so every LB text must end with it and must
// not contain it.
static const char ETX = 3;  // ends every label

// HP-GL: PU and PD take points until another instruction ends them.
static const pen_language hpgl = {"\nPU", "PU", "\nPD", ',', false};

struct hp_state : pen_plotter {
    hp_state() : pen_plotter(hpgl) {}
    int current_style = 1;  // 0 solid, 1..5: 1 so that a first solid style writes "LT;"
    // The default cell of 100 by 167 writes SI0.170,0.212 at init: 100 × 0.00254 × 0.67 and 167 ×
    // 0.00254 × 0.5.
    int char_width = 100, char_height = 167;  // the character cell, plotter units
    // Set-up answers, filled by the configuration keys.
    int16_t ask_margins = 1, ask_size = 1, ask_velocity = 1;
    // Margins are left and top, in inches; with the default size they put the area's lower left
    // corner at 1.5 and 8.5 − 1.3 − 6.2 = 1.0 inches.
    double margins[2] = {1.5, 1.3}, plot_size[2] = {8.0, 6.2};
    double pen_velocity = 38.0;  // cm per second
    // Keys o and s point at the first member of a pair and carry the count 2; r and w point at the
    // first member, d and h at the second.
    const config_param config[9] = {
        {'o', CFG_DOUBLE, &ask_margins, &margins[0], 2},
        {'r', CFG_DOUBLE, &ask_margins, &margins[0], 0},
        {'d', CFG_DOUBLE, &ask_margins, &margins[1], 0},
        {'s', CFG_DOUBLE, &ask_size, &plot_size[0], 2},
        {'w', CFG_DOUBLE, &ask_size, &plot_size[0], 0},
        {'h', CFG_DOUBLE, &ask_size, &plot_size[1], 0},
        output_config_key(*this),
        {'v', CFG_DOUBLE, &ask_velocity, &pen_velocity, 1},
        {0, 0, nullptr, nullptr, 0},
    };
};

static hp_state& state(device& d) { return state_of<hp_state>(d); }

static void hp_set_charsize(device& d, int w, int h);

// Gives the state the geometry the default answers would give, so drawing needs no dialogue;
// everything goes to f.
void hp7470a_attach(device& d, FILE* f) {
    hp_state& st = state(d);
    // The default geometry: margins 1.5 and 1.3, 8.0 by 6.2 inches.
    st.attach(d, f, 8.0, 6.2, unit_inch);
    // 1.5 inches is 1499 plotter units, the x of plot column 0.
    st.x_offset = inch_units(1.5, unit_inch);
    // 8.5 less 1.3 and 6.2 leaves 1.0 inch, or 999 units: the y of the plot area's bottom row.
    st.y_offset = inch_units(8.5L - 1.3 - 6.2, unit_inch);
}

// ---- set-up -----------------------------------------------------------------

static void ask_margin_values(hp_state& st, double& L, double& T, const char* margins_option) {
    // The first lambda asks the question, the second checks the answer and reports, and the third
    // sets the values offered again after a rejection.
    ask_two_numbers(
        st.ask_margins, L, T, "two numbers, the left and the top margin in inches", "margins", margins_option,
        [&] {
            console_prompt("\nEnter left and top margin in inches \n");
            console_prompt("                             (default %5.2f and %5.2f): ", L, T);
        },
        [&](const char* option) {
            // Both checks are made and both messages may be printed.
            bool good = true;
            // The negated comparison also rejects a NaN answer; both bounds are inclusive.
            if (!(L >= 0.2 && L <= 10.0)) {
                console_reject(option, "left margin outside valid range .2 - 10.\n");
                good = false;
            }
            if (!(T >= 1.3 && T <= 7.2)) {
                console_reject(option, "top margin outside valid range 1.3 - 7.2\n");
                good = false;
            }
            return good;
        },
        [&] {
            L = 1.5;
            T = 1.3;
        });
}

// Order matters here. The configuration is read before the options so that options win, the output
// is opened before anything is written, and the offsets are computed only once margins and size
// are final.
static int hp_init(device& d) {
    hp_state& st = state(d);
    read_interface_config(d, st.config);
    const char* margins_option = nullptr;
    const char* size_option = nullptr;
    if (const device_options* o = d.options) {
        if (o->has_margins) {
            // An option's values replace those from the configuration and skip the question; its
            // text is kept for rejection messages.
            st.margins[0] = o->margins[0], st.margins[1] = o->margins[1], st.ask_margins = 0;
            margins_option = o->margins_text;
        }
        if (o->has_size) {
            st.plot_size[0] = o->size[0], st.plot_size[1] = o->size[1], st.ask_size = 0;
            size_option = o->size_text;
        }
        if (o->has_velocity) st.pen_velocity = o->velocity, st.ask_velocity = 0;
    }
    st.open(d, "Enter output file                        (default %s): ", false);

    const std::string setup = setup_string(" DF; \033.R ");
    // \033.Y comes first, then DT with ETX, then the set-up string; with the default string two
    // spaces follow the semicolon.
    fprintf(st.out, "\033.Y DT%c; %s\n", ETX, setup.c_str());

    fprintf(st.out, "VS%d;",
            plotter_ask_velocity(st.ask_velocity, st.pen_velocity,
                                 "\nEnter pen velocity                 (default %d cm/sec): ", 38));

    double L = st.margins[0], T = st.margins[1];
    ask_margin_values(st, L, T, margins_option);
    double W = st.plot_size[0], H = st.plot_size[1];
    // 48 inches is the largest width or height accepted.
    plotter_ask_size(st.ask_size, W, H, 48.0, size_option);

    st.x_offset = inch_units(L, unit_inch);
    // The offset uses the answered height, so a taller area starts lower on the page.
    st.y_offset = inch_units(8.5L - T - H, unit_inch);
    set_plot_area(d, W, H, unit_inch);
    // Comes after open because hp_set_charsize writes nothing while the output is closed.
    hp_set_charsize(d, st.char_width, st.char_height);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

static void hp_line(device& d, int x0, int y0, int x1, int y1) { state(d).line(d, x0, y0, x1, y1, true); }

static void hp_move(device& d, int x, int y) { state(d).move(d, x, y); }

// A label breaks the PU/PD point list and moves the pen, so both the list and the pen position are
// forgotten.
static void after_label(hp_state& st) {
    st.instructions_ended();
    st.position_unknown();  // the next line or move writes its PU
}

static void hp_text(device& d, const char* s) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    st.select_default_pen(d);
    // Tabs, newlines and DEL become spaces in the label; the newline after ETX puts the next
    // instruction on a new line.
    fprintf(st.out, "LB%s%c\n", plotter_label(device_charset_text(d, s, 0x7e).c_str(), 0).c_str(), ETX);
    after_label(st);
}

static void hp_char(device& d, int c) {
    hp_state& st = state(d);
    // Characters such as newline, ETX, DEL and the byte 0xe9 are dropped here; a single character
    // gets no newline after its ETX.
    if (!st.output_open || !plotter_char_drawable(c, 0)) return;
    st.select_default_pen(d);
    fprintf(st.out, "LB%c%c", c, ETX);
    after_label(st);
}

static void hp_set_color(device& d, int c) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    // Colours clamp to 0..5, giving pens 1..6: colour 9 gives SP6 and −1 gives SP1.
    const int pen = clamp_int(c, 0, 5) + 1;
    if (pen == st.current_pen) return;
    st.current_pen = pen;
    fprintf(st.out, "SP%d;", pen);
    // Any instruction other than points ends the point list, so the next line or move writes its
    // PU or PD keyword again.
    st.instructions_ended();
}

static void hp_set_linestyle(device& d, int n) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    // Every n of 0 or below is the solid LT; 1..5 select type n+1, and 6 or more are held at 5, so
    // style 7 writes LT6,3.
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
    st.instructions_ended();
}

static void hp_set_charsize(device& d, int w, int h) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    // For example, 10 by 8000 clamps to 30 by 7100 and writes SI0.051,9.017.
    st.char_width = clamp_int(w, 30, 5300);
    st.char_height = clamp_int(h, 40, 7100);
    // Width and height of the character in cm: 67 % of the cell's width and
    // 50 % of its height, at 0.00254 cm per plotter unit.
    fprintf(st.out, "SI%4.3f,%4.3f;\n", st.char_width * 0.00254 * 0.67,
            st.char_height * 0.00254 * 0.5);
    st.instructions_ended();
}

static void hp_end_page(device& d) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    // The page ends with the pen lifted.
    fputs("PU", st.out);
    st.instructions_ended();
    plotter_ask_new_paper("please replace paper (press spacebar when finished)");
}

static void hp_close(device& d) {
    hp_state& st = state(d);
    if (!st.output_open) return;
    // Lifts the pen to x 0, y 7200 and puts it away with SP; a second call finds output_open false
    // and writes nothing.
    fputs("PU0,7200; SP; \033.Z \n", st.out);
    st.close();
}

// The character cell, a character each (the letters are two thirds of it
// wide and half of it high).
static void hp_text_box(device& d, const char* s, int box[3]) {
    const hp_state& st = state(d);
    // For "ab" with the default cell the box is 200, 83 and 27.
    box[0] = static_cast<int>(label_code_points(s).size()) * st.char_width;
    box[1] = st.char_height / 2;
    box[2] = st.char_height / 6;
}

// Until init these describe 8 by 6.2 inches; set_plot_area keeps 7999 by 6200 for the default
// answers and changes ndc_height to 6200/7999.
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
    .config_table = config_of<hp_state>,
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

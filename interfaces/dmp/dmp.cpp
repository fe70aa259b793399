#include "dmp.h"
#include "dmp_testing.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// ---- state ------------------------------------------------------------------

static const double unit_inch = 0.005;
static const char terminator = '_';  // ends every text command

static const char line_type_chars[] = " 0123456789:";  // by line style 1..11
static const int cell_sizes[9] = {14, 21, 28, 42, 56, 84, 112, 168, 224};
static const char* const size_codes[9] = {"1 ", "1+", "2 ", "2+", "3 ", "3+", "4 ", "4+", "5 "};

// The DMP's U and D hold until the other is given; the pen starts lifted.
static const pen_language dmpl = {"U ", "U ", "D ", ' ', true};

struct dmp_state : pen_plotter {
    dmp_state() : pen_plotter(dmpl) {}
    int current_style = 1;  // 1..11; 1 is the solid line type "0"
    int text_size = 2;      // index into cell_sizes and size_codes: "2 "
    int plotter_model = 0;  // 7 or 29 once chosen
    // Set-up answers, filled by the configuration keys.
    int16_t ask_origin = 1, ask_size = 1, ask_plotter = 1, ask_velocity = 1;
    double origin[2] = {1.5, 1.125}, plot_size[2] = {8.0, 6.25};
    double pen_velocity = 8.0;  // inches per second
    char* plotter_name = nullptr;
    const config_param config[9] = {
        {'o', CFG_DOUBLE, &ask_origin, &origin[0], 2},
        {'r', CFG_DOUBLE, &ask_origin, &origin[0], 0},
        {'s', CFG_DOUBLE, &ask_size, &plot_size[0], 2},
        {'w', CFG_DOUBLE, &ask_size, &plot_size[0], 0},
        {'h', CFG_DOUBLE, &ask_size, &plot_size[1], 0},
        output_config_key(*this),
        {'n', CFG_STRING, &ask_plotter, &plotter_name, 1},
        {'v', CFG_DOUBLE, &ask_velocity, &pen_velocity, 1},
        {0, 0, nullptr, nullptr, 0},
    };
    ~dmp_state() { free(plotter_name); }
};

static dmp_state& state(device& d) { return state_of<dmp_state>(d); }

static void dmp_set_charsize(device& d, int w, int h);

void dmp_attach(device& d, FILE* f) { state(d).attach(d, f, 8.0, 6.25, unit_inch); }

int dmp_plotter_model(device& d) { return state(d).plotter_model; }

// ---- set-up -----------------------------------------------------------------

static int model_of(std::string name) {
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (name == "DMP-7" || name == "7") return 7;
    if (name == "DMP-29" || name == "29") return 29;
    return 0;
}

static void choose_model(dmp_state& st, const char* plotter_option) {
    // PLOTTER, when the configuration file names no plotter, is the default
    // the question offers (a value that names no model is not offered).
    std::string offered = "DMP-29";
    std::string name = st.plotter_name ? st.plotter_name : "";
    if (st.plotter_name) {
        st.ask_plotter = 0;
    } else if (const char* env = environment("PLOTTER")) {
        name = env;
        if (model_of(env)) offered = env;
    }
    int rejected = 0;
    for (;;) {
        if (st.ask_plotter) {
            name = offered;
            console_prompt("Enter plotter name:  DMP-29 or DMP-7  (default %s): ", name.c_str());
            std::string answer = console_read_line();
            if (!answer.empty()) name = answer;
        }
        // Without questions and without a name, the default answer.
        if (name.empty() && console_batch()) name = offered;
        st.plotter_model = model_of(name);
        if (st.plotter_model) return;
        // The dialogue asks again without a word; without questions it is
        // said (and a name from --plotter ends the run).
        if (console_batch()) {
            const std::string given = option_given("plotter", plotter_option);
            if (plotter_option)
                console_reject(given.c_str(), "not a plotter: DMP-29 or DMP-7\n");
            else
                console_reject(nullptr, "%s is not a plotter: DMP-29 or DMP-7\n", name.c_str());
        }
        if (st.ask_plotter) console_before_reask(rejected);
        plotter_option = nullptr;
        st.ask_plotter = 1;
    }
}

// A power of 2 up to 16; 0 or less gives 8.
static int ask_velocity_value(dmp_state& st) {
    const int V = plotter_ask_velocity(st.ask_velocity, st.pen_velocity,
                                       "\nEnter pen velocity     (power of 2, default %2d in/sec): ", 8);
    int p = 16;
    while (p > V) p /= 2;
    return p;
}

static void ask_origin_values(dmp_state& st, double& X, double& Y, const char* origin_option) {
    ask_two_numbers(
        st.ask_origin, X, Y, "two numbers, the x and the y displacement in inches", "origin", origin_option,
        [&] {
            console_prompt("\nEnter x and y displacement of plot origin in inches\n"
                           "                               (default %4.2f and %4.2f): ",
                           X, Y);
        },
        [&](const char* option) {
            if (!(X >= -4 && X <= 16))
                console_reject(option, "x displacement outside valid range -4...16\n");
            else if (!(Y >= -4 && Y <= 16))
                console_reject(option, "y displacement outside valid range -4...16\n");
            else
                return true;
            return false;
        },
        [&] {
            X = 1.5;
            Y = 0.0;
        });
}

static int dmp_init(device& d) {
    dmp_state& st = state(d);
    read_interface_config(d, st.config);
    const char *origin_option = nullptr, *size_option = nullptr, *plotter_option = nullptr;
    if (const device_options* o = d.options) {
        if (o->has_origin) {
            st.origin[0] = o->origin[0], st.origin[1] = o->origin[1], st.ask_origin = 0;
            origin_option = o->origin_text;
        }
        if (o->has_size) {
            st.plot_size[0] = o->size[0], st.plot_size[1] = o->size[1], st.ask_size = 0;
            size_option = o->size_text;
        }
        if (o->has_velocity) st.pen_velocity = o->velocity, st.ask_velocity = 0;
        if (o->plotter) {
            free(st.plotter_name);
            st.plotter_name = strdup(o->plotter);
            plotter_option = o->plotter;
        }
    }
    choose_model(st, plotter_option);
    st.open(d, "Enter output file                        (default %s): ", false);

    const std::string setup = setup_string("\n\n\n;: EC5 V8 A 0,40 O @");
    fprintf(st.out, "%s", setup.c_str());

    // The operator's part: asked for in a dialogue, not in a run without one.
    if (!d.ask_nothing()) {
        printf("Please...\n"
               "    Position paper.\n"
               "    Take tip protectors off the pens to be used and turn them over.\n"
               "To put origin at top left of plot surface:\n"
               "    Press \"LOCAL\" on plotter.\n"
               "    Press \"small chart\".\n"
               "    Press \"REMOTE\".\n"
               "(type <return> when finished.)\n");
        console_read_char();
    }

    fprintf(st.out, ";: V%d ", ask_velocity_value(st));

    double X = st.origin[0], Y = st.origin[1];
    ask_origin_values(st, X, Y, origin_option);
    fprintf(st.out, "%d,%d O ET%02x ", inch_units(X, unit_inch), inch_units(Y, unit_inch),
            static_cast<unsigned>(terminator));

    double W = st.plot_size[0], H = st.plot_size[1];
    plotter_ask_size(st.ask_size, W, H, 17.0, size_option);
    set_plot_area(d, W, H, unit_inch);
    dmp_set_charsize(d, 28, 28);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

// Only a solid line may be turned round: dash patterns run as the core
// laid them out.
static void dmp_line(device& d, int x0, int y0, int x1, int y1) {
    dmp_state& st = state(d);
    st.line(d, x0, y0, x1, y1, st.current_style == 1);
}

static void dmp_move(device& d, int x, int y) { state(d).move(d, x, y); }

static void after_text(dmp_state& st) {
    st.pen_lifted();        // the text command ends with U
    st.position_unknown();  // the next line starts with a move
}

static void dmp_text(device& d, const char* s) {
    dmp_state& st = state(d);
    if (!st.output_open) return;
    st.select_default_pen(d);
    fprintf(st.out, "S1%s%s%c U ", size_codes[st.text_size],
            plotter_label(device_charset_text(d, s, 0x7e).c_str(), terminator).c_str(),
            terminator);
    after_text(st);
}

static void dmp_char(device& d, int c) {
    dmp_state& st = state(d);
    if (!st.output_open || !plotter_char_drawable(c, terminator)) return;
    st.select_default_pen(d);
    fprintf(st.out, "S1%s%c%c U ", size_codes[st.text_size], c, terminator);
    after_text(st);
}

static void dmp_set_color(device& d, int c) {
    dmp_state& st = state(d);
    if (!st.output_open) return;
    const int pen = clamp_int(c, 0, 7) + 1;
    if (pen == st.current_pen) return;
    st.current_pen = pen;
    fprintf(st.out, "P%d ", pen);
}

static void dmp_set_linestyle(device& d, int n) {
    dmp_state& st = state(d);
    if (!st.output_open) return;
    n = clamp_int(n, 1, 11);  // solid 0 and the first dashed style both give "0"
    if (n == st.current_style) return;
    st.current_style = n;
    fprintf(st.out, "L%c ", line_type_chars[n]);
}

static void dmp_set_charsize(device& d, int /*w*/, int h) {
    dmp_state& st = state(d);
    h = clamp_int(h, 14, 224);
    int i = 0;
    while (cell_sizes[i + 1] < h) i++;
    if (h - cell_sizes[i] > cell_sizes[i + 1] - h) i++;  // midway keeps the smaller size
    st.text_size = i;
}

static void dmp_end_page(device& d) {
    dmp_state& st = state(d);
    if (!st.output_open) return;
    fputs("H", st.out);
    st.pen_lifted();
    plotter_ask_new_paper("please replace paper (press <return> when finished)");
}

static void dmp_close(device& d) {
    dmp_state& st = state(d);
    if (!st.output_open) return;
    fputs("P0@", st.out);
    st.close();
    if (!d.ask_nothing()) printf("Please put caps back on pens.\n");  // the operator's part
}

// The plotter's character cells, a character each.
static void dmp_text_box(device& d, const char* s, int box[3]) {
    const int cell = cell_sizes[state(d).text_size];
    box[0] = static_cast<int>(label_code_points(s).size()) * cell;
    box[1] = cell * 3 / 2;
    box[2] = cell / 2;
}

const device_class dmp_device = {
    .name = "Houstin Instruments DMP-29",  // for either model
    .version = "1.31",
    .hardcopy = 1,
    // The default plot area until init; a width step is 3 steps of 0.005 inch.
    .x_pixels = 1599, .y_pixels = 1249, .ndc_width = 1.0, .ndc_height = 0.648,
    .width_unit = 3,
    .setup = SETUP_FILE | SETUP_ORIGIN | SETUP_SIZE | SETUP_VELOCITY | SETUP_PLOTTER | SETUP_UTF8,
    .create = create_state<dmp_state>,
    .destroy = destroy_state<dmp_state>,
    .config_table = config_of<dmp_state>,
    .init = dmp_init,
    .set_color = dmp_set_color,
    .move = dmp_move,
    .end_page = dmp_end_page,
    .close = dmp_close,
    .line = dmp_line,
    .text = dmp_text,
    .character = dmp_char,
    .set_linestyle = dmp_set_linestyle,  // the plotter's line types
    .set_linewidth = nullptr,            // wide lines are drawn by the core
    .set_charsize = dmp_set_charsize,
    .text_box = dmp_text_box,
    .decorated = 0,                      // ticks with --ticks
    .fill = nullptr,                     // no filled faces
};

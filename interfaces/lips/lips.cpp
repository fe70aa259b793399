#include "lips.h"
#include "lips_testing.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// ---- state ------------------------------------------------------------------

static const double unit_inch = 1.0 / 300;  // the double nearest 1/300
// A landscape plot's height and its top margin stay within this.
static const double landscape_limit = 8.25;

struct lips_state : device_output {
    int pen_x = 0, pen_y = 0;  // device units, y downward as the core gives them
    int page_dirty = 0;        // a line, move or text run written since the last page end
    page_setup page = page_defaults(1);  // landscape unless the answer says otherwise
    std::array<config_param, 10> config = page_config_table(page, *this);
};

static lips_state& state(device& d) { return state_of<lips_state>(d); }

void lips_attach(device& d, FILE* f) { state(d).attach(d, f, 8.0, 6.25, unit_inch); }

// ---- set-up -----------------------------------------------------------------

static int lips_init(device& d) {
    lips_state& st = state(d);
    page_setup& page = st.page;
    read_interface_config(d, st.config.data());
    page_take_options(page, d.options);
    st.open(d, "Enter output file                        (default %s): ", false);

    const std::string setup = setup_string("DAF; DAM; UNIT D; SCF; FONT 2;");
    fprintf(st.out, "(O] %s\n", setup.c_str());

    page_ask_orientation(page);
    page_ask_margins(page, "                                 (default %5.3f and %5.3f): ");
    const double L = page.margin[0], T = page.margin[1];
    fprintf(st.out, "SLM %f; STM %f;\n", L / unit_inch, T / unit_inch);
    page_ask_size(page, "                                 (default, %5.3f by %5.3f): ");

    double W = page.size[0], H = page.size[1];
    if (H < 0.1) H = 0.1;
    if (W < 0.1)
        W = 0.1;
    else if (W + L > printable_long)
        W = printable_long - L;
    if (page.landscape == 1) {
        fputs("SPO L; FONT 3;", st.out);
        if (H + T > landscape_limit) H = landscape_limit - T;
    } else if (H + T > printable_long) {
        H = printable_long - T;
    }
    set_plot_area(d, W, H, unit_inch);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

static void lips_line(device& d, int x0, int y0, int x1, int y1) {
    lips_state& st = state(d);
    if (!st.output_open) return;
    const int64_t d0 = nearer_end(st.pen_x, st.pen_y, x0, y0, x1, y1);
    st.page_dirty = 1;
    if (d0 != 0) out_line().text("MAP ").num(x0).text(",").num(y0).text(";").write(st.out);
    out_line().text("DAP ").num(x1).text(",").num(y1).text(";\n").write(st.out);
    st.pen_x = x1;
    st.pen_y = y1;
}

static void lips_move(device& d, int x, int y) {
    lips_state& st = state(d);
    if (!st.output_open || !move_target(d, x, y, false, st.pen_x, st.pen_y)) return;
    st.page_dirty = 1;
    out_line().text("MAP ").num(x).text(",").num(y).text(";").write(st.out);
    st.pen_x = x;
    st.pen_y = y;
}

// Text goes out in runs of at most 79 characters; apostrophes and line
// ends, which a run cannot hold, have commands of their own.
static void lips_text(device& d, const char* s) {
    lips_state& st = state(d);
    if (!st.output_open) return;
    const std::string text = device_charset_text(d, s, 0x7e);  // as it is, unless --utf8
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    while (*p) {
        const int c = *p & 127;
        if (c == '\'') {
            fputs("TEXT \"'\", E;", st.out);
            p++;
        } else if (c == '\n') {
            fputs("TEXT '', N;", st.out);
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
            st.page_dirty = 1;
            fprintf(st.out, "TEXT '%s', E;\n", run);
        }
    }
    st.pen_x = st.pen_y = -2000;  // the next line or move writes its MAP
}

static void lips_set_linewidth(device& d, int w) {
    lips_state& st = state(d);
    if (!st.output_open) return;
    fprintf(st.out, "SPD %d;\n", clamp_int(3 * static_cast<int64_t>(w), 3, 64));
}

static void lips_set_color(device&, int) {}  // one colour only

static void lips_end_page(device& d) {
    lips_state& st = state(d);
    if (!st.output_open) return;
    if (st.page_dirty) fputs("PAGE;\n", st.out);
    st.page_dirty = 0;
}

static void lips_close(device& d) {
    lips_state& st = state(d);
    if (!st.output_open) return;
    lips_end_page(d);
    fputs("SPO P; UNIT I; RPF; EXIT;", st.out);
    st.close();
}

const device_class lips_device = {
    .name = "CIE LIPS 10",
    .version = "1.31",
    .hardcopy = 1,
    // Until init gives the plot area; a width step is 3 units of 1/300 inch.
    .x_pixels = 3060, .y_pixels = 792, .ndc_width = 1.0, .ndc_height = 0.72,
    .width_unit = 3,
    .setup = SETUP_FILE | SETUP_ORIENTATION | SETUP_MARGINS | SETUP_SIZE | SETUP_UTF8,
    .create = create_state<lips_state>,
    .destroy = destroy_state<lips_state>,
    .config_table = config_of<lips_state>,
    .init = lips_init,
    .set_color = lips_set_color,
    .move = lips_move,
    .end_page = lips_end_page,
    .close = lips_close,
    .line = lips_line,
    .text = lips_text,
    .character = nullptr,                 // a character is drawn as a text
    .set_linestyle = nullptr,             // dashes are drawn by the core
    .set_linewidth = lips_set_linewidth,  // pen sizes in the printer
    .text_box = nullptr,                  // the printer's font: estimated
    .decorated = 0,                       // ticks with --ticks
    .fill = nullptr,                      // no filled faces
};

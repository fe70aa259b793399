#include "lips.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// The entries this_device (below the state) names.
static void lips_line(int x0, int y0, int x1, int y1);
static void lips_text(const char* s);
static void lips_set_linewidth(int w);

// ---- state ------------------------------------------------------------------

static const double unit_inch = 1.0 / 300;  // the double nearest 1/300

struct lips_state {
    FILE* out;
    int output_open;
    int pen_x, pen_y;  // device units, y downward as the core gives them
    int page_dirty;    // a line, move or text run written since the last page end
    page_setup page;
};

static const lips_state initial = {
    nullptr,
    0,
    0, 0,
    0,
    page_defaults(1),  // landscape unless the answer says otherwise
};

static lips_state st = initial;

static constexpr auto config_table = page_config_table(st.page);

// ---- the device: the contract, filled from this record ------------------------

const device_description this_device = {
    "CIE LIPS 10",
    "1.31",
    1,                        // hard copy
    {3060, 792, 1.0, 0.72},   // until dev_init gives the plot area
    3,                        // a width step is 3 units of 1/300 inch
    lips_line,
    lips_text,
    nullptr,                  // a character is drawn as a text
    nullptr,                  // dashes are drawn by the core
    lips_set_linewidth,       // pen sizes in the printer
    nullptr,
    nullptr,
    config_table.data(),
    &st, &initial, sizeof st,  // the state dev_test_reset restores
};

void dev_test_attach(FILE* f) {
    st.out = f;
    st.output_open = 1;
    set_plot_area(8.0, 6.25, unit_inch);
}

// ---- set-up -----------------------------------------------------------------

int dev_init(int /*surface*/) {
    page_setup& page = st.page;
    read_interface_config(config_table.data());
    st.out = settle_output(page.ask_file, page.output_file,
                           "Enter output file                        (default %s): ", false);
    st.output_open = 1;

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
    else if (W + L > 10.75)
        W = 10.75 - L;
    if (page.landscape == 1) {
        fputs("SPO L; FONT 3;", st.out);
        if (H + T > 8.25) H = 8.25 - T;
    } else if (H + T > 10.75) {
        H = 10.75 - T;
    }
    set_plot_area(W, H, unit_inch);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

static void lips_line(int x0, int y0, int x1, int y1) {
    if (!st.output_open) return;
    const int64_t d0 = nearer_end(st.pen_x, st.pen_y, x0, y0, x1, y1);
    st.page_dirty = 1;
    if (d0 != 0) out_line().text("MAP ").num(x0).text(",").num(y0).text(";").write(st.out);
    out_line().text("DAP ").num(x1).text(",").num(y1).text(";\n").write(st.out);
    st.pen_x = x1;
    st.pen_y = y1;
}

void dev_move(int x, int y) {
    if (!st.output_open || !move_target(x, y, false, st.pen_x, st.pen_y)) return;
    st.page_dirty = 1;
    out_line().text("MAP ").num(x).text(",").num(y).text(";").write(st.out);
    st.pen_x = x;
    st.pen_y = y;
}

// Text goes out in runs of at most 79 characters; apostrophes and line
// ends, which a run cannot hold, have commands of their own.
static void lips_text(const char* s) {
    if (!st.output_open) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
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

static void lips_set_linewidth(int w) {
    if (!st.output_open) return;
    fprintf(st.out, "SPD %d;\n", clamp_int(3 * static_cast<int64_t>(w), 3, 64));
}

void dev_set_color(int) {}  // one colour only

void dev_end_page() {
    if (!st.output_open) return;
    if (st.page_dirty) fputs("PAGE;\n", st.out);
    st.page_dirty = 0;
}

void dev_close() {
    if (!st.output_open) return;
    dev_end_page();
    fputs("SPO P; UNIT I; RPF; EXIT;", st.out);
    st.output_open = 0;
    close_output(st.out);
    st.out = nullptr;
}

#include "svg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// The entries this_device (below the state) names.
static void svg_line(int x0, int y0, int x1, int y1);
static void svg_text(const char* s);
static void svg_set_linestyle(int n);
static void svg_set_linewidth(int w);

// ---- state ------------------------------------------------------------------

static const double unit_inch = 1.0 / 300;  // as zelkps: the double nearest 1/300

struct svg_state {
    FILE* out;
    int output_open;
    int pen, width, style;  // what the next segment is drawn with
    int text_x, text_y;     // where dev_move left the text position
    path_run run;           // the path being written, if open
    // Set-up answers, filled by the configuration keys.
    int16_t ask_size, ask_file;
    double plot_size[2];
    char* output_file;
};

static const svg_state initial = {
    nullptr, 0,
    0, 1, 0,
    0, 0,
    {},
    1, 0,  // ask the size, not the file
    {8.0, 6.25},
    nullptr,
};

static svg_state st = initial;

static constexpr config_param config_table[] = {
    {'s', CFG_DOUBLE, &st.ask_size, &st.plot_size[0], 2},
    {'w', CFG_DOUBLE, &st.ask_size, &st.plot_size[0], 0},
    {'h', CFG_DOUBLE, &st.ask_size, &st.plot_size[1], 0},
    {'f', CFG_STRING, &st.ask_file, &st.output_file, 1},
    {0, 0, nullptr, nullptr, 0},
};

// ---- the device: the contract, filled from this record ------------------------

const device_description this_device = {
    "SVG",
    "1.0",
    1,                         // hard copy
    {2399, 1874, 1.0, 0.72},   // 8.0 by 6.25 inches until dev_init gives the plot area
    3,                         // a width step is 3 units of 1/300 inch, as zelkps
    svg_line,
    svg_text,
    nullptr,                   // a character is drawn as a text
    svg_set_linestyle,         // stroke-dasharray
    svg_set_linewidth,         // stroke-width
    nullptr,
    nullptr,
    config_table,
    &st, &initial, sizeof st,  // the state dev_test_reset restores
};

void dev_test_attach(FILE* f) {
    st.out = f;
    st.output_open = 1;
    set_plot_area(8.0, 6.25, unit_inch);
}

// ---- set-up -----------------------------------------------------------------

int dev_init(int /*surface*/) {
    read_interface_config(config_table);
    st.out = settle_output(st.ask_file, st.output_file, "Enter output file (default %s): ", true);
    st.output_open = 1;
    double W = st.plot_size[0], H = st.plot_size[1];
    plotter_ask_size(st.ask_size, W, H, 48.0);
    set_plot_area(W, H, unit_inch);
    // The size in inches, the drawing in device units, y downward as the
    // core gives it; no time stamp and no random id, so that the same
    // command gives the same bytes.
    fprintf(st.out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"\n"
            "  \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.2fin\" "
            "height=\"%.2fin\" viewBox=\"0 0 %d %d\">\n"
            "<desc>3D line plot by ZELK " ZELK_VERSION " (zelksvg)</desc>\n"
            "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n"
            "<g fill=\"none\" stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
            "font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-weight=\"bold\" "
            "font-size=\"54.3\">\n",
            W, H, dev_x_pixels, dev_y_pixels, dev_x_pixels, dev_y_pixels);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

static void end_run() {
    if (st.run.open) fputs("\"/>\n", st.out);
    st.run.open = false;
}

static void start_run(int x0, int y0) {
    fprintf(st.out, "<path stroke=\"%s\"", pen_colour_hex(st.pen).c_str());
    const double w = stroke_width(st.width);
    if (w != 3) fprintf(st.out, " stroke-width=\"%g\"", w);
    double dashes[8];
    const int n = dash_pattern(st.style, st.width, dashes);
    if (n > 0) {
        fputs(" stroke-dasharray=\"", st.out);
        for (int i = 0; i < n; i++) fprintf(st.out, i ? ",%g" : "%g", dashes[i]);
        fputc('"', st.out);
    }
    out_line().text(" d=\"M").num(x0).text(" ").num(y0).text("L").write(st.out);
    st.run = {true, x0, y0, st.pen, st.width, st.style};
}

static void svg_line(int x0, int y0, int x1, int y1) {
    if (!st.output_open) return;
    // From the end nearer the run's end, so that joined segments make one path.
    if (st.run.open) nearer_end(st.run.end_x, st.run.end_y, x0, y0, x1, y1);
    if (!st.run.continues(x0, y0, st.pen, st.width, st.style)) {
        end_run();
        start_run(x0, y0);
    } else {
        fputc(' ', st.out);
    }
    out_line().num(x1).text(" ").num(y1).write(st.out);
    st.run.end_x = x1;
    st.run.end_y = y1;
}

void dev_move(int x, int y) {
    st.text_x = x;
    st.text_y = y;
}

static void svg_text(const char* s) {
    if (!st.output_open) return;
    end_run();  // what was drawn before lies under the text
    fprintf(st.out, "<text x=\"%d\" y=\"%d\" fill=\"%s\" xml:space=\"preserve\">", st.text_x, st.text_y,
            pen_colour_hex(st.pen).c_str());
    for (char c : label_utf8(s)) {
        switch (c) {
            case '&': fputs("&amp;", st.out); break;
            case '<': fputs("&lt;", st.out); break;
            case '>': fputs("&gt;", st.out); break;  // also keeps "]]>" out
            default: fputc(c, st.out);
        }
    }
    fputs("</text>\n", st.out);
}

static void svg_set_linestyle(int n) { st.style = clamp_int(n, 0, 8); }

static void svg_set_linewidth(int w) { st.width = clamp_int(w, 1, 25); }

void dev_set_color(int pen) { st.pen = clamp_int(pen, 0, 15); }

void dev_end_page() {}

void dev_close() {
    if (!st.output_open) return;
    end_run();
    fputs("</g>\n</svg>\n", st.out);
    st.output_open = 0;
    close_output(st.out);
    st.out = nullptr;
}

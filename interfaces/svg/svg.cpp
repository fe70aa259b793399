#include "svg.h"
#include "svg_testing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// ---- state ------------------------------------------------------------------

static const double unit_inch = 1.0 / 300;  // as zelkps: the double nearest 1/300

struct svg_state {
    FILE* out = nullptr;
    int output_open = 0;
    int pen = 0, width = 1, style = 0;  // what the next segment is drawn with
    int text_x = 0, text_y = 0;         // where move left the text position
    path_run run;                       // the path being written, if open
    // Set-up answers, filled by the configuration keys.
    int16_t ask_size = 1, ask_file = 0;  // ask the size, not the file
    double plot_size[2] = {8.0, 6.25};
    char* output_file = nullptr;
    const config_param config[5] = {
        {'s', CFG_DOUBLE, &ask_size, &plot_size[0], 2},
        {'w', CFG_DOUBLE, &ask_size, &plot_size[0], 0},
        {'h', CFG_DOUBLE, &ask_size, &plot_size[1], 0},
        {'f', CFG_STRING, &ask_file, &output_file, 1},
        {0, 0, nullptr, nullptr, 0},
    };

    svg_state() = default;
    svg_state(const svg_state&) = delete;
    ~svg_state() { free(output_file); }
};

static svg_state& state(device& d) { return state_of<svg_state>(d); }

void svg_attach(device& d, FILE* f) {
    svg_state& st = state(d);
    st.out = f;
    st.output_open = 1;
    set_plot_area(d, 8.0, 6.25, unit_inch);
}

// ---- set-up -----------------------------------------------------------------

static int svg_init(device& d) {
    svg_state& st = state(d);
    read_interface_config(d, st.config);
    if (d.options && d.options->has_size)
        st.plot_size[0] = d.options->size[0], st.plot_size[1] = d.options->size[1], st.ask_size = 0;
    st.out = settle_output(d, st.ask_file, st.output_file, "Enter output file (default %s): ", true);
    st.output_open = 1;
    double W = st.plot_size[0], H = st.plot_size[1];
    plotter_ask_size(st.ask_size, W, H, 48.0, d.options && d.options->has_size ? d.options->size_text : nullptr);
    set_plot_area(d, W, H, unit_inch);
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
            W, H, d.x_pixels, d.y_pixels, d.x_pixels, d.y_pixels);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

static void end_run(svg_state& st) {
    if (st.run.open) fputs("\"/>\n", st.out);
    st.run.open = false;
}

static void start_run(svg_state& st, int x0, int y0) {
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
    st.run.start(x0, y0, st.pen, st.width, st.style);
}

static void svg_line(device& d, int x0, int y0, int x1, int y1) {
    svg_state& st = state(d);
    if (!st.output_open) return;
    if (st.run.needs_new(x0, y0, x1, y1, st.pen, st.width, st.style)) {
        end_run(st);
        start_run(st, x0, y0);
    } else {
        fputc(' ', st.out);
    }
    out_line().num(x1).text(" ").num(y1).write(st.out);
    st.run.reach(x1, y1);
}

static void svg_move(device& d, int x, int y) {
    svg_state& st = state(d);
    st.text_x = x;
    st.text_y = y;
}

static void svg_text(device& d, const char* s) {
    svg_state& st = state(d);
    if (!st.output_open) return;
    end_run(st);  // what was drawn before lies under the text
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

// A face, under what is drawn after it.
static void svg_fill(device& d, const int* xy, int n, const double rgb[3]) {
    svg_state& st = state(d);
    if (!st.output_open || n < 3) return;
    end_run(st);
    char colour[8];
    snprintf(colour, sizeof colour, "#%02x%02x%02x", clamp_int(static_cast<int>(rgb[0] * 255 + 0.5), 0, 255),
             clamp_int(static_cast<int>(rgb[1] * 255 + 0.5), 0, 255), clamp_int(static_cast<int>(rgb[2] * 255 + 0.5), 0, 255));
    // (Its own colour as the outline too, a hair wide: no seam between two
    // faces.)
    fprintf(st.out, "<path fill=\"%s\" stroke=\"%s\" stroke-width=\"1\" d=\"M", colour, colour);
    for (int i = 0; i < n; i++) {
        if (i) fputc(' ', st.out);
        out_line().num(xy[2 * i]).text(" ").num(xy[2 * i + 1]).write(st.out);
    }
    fputs("Z\"/>\n", st.out);
}

static void svg_set_linestyle(device& d, int n) { state(d).style = clamp_int(n, 0, 8); }

static void svg_set_linewidth(device& d, int w) { state(d).width = clamp_int(w, 1, 25); }

static void svg_set_color(device& d, int pen) { state(d).pen = clamp_int(pen, 0, 15); }

static void svg_end_page(device&) {}

static void svg_close(device& d) {
    svg_state& st = state(d);
    if (!st.output_open) return;
    end_run(st);
    fputs("</g>\n</svg>\n", st.out);
    st.output_open = 0;
    close_output(st.out);
    st.out = nullptr;
}

static const config_param* svg_config(device& d) { return state(d).config; }

// DejaVu Sans Bold at 54.3 units, the font the file asks for first.
static void svg_text_box(device&, const char* s, int box[3]) { vector_text_box(s, box); }

const device_class svg_device = {
    .name = "SVG",
    .version = "1.0",
    .hardcopy = 1,
    // 8.0 by 6.25 inches until init gives the plot area; a width step is 3
    // units of 1/300 inch, as zelkps.
    .x_pixels = 2399, .y_pixels = 1874, .ndc_width = 1.0, .ndc_height = 0.72,
    .width_unit = 3,
    .setup = SETUP_FILE | SETUP_SIZE,
    .create = create_state<svg_state>,
    .destroy = destroy_state<svg_state>,
    .config_table = svg_config,
    .init = svg_init,
    .set_color = svg_set_color,
    .move = svg_move,
    .end_page = svg_end_page,
    .close = svg_close,
    .line = svg_line,
    .text = svg_text,
    .character = nullptr,                // a character is drawn as a text
    .set_linestyle = svg_set_linestyle,  // stroke-dasharray
    .set_linewidth = svg_set_linewidth,  // stroke-width
    .text_box = svg_text_box,
    .decorated = 1,                      // ticks unless --no-ticks
    .fill = svg_fill,
};

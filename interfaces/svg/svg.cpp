#include "svg.h"
#include "svg_testing.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// ---- state ------------------------------------------------------------------

static const double unit_inch = 1.0 / 300;  // as zelkps: the double nearest 1/300

struct svg_state : picture_state {
    std::array<config_param, 6> config = picture_config_table(*this);
};

static svg_state& state(device& d) { return state_of<svg_state>(d); }

void svg_attach(device& d, FILE* f) { state(d).attach(d, f, 8.0, 6.25, unit_inch); }

// ---- set-up -----------------------------------------------------------------

static int svg_init(device& d) {
    svg_state& st = state(d);
    read_interface_config(d, st.config.data());
    picture_setup(d, st);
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
            st.plot_size[0], st.plot_size[1], d.x_pixels, d.y_pixels, d.x_pixels, d.y_pixels);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

static void end_run(svg_state& st) {
    if (st.run.open) fputs("\"/>\n", st.out);
    st.run.open = false;
}

static void start_run(svg_state& st, int x0, int y0) {
    fprintf(st.out, "<path stroke=\"%s\"", picture_colour_hex(st, st.pen).c_str());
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
    out_line line;
    if (st.run.needs_new(x0, y0, x1, y1, st.pen, st.width, st.style)) {
        end_run(st);
        start_run(st, x0, y0);
    } else {
        line.text(" ");  // (in the one write: a call per byte locks the stream each time)
    }
    line.num(x1).text(" ").num(y1).write(st.out);
    st.run.reach(x1, y1);
}

static void svg_text(device& d, const char* s) {
    svg_state& st = state(d);
    if (!st.output_open) return;
    end_run(st);  // what was drawn before lies under the text
    fprintf(st.out, "<text x=\"%d\" y=\"%d\" fill=\"%s\" xml:space=\"preserve\">", st.text_x, st.text_y,
            picture_colour_hex(st, st.pen).c_str());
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

static void svg_close(device& d) {
    svg_state& st = state(d);
    if (!st.output_open) return;
    end_run(st);
    fputs("</g>\n</svg>\n", st.out);
    st.close();
}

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
    .config_table = config_of<svg_state>,
    .init = svg_init,
    .set_color = picture_set_color<svg_state>,
    .move = picture_move<svg_state>,
    .end_page = picture_end_page,
    .close = svg_close,
    .line = svg_line,
    .text = svg_text,
    .character = nullptr,                               // a character is drawn as a text
    .set_linestyle = picture_set_linestyle<svg_state>,  // stroke-dasharray
    .set_linewidth = picture_set_linewidth<svg_state>,  // stroke-width
    .text_box = picture_text_box,                       // the font the file asks for first
    .decorated = 1,                                     // ticks unless --no-ticks
    .fill = svg_fill,
    .modern = 1,  // no questions, tables
    .set_rgb = picture_set_rgb<svg_state>,
    .fills_page = 1,  // the picture fills the page
    .defer_lines = 1,  // segments formatted on a thread of their own
};

// Scene drawing: the axes with their names, the frame box, and the data
// pieces in the styles of the -m table, with labels, breaks and drop lines.
#include <cmath>

#include "core.h"
#include "device.h"
#include "viewer.h"

static void set_colour(int pen) { viewer.dev->cls->set_color(*viewer.dev, pen); }

double axis_origin(double lo, double hi) { return (lo <= 0 && 0 <= hi) ? 0 : lo; }

void draw_axes() {
    const viewer_state& v = viewer;
    set_colour(1);
    const double ax = axis_origin(v.x_min, v.x_max);
    const double ay = axis_origin(v.y_min, v.y_max);
    const double az = axis_origin(v.z_min, v.z_max);
    move_abs_3(v.x_min, ay, az);
    line_abs_3(v.x_max, ay, az);
    text("x");
    move_abs_3(ax, v.y_min, az);
    line_abs_3(ax, v.y_max, az);
    text("y");
    move_abs_3(ax, ay, v.z_min);
    line_abs_3(ax, ay, v.z_max);
    text("z");
    if (!v.draw_frame) return;

    set_colour(5);
    const double x0 = v.x_min, x1 = v.x_max, y0 = v.y_min, y1 = v.y_max, z0 = v.z_min,
                 z1 = v.z_max;
    // The bottom square, the vertical edge at (x0, y0), then the top square
    // with each other vertical edge drawn down and back up on the way.
    const double path[15][3] = {
        {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1},
        {x1, y0, z1}, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0},
        {x1, y1, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1},
    };
    move_abs_3(x0, y0, z0);
    for (const auto& p : path) line_abs_3(p[0], p[1], p[2]);
}

void draw_data() {
    const viewer_state& v = viewer;
    device& d = *v.dev;
    int i = 0, j = 0, lab = 0;
    int code = 1;
    while (i <= v.last) {
        if (!d.cls->hardcopy && d.cls->key_waiting && d.cls->key_waiting(d)) break;
        int repeat = 1;
        if (j < v.style_count) {
            code = v.styles[j].code;
            repeat = v.styles[j].repeat;
        }
        while (repeat != 0 && i <= v.last) {
            repeat--;
            bool marker;
            if (code > 0) {
                const int S = code % 16, C = (code / 16) % 16, W = code / 256;
                set_linestyle(S >= 1 ? S - 1 : 0);
                set_colour(C);
                set_linewidth(W);
                move_abs_3(v.x[i], v.y[i], v.z[i]);
                marker = false;
            } else {
                const int m = -code;
                int S = m % 16;
                if (S == 0) S = 6;
                set_marker_symbol(S);
                set_colour((m / 16) % 16);
                marker = true;
            }
            while (i <= v.last) {
                const bool labelled = lab < v.label_count && v.labels[lab].point == i;
                if (!inside_box(i)) {  // a point outside the box (or not finite) is left out
                    if (labelled)
                        lab++;
                    else
                        repeat++;  // the next piece starts with the same entry
                    i++;
                    break;
                }
                if (marker)
                    marker_abs_3(v.x[i], v.y[i], v.z[i]);
                else
                    line_abs_3(v.x[i], v.y[i], v.z[i]);
                if (v.drop_lines) {
                    line_abs_3(v.x[i], v.y[i], 0);
                    if (i != 0 && !marker) line_abs_3(v.x[i - 1], v.y[i - 1], 0);
                    move_abs_3(v.x[i], v.y[i], v.z[i]);
                }
                if (labelled) {
                    text(v.labels[lab].text);
                    lab++;
                    i++;
                    if (v.break_after_label) break;
                    move_abs_3(v.x[i - 1], v.y[i - 1], v.z[i - 1]);
                    continue;
                }
                i++;
            }
        }
        j++;
    }
    set_linewidth(1);
    set_linestyle(0);
    set_colour(0);
}

// The pen plotters' lines and moves, in the words of each one's language
// (HP-GL's PU and PD, the DMP's U and D): the pen is lifted only for a
// jump, and a line that starts where the pen is goes on without a word.
#include "common.h"

void pen_plotter::point(int x, int y) {
    // Plots wider than a plotter's 16-bit range keep their true coordinates.
    out_line()
        .num(static_cast<long long>(x) + x_offset)
        .text(",")
        .num(static_cast<long long>(y) + y_offset)
        .ch(language.after_point)
        .write(out);
}

void pen_plotter::line(device& d, int x0, int y0, int x1, int y1, bool may_turn) {
    if (!output_open) return;
    select_default_pen(d);
    y0 = flip_y(d, y0);
    y1 = flip_y(d, y1);
    const int64_t d0 = nearer_end(pen_x, pen_y, x0, y0, x1, y1, may_turn);
    if (d0 != 0) {  // a jump to the start: lifted (unless it is), there, and down
        if (!lifted) fputs(language.lift_for_line, out);
        point(x0, y0);
    }
    if (d0 != 0 || !lowered) {  // else the pen, down already, goes on
        fputs(language.lower, out);
        lowered = true;
        lifted = false;
    }
    point(x1, y1);
    pen_x = x1;
    pen_y = y1;
}

void pen_plotter::move(device& d, int x, int y) {
    if (!output_open || !move_target(d, x, y, true, pen_x, pen_y)) return;
    if (!lifted) {
        fputs(language.lift_for_move, out);
        pen_lifted();
    }
    point(x, y);
    pen_x = x;
    pen_y = y;
}

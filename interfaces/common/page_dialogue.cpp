// The set-up questions of the page printers: orientation, margins and plot
// size on an 8.5 by 11 inch page, usable 10.75 along the long side and 8.15
// along the short side.
#include <cmath>
#include <cstdio>
#include <string>

#include "common.h"
#include "error.h"
#include "program_exit.h"

static const double long_side = printable_long, short_side = printable_short;
static const double margin_limit = 8.25, min_size = 0.1;
static const double built_in_left = 1.5, built_in_top = 1.125;

void page_take_options(page_setup& p, const device_options* o) {
    if (!o) return;
    if (o->orientation) {
        p.portrait = o->orientation == 'p';
        p.landscape = 1 - p.portrait;
        p.ask_orientation = 0;
    }
    if (o->has_margins) {
        p.margin[0] = o->margins[0], p.margin[1] = o->margins[1];
        p.ask_margins = 0;
        p.margins_option = o->margins_text;
    }
    if (o->has_size) {
        p.size[0] = o->size[0], p.size[1] = o->size[1];
        p.ask_size = 0;
        p.size_option = o->size_text;
    }
}

void page_ask_orientation(page_setup& p) {
    if (p.ask_orientation) {
        console_prompt("Portrait or landscape orientation? ('p' or 'l', default %c): ",
                       p.portrait == 1 ? 'p' : 'l');
        std::string answer = console_read_line();
        // The first word decides, so that "landscape" is not read as portrait
        // for the p in it; a blank answer keeps the default.
        const size_t first = answer.find_first_not_of(" \t");
        if (first != std::string::npos) p.portrait = answer[first] == 'p' || answer[first] == 'P';
        p.landscape = 1 - p.portrait;
    }
    // Neither orientation chosen: lay the page out, and check it, as landscape.
    if (p.portrait == 0 && p.landscape == 0) p.landscape = 1;
}

void page_ask_margins(page_setup& p, const char* default_line) {
    double& L = p.margin[0];
    double& T = p.margin[1];
    // The first values checked may be the command line's.
    ask_two_numbers(
        p.ask_margins, L, T, "two numbers, the left and the top margin in inches", "margins", p.margins_option,
        [&] {
            console_prompt("\nEnter left and top margin in inches \n");
            console_prompt(default_line, L, T);
        },
        [&](const char* option) {
            // Written so that a margin that is not a number is rejected too.
            if (!(L >= 0 && L <= long_side))
                console_reject(option, "left margin outside valid range 0-10.75\n");
            else if (!(T >= 0 && T <= long_side))
                console_reject(option, "top margin outside valid range 0-10.75\n");
            else if ((p.portrait && L > margin_limit) || (p.landscape && T > margin_limit) ||
                     (L > margin_limit && T > margin_limit))
                console_reject(option, "no room left for plot!\n");
            else
                return true;
            return false;
        },
        [&] {
            L = built_in_left;
            T = built_in_top;
        });
}

[[noreturn]] static void no_room_for_plot() {
    console_fail(1, nullptr, "the margins leave no room for a plot of at least 0.1 by 0.1 inch");
}

// The largest size in hundredths of an inch that keeps size + margin within
// `limit`, as the check compares them.
static double fit_within(double limit, double margin) {
    double v = floor((limit - margin) * 100 + 1e-9) / 100;
    while (v >= min_size && v + margin > limit) v = round_hundredths(v - 0.01);
    return v;
}

// A proposal the checks that follow will accept: within the limits, and
// fitting one way across the short side.  (Proposed outside them, the
// default would be rejected for ever.)
static void fit_proposal(const page_setup& p, double& W, double& H, double Wmax, double Hmax) {
    const double L = p.margin[0], T = p.margin[1];
    // A proposal within the limits is shown as it is (5.875 stays 5.875).
    if (round_hundredths(W) > Wmax) W = Wmax;
    if (round_hundredths(W) < min_size) W = min_size;
    if (round_hundredths(H) > Hmax) H = Hmax;
    if (round_hundredths(H) < min_size) H = min_size;
    if (round_hundredths(W) + L > short_side && round_hundredths(H) + T > short_side) {
        double& reduce = p.portrait == 1 ? W : H;
        const double other = p.portrait == 1 ? L : T;
        reduce = fit_within(short_side, other);
        if (reduce < min_size) no_room_for_plot();
    }
}

void page_ask_size(page_setup& p, const char* default_line) {
    const double L = p.margin[0], T = p.margin[1];
    double& W = p.size[0];
    double& H = p.size[1];
    const double Hmax = round_hundredths((p.landscape ? short_side : long_side) - T);
    const double Wmax = round_hundredths((p.portrait ? short_side : long_side) - L);
    if (Wmax < min_size || Hmax < min_size) no_room_for_plot();
    ask_two_numbers(
        p.ask_size, W, H, "two numbers, the width and the height in inches", "size", p.size_option,
        [&] {
            console_prompt("\nEnter width and height of plot area in inches \n");
            if (p.portrait == 0)
                console_prompt("maximum for landscape orientation, %5.3f by %5.3f\n", long_side - L,
                               short_side - T);
            if (p.landscape == 0)
                console_prompt("maximum for portrait orientation,  %5.3f by %5.3f\n", short_side - L,
                               long_side - T);
            console_prompt(default_line, W, H);
        },
        [&](const char* option) {
            H = round_hundredths(H);
            W = round_hundredths(W);
            if (!(W >= min_size && W <= Wmax))
                console_reject(option, "width outside valid range 0.1 to %2.3f\n", Wmax);
            else if (!(H >= min_size && H <= Hmax))
                console_reject(option, "height outside valid range 0.1 to %2.3f\n", Hmax);
            else if (W + L > short_side && H + T > short_side)
                console_reject(option, "either width or height must be reduced\n");
            else
                return true;
            return false;
        },
        [&] {
            if (p.portrait == 0 && T < 7.375) {
                H = page_short_edge - T - 1.125;
                W = L < 9.5 ? page_long_edge - L - 1.5 : page_long_edge - L;
            } else if (p.landscape == 0 && L < 7.375) {
                W = 7.375 - L;
                H = T < 9.5 ? page_long_edge - T - 1.5 : page_long_edge - T;
            } else if (p.portrait == 0 && T < short_side) {
                H = short_side - T;
                W = long_side - L;
            } else {
                H = long_side - T;
                W = short_side - L;
            }
            fit_proposal(p, W, H, Wmax, Hmax);
        });
}

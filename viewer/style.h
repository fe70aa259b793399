// Styles as a person writes them (--style): a colour by CSS name or as
// #rrggbb, a line's width in points, its dashes, or points with a marker
// and its size; one such style per data set (or file), separated by commas:
//   --style 'red'   '#1f77b4 2pt dashed'   'points circle 4pt'   'red, blue dotted'
#pragma once

#include <string>
#include <vector>

struct look {
    bool has_colour = false;
    double rgb[3] = {0, 0, 0};
    double width_pt = 0;  // a line's width; 0: the default
    int dash = -1;        // the core's line style (0 solid, 1 dashed, 3 dotted, 4 dash-dot); -1 the default
    bool points = false;  // markers, not a line
    int marker = 0;       // the core's marker symbol (1..9); 0: the default (a box)
    double size_pt = 0;   // a marker's width; 0: the default
};

// The looks of a --style value, in order; false (with what was wrong in
// `why`) for a word that is none of a style's.
bool parse_looks(const char* text, std::vector<look>& out, std::string& why);

// A colour by its CSS name (any case) or as #rgb / #rrggbb.
bool colour_by_name(const std::string& name, double rgb[3]);

// The pen (0..15) whose colour, as the picture formats draw the pens, is
// nearest to rgb: what a device without colours of its own draws it with.
int nearest_pen(const double rgb[3]);

// A line width in points as the core's width steps (1..25; a step is 0.72
// point, the width zelkps and the picture formats give it).
int width_steps(double points);
// A marker's width in points as the scale of the core's markers (whose
// width is about 5.76 points).
double marker_scale(double points);

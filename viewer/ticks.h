// Tick marks for an axis: where they go and how their numbers are written.
//
// The values come from the extended Wilkinson search (Talbot, Lin and
// Hanrahan, "An Extension of Wilkinson's Algorithm for Positioning Tick
// Labels on Axes", 2010), which scores simplicity, coverage and density
// together over steps of 1, 5, 2, 2.5, 4 and 3 times a power of ten, here
// kept to ticks inside the axis range.  The numbers are written with the
// fewest digits that tell them apart; when they would be long (epoch
// seconds, 1e-9 scales) the axis says an offset or a power of ten once and
// the numbers are written from it.
#pragma once

#include <string>
#include <vector>

struct axis_ticks {
    std::vector<double> values;       // strictly increasing, inside the range
    std::vector<std::string> labels;  // one per value, as written at the tick
    std::string note;                 // "" or what the labels are from: "+1.7e9", "×1e-9"
};

// About `wanted` ticks (2 or more) for the range lo..hi (lo <= hi).  A range
// without extent gets one tick at its value.
axis_ticks linear_ticks(double lo, double hi, int wanted);

// A logarithmic axis over lo..hi (both above 0): ticks at the powers of ten
// inside it (every second, third... when there are more than `wanted`), and
// at 2 and 5 times them when there are fewer than three.
axis_ticks log_ticks(double lo, double hi, int wanted);

// The shortest text of v that reads back as v ("0.1", "1700000000", "1e-09").
std::string shortest_number(double v);

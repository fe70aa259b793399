/*
 * Turns a value in 0..1 into a colour from a named map. palette_index finds the map by name, with
 * "gray" and "grey" given the index one past the five tables, and palette_colour blends linearly
 * between the map's two nearest stops, or makes a grey ramp for any index outside the tables. The
 * index is looked up once, then passed with each value.
 */
#include "palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct palette {
    const char* name;
    unsigned char stops[17][3];
};

// The maps' values at 0, 1/16, ... 1 (read off matplotlib's tables).
const palette palettes[] = {
    {"viridis", {{68, 1, 84}, {72, 24, 106}, {71, 45, 123}, {66, 64, 134}, {59, 82, 139}, {51, 99, 141},
                 {44, 114, 142}, {38, 130, 142}, {33, 145, 140}, {31, 160, 136}, {40, 174, 128}, {63, 188, 115},
                 {94, 201, 98}, {132, 212, 75}, {173, 220, 48}, {216, 226, 25}, {253, 231, 37}}},
    {"plasma", {{13, 8, 135}, {49, 5, 151}, {76, 2, 161}, {102, 0, 167}, {126, 3, 168}, {149, 17, 161},
                {170, 35, 149}, {188, 53, 135}, {204, 71, 120}, {218, 90, 106}, {230, 108, 92}, {240, 128, 78},
                {248, 149, 64}, {253, 172, 51}, {253, 197, 39}, {248, 223, 37}, {240, 249, 33}}},
    {"magma", {{0, 0, 4}, {10, 8, 34}, {29, 17, 71}, {54, 16, 107}, {81, 18, 124}, {106, 28, 129},
               {131, 38, 129}, {156, 46, 127}, {183, 55, 121}, {208, 65, 111}, {231, 82, 99}, {245, 107, 92},
               {252, 137, 97}, {254, 167, 114}, {254, 196, 136}, {253, 226, 163}, {252, 253, 191}}},
    {"inferno", {{0, 0, 4}, {11, 7, 36}, {33, 12, 74}, {61, 9, 101}, {87, 16, 110}, {113, 25, 110},
                 {138, 34, 106}, {163, 44, 97}, {188, 55, 84}, {210, 70, 68}, {228, 90, 49}, {241, 115, 29},
                 {249, 142, 9}, {252, 172, 17}, {249, 203, 53}, {242, 234, 105}, {252, 255, 164}}},
    {"cividis", {{0, 34, 78}, {0, 46, 106}, {26, 56, 111}, {50, 67, 109}, {67, 78, 108}, {83, 90, 109},
                 {97, 101, 111}, {111, 112, 115}, {125, 124, 120}, {140, 136, 120}, {155, 148, 118},
                 {171, 160, 114}, {188, 174, 108}, {205, 187, 99}, {222, 201, 88}, {240, 216, 70}, {254, 232, 56}}},
};
// The number of tables. palette_index returns it for grey, and palette_colour's range check then
// takes the grey branch.
constexpr int count = sizeof palettes / sizeof palettes[0];

}  // namespace

int palette_index(const char* name) {
    for (int i = 0; i < count; i++)
        if (!strcmp(name, palettes[i].name)) return i;
    if (!strcmp(name, "gray") || !strcmp(name, "grey")) return count;
    return -1;
}


void palette_colour(int index, double t, double rgb[3]) {
    // NaN or an infinity falls to 0, the low end of the map.
    t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    // The grey branch also catches -1, the index for an unknown name.
    if (index < 0 || index >= count) {
        // Grey from near black to near white: the ends stay off the page's
        // white and the lines' black.
        for (int k = 0; k < 3; k++) rgb[k] = 0.15 + 0.75 * t;
        return;
    }
    const double at = t * 16;
    // Clamped to 15 so that t = 1 (at = 16) blends stops 15 and 16 with f = 1, not past the table.
    // For example, t = 0.53125 gives at = 8.5, i = 8 and f = 0.5, halfway between stops 8 and 9.
    const int i = std::min(static_cast<int>(at), 15);
    const double f = at - i;
    for (int k = 0; k < 3; k++)
        rgb[k] = (palettes[index].stops[i][k] * (1 - f) + palettes[index].stops[i + 1][k] * f) / 255.0;
}

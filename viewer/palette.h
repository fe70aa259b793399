// Colour maps for faces coloured by a coordinate: perceptually uniform
// (matplotlib's viridis, plasma, magma, inferno and cividis, as 17 stops
// each, linearly between them) and a grey scale.
#pragma once

// The map's index by name, or -1.
int palette_index(const char* name);
// The colour at t (0..1, clamped) of map `palette`, in rgb 0..1.
void palette_colour(int palette, double t, double rgb[3]);
// The names, for messages.
constexpr const char* PALETTE_NAMES = "viridis, plasma, magma, inferno, cividis or gray";
inline const char* palette_names() { return PALETTE_NAMES; }

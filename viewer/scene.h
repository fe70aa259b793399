// What a plot draws, in data coordinates: the data's pieces and their
// styles, the surfaces the grids make, the axes and the box, and the texts
// laid out on the page (titles, the key, the colour bar).  Made once from
// the request and the data (make_scene); a frame draws it from a view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "request.h"
#include "surface.h"

class graphics_core;
struct plot_data;
struct view_state;

// A grid of the data drawn as a surface: rows * cols points from `first`,
// row after row.
struct surface_grid {
    int64_t first = 0, rows = 0, cols = 0;
};

struct scene {
    // Every label breaks the polylines (-b, or more than one file or style).
    bool break_after_label = false;
    std::vector<surface_grid> surfaces;
    bool hidden = false;           // the surfaces are opaque
    colour_axis colour_by = colour_axis::none;  // the surfaces' faces coloured by
    int palette = 0;
    mesh_lines mesh = mesh_lines::both;

    // The texts (drawn with the decorations: decorated_on).
    std::string axis_titles[3];    // as given, else "" (then the axis's name)
    std::string axis_names[3];     // the axes' names: x, y, z, or a table's header
    std::string title;
    std::vector<std::string> key_names;  // one a piece (file or data set); none: no key
    bool colour_bar = false;       // a bar of the faces' colours
    double colour_lo = 0, colour_hi = -1;  // the values the faces are coloured over
    std::string colour_bar_title;  // a data column's (--color-by COLUMN); "" the coordinate's name
};

scene make_scene(const request& r, const plot_data& data);

// Whether the ticks, numbers, titles and key are drawn on this device
// (--ticks, --no-ticks, else the device's default).
bool decorated_on(const request& r, const device& d);

// ---- a frame ------------------------------------------------------------------

struct plot;

// A box on the page, inclusive, y downward.
struct page_box {
    int x0, y0, x1, y1;
    bool overlaps(const page_box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// The key: one row a piece (a file, or a table's data set), its sample
// drawn after the data in the style the piece was drawn in.
struct key_layout {
    bool shown = false;
    int x = 0, y = 0;          // the first row's sample's left end, on its middle
    int row = 0, sample = 0;   // a row's height, a sample's length
    int rows = 0, column = 0;  // rows a column (0: one column), a column's width
    std::vector<int> codes;    // the pieces' style codes, as drawn (0: not drawn)
};

// What a frame has laid out on the page so far: no text is drawn over another.
struct page_layout {
    std::vector<page_box> taken;
    std::vector<page_box> marks;  // the tick marks' ends: ink that is no text
    key_layout key;
};

// One frame being drawn: the core and the device it draws with, the plot
// and the view it draws, and what the frame has laid out and built so far.
struct frame {
    frame(graphics_core& core, device& dev, const plot& p, const view_state& view);
    graphics_core& core;
    device& dev;
    const plot& p;
    const request& req;
    const plot_data& data;
    const scene& sc;
    const view_state& view;
    bool decorated;  // the ticks, numbers, titles and key are drawn
    page_layout layout;
    // With --hidden (or faces), the surface of this frame: it hides the
    // axes' lines as well as the data.
    hidden_surface surface;
    bool surface_ready = false;
    hiding_progress hiding;  // told how the surface's hiding goes (a hard copy's)
    uint64_t density_most = 0;  // with --density, the most points a cell holds (0: none drawn)

    void set_colour(int pen) { dev.cls->set_color(dev, pen); }
    // A colour as rgb: the device's own, else its nearest pen.
    void set_rgb(const double rgb[3]);
    // Tells a device that draws from any view what the drawing that follows is.
    void part(world_part_kind k) {
        if (dev.cls->world_part) dev.cls->world_part(dev, k, nullptr);
    }
    // A key waiting on a screen stops the drawing.
    bool key_waiting() const { return !dev.cls->hardcopy && dev.cls->key_waiting && dev.cls->key_waiting(dev); }
};

// The frame's parts, in the order a frame draws them.
void draw_axes(frame& f);
// Tick marks, numbers, the axis titles and the title, for this frame's view;
// they start the frame's record of the page's texts.
void draw_decorations(frame& f);
void draw_data(frame& f);
// The table reader's points, drawn one data set a piece (a style entry of
// -m each), breaking at blank lines, missing values and points outside the
// box; from the arrays, or read from the files again when they are not held.
void draw_table_data(frame& f);
void draw_key(frame& f);

// A data label at the current position: where it was always drawn, or,
// with the decorations, where it lies inside the plot and clear of them.
void data_label(frame& f, const char* s);
// The key's samples note the style code of a piece's first part as it is drawn.
void key_note_piece(frame& f, int64_t piece, int code);
// Sets the core to a piece's style: its -m code, then (for the table
// reader's data sets) its --style look, and markers when they are sized by
// a column.  True when the piece is drawn as markers.
bool set_piece_style(frame& f, int code, int64_t piece);
// The axis origin: 0 when the range holds it, else the minimum.
double axis_origin(double lo, double hi);
// The range of the values --color-by colours the grid's faces by (those
// inside the box); lo > hi when there are none.
void colour_range(const request& r, const plot_data& data, double& lo, double& hi);

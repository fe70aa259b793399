// Scene drawing: the axes with their names, the frame box, and the data
// pieces in the styles of the -m table, with labels, breaks and drop lines;
// a table's data sets, and the surfaces its grids make.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "device.h"
#include "line_deferral.h"
#include "palette.h"
#include "plot.h"
#include "scene.h"
#include "surface.h"
#include "table.h"

frame::frame(graphics_core& core, device& dev, const plot& p, const view_state& view)
    : core(core), dev(dev), p(p), req(p.req), data(p.data), sc(p.sc), view(view), decorated(decorated_on(p.req, dev)) {}

void frame::set_rgb(const double rgb[3]) {
    if (dev.cls->set_rgb)
        dev.cls->set_rgb(dev, rgb);
    else
        set_colour(nearest_pen(rgb));
}

bool decorated_on(const request& r, const device& d) {
    return r.ticks == ticks_choice::drawn || (r.ticks == ticks_choice::device_default && d.cls->decorated);
}

double axis_origin(double lo, double hi) { return (lo <= 0 && 0 <= hi) ? 0 : lo; }

namespace {

// World coordinates as the core takes them: less the data's origin (the
// box's centre for a table; 0, and the values unchanged, otherwise).
inline void move_to(frame& f, double x, double y, double z) {
    const double* o = f.data.origin;
    f.core.move_abs_3(x - o[0], y - o[1], z - o[2]);
}
inline void line_to(frame& f, double x, double y, double z) {
    const double* o = f.data.origin;
    f.core.line_abs_3(x - o[0], y - o[1], z - o[2]);
}

const char* axis_name(const frame& f, int k) {
    static const char* const plain[3] = {"x", "y", "z"};
    const std::string& named = f.data.axis_names[k];
    return named.empty() ? plain[k] : named.c_str();
}

// The grid's points as the core takes them, and whether each lies in the box.
void grid_world(const frame& f, const surface_grid& g, std::vector<double>& x, std::vector<double>& y,
                std::vector<double>& z, std::vector<uint8_t>& usable) {
    const plot_data& v = f.data;
    const size_t n = static_cast<size_t>(g.rows) * static_cast<size_t>(g.cols);
    x.resize(n), y.resize(n), z.resize(n), usable.resize(n);
    for (size_t i = 0; i < n; i++) {
        const size_t at = static_cast<size_t>(g.first) + i;
        const double raw[3] = {v.x[at], v.y[at], v.z[at]};
        bool in = true;
        for (int k = 0; k < 3; k++) in = in && raw[k] >= v.inside_lo[k] && raw[k] <= v.inside_hi[k];
        usable[i] = in;
        x[i] = raw[0] * v.cube[0] - v.origin[0];
        y[i] = raw[1] * v.cube[1] - v.origin[1];
        z[i] = raw[2] * v.cube[2] - v.origin[2];
    }
}

// A polygon of device points cut to the plot area (Sutherland and
// Hodgman, one side after the other).
std::vector<std::pair<double, double>> clip_to_area(const device& d, std::vector<std::pair<double, double>> poly) {
    const double hi[2] = {static_cast<double>(d.x_pixels - 1), static_cast<double>(d.y_pixels - 1)};
    for (int side = 0; side < 4 && !poly.empty(); side++) {
        const int k = side / 2;
        const bool low = side % 2 == 0;
        auto in = [&](const std::pair<double, double>& p) {
            const double c = k ? p.second : p.first;
            return low ? c >= 0 : c <= hi[k];
        };
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i < poly.size(); i++) {
            const auto& a = poly[i];
            const auto& b = poly[(i + 1) % poly.size()];
            if (in(a)) out.push_back(a);
            if (in(a) != in(b)) {
                const double ca = k ? a.second : a.first, cb = k ? b.second : b.first;
                const double edge = low ? 0 : hi[k];
                const double t = (edge - ca) / (cb - ca);
                out.push_back({a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t});
            }
        }
        poly = std::move(out);
    }
    return poly;
}

// With --color-by, the grid's faces, each quadrilateral filled with the
// colour of its corners' mean, from the farthest to the nearest (so that
// nearer faces cover farther ones); the lines drawn after them are cut by
// the surface.
void draw_faces(frame& f, const surface_grid& g, const std::vector<double>& x, const std::vector<double>& y,
                const std::vector<double>& z, const std::vector<uint8_t>& usable) {
    const plot_data& v = f.data;
    const int64_t rows = g.rows, cols = g.cols;
    const int k = static_cast<int>(f.sc.colour_by);
    const double* values = (k == 0 ? v.x : k == 1 ? v.y : v.z).data() + g.first;
    const double lo = f.sc.colour_lo, hi = f.sc.colour_hi;
    struct face {
        double depth;
        int64_t corner;  // its first corner's index
        double q[4][2];
    };
    std::vector<face> faces;
    faces.reserve(static_cast<size_t>(rows - 1) * static_cast<size_t>(cols - 1));
    for (int64_t r = 0; r + 1 < rows; r++)
        for (int64_t c = 0; c + 1 < cols; c++) {
            const int64_t corner[4] = {r * cols + c, r * cols + c + 1, (r + 1) * cols + c + 1, (r + 1) * cols + c};
            face fc{0, corner[0], {}};
            bool ok = true;
            for (int i = 0; i < 4 && ok; i++) {
                const size_t at = static_cast<size_t>(corner[i]);
                double p[3];
                ok = usable[at] && f.core.view_point(x[at], y[at], z[at], p);
                fc.q[i][0] = p[0], fc.q[i][1] = p[1];
                fc.depth += p[2] / 4;
            }
            if (ok) faces.push_back(fc);
            if (ok && f.dev.cls->world_face) {  // the device hides by the faces itself
                const double mean = (values[corner[0]] + values[corner[1]] + values[corner[2]] + values[corner[3]]) / 4;
                double rgb[3], w[4][3];
                palette_colour(f.sc.palette, hi > lo ? (mean - lo) / (hi - lo) : 0.5, rgb);
                for (int i = 0; i < 4; i++)
                    for (int j = 0; j < 3; j++) w[i][j] = (j == 0 ? x : j == 1 ? y : z)[static_cast<size_t>(corner[i])];
                f.dev.cls->world_face(f.dev, w, 4, rgb);
            }
        }
    if (f.dev.cls->world_face) return;
    std::sort(faces.begin(), faces.end(), [](const face& a, const face& b) { return a.depth < b.depth; });
    for (const face& fc : faces) {
        const int64_t c0 = fc.corner;
        const double mean = (values[c0] + values[c0 + 1] + values[c0 + cols] + values[c0 + cols + 1]) / 4;
        double rgb[3];
        palette_colour(f.sc.palette, hi > lo ? (mean - lo) / (hi - lo) : 0.5, rgb);
        std::vector<std::pair<double, double>> poly;
        for (const auto& q : fc.q) poly.push_back({q[0], q[1]});
        poly = clip_to_area(f.dev, std::move(poly));
        int xy[16];
        const int n = static_cast<int>(std::min<size_t>(poly.size(), 8));
        for (int i = 0; i < n; i++)
            xy[2 * i] = static_cast<int>(std::lround(poly[static_cast<size_t>(i)].first)),
                   xy[2 * i + 1] = static_cast<int>(std::lround(poly[static_cast<size_t>(i)].second));
        f.core.fill_at(xy, n, rgb);
    }
}

}  // namespace

void colour_range(const request& r, const plot_data& v, double& lo, double& hi) {
    const int k = r.colour_by != colour_axis::none ? static_cast<int>(r.colour_by) : 2;
    const point_array& values = k == 0 ? v.x : k == 1 ? v.y : v.z;
    lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int64_t i = 0; i < v.grid_rows * v.grid_cols; i++)
        if (std::isfinite(values[i]) && values[i] >= v.inside_lo[k] && values[i] <= v.inside_hi[k])
            lo = std::min(lo, values[i]), hi = std::max(hi, values[i]);
}

void draw_axes(frame& f) {
    const plot_data& v = f.data;
    const scene& sc = f.sc;
    f.surface_ready = false;
    if ((sc.hidden || sc.colour_by != colour_axis::none) && !sc.surfaces.empty() && !v.streamed) {
        if (f.dev.cls->hardcopy) {
            // The segments that will pass the surfaces: the axes and the
            // box, the meshes' edges, and the points after the grids.
            double segments = 18 + static_cast<double>(v.n);
            for (const surface_grid& g : sc.surfaces) {
                const double rows = static_cast<double>(g.rows), cols = static_cast<double>(g.cols);
                segments -= rows * cols;
                if (sc.mesh == mesh_lines::both || sc.mesh == mesh_lines::rows) segments += rows * (cols - 1);
                if (sc.mesh == mesh_lines::both || sc.mesh == mesh_lines::cols) segments += cols * (rows - 1);
            }
            f.surface.follow(f.hiding, segments);
        } else {
            f.surface.follow(hiding_progress{}, 0);
        }
        // Every grid's triangles first, all hiding each other; then the
        // faces, farthest first within each grid.
        f.surface.clear();
        std::vector<double> x, y, z;
        std::vector<uint8_t> usable;
        for (const surface_grid& g : sc.surfaces) {
            grid_world(f, g, x, y, z, usable);
            f.surface.add(f.core, x, y, z, usable, static_cast<int>(g.rows), static_cast<int>(g.cols),
                          !f.dev.cls->hardcopy);
        }
        f.surface_ready = true;
        if (sc.colour_by != colour_axis::none)
            for (const surface_grid& g : sc.surfaces) {
                grid_world(f, g, x, y, z, usable);
                draw_faces(f, g, x, y, z, usable);
            }
    }
    f.set_colour(1);
    // (The box's ends are a table's values scaled by -s; the origin is in
    // those units.)
    const double* lo = v.box_min;
    const double* hi = v.box_max;
    const double ax = axis_origin(lo[0], hi[0]);
    const double ay = axis_origin(lo[1], hi[1]);
    const double az = axis_origin(lo[2], hi[2]);
    // With the decorations the axes' names go with their numbers.
    // (A device that draws from any view is given them anyway, for the
    // views the decorations were not laid out for.)
    const bool named = !f.decorated || f.dev.cls->world_part;
    auto name = [&](int k) {
        if (f.decorated) f.part(WORLD_AWAY_FROM_LAYOUT);
        f.core.text(axis_name(f, k));
        if (f.decorated) f.part(WORLD_DATA);
    };
    graphics_core& core = f.core;
    if (f.surface_ready) {
        const double* o = v.origin;
        const double ends[3][2][3] = {
            {{lo[0] - o[0], ay - o[1], az - o[2]}, {hi[0] - o[0], ay - o[1], az - o[2]}},
            {{ax - o[0], lo[1] - o[1], az - o[2]}, {ax - o[0], hi[1] - o[1], az - o[2]}},
            {{ax - o[0], ay - o[1], lo[2] - o[2]}, {ax - o[0], ay - o[1], hi[2] - o[2]}},
        };
        for (int k = 0; k < 3; k++) {
            f.surface.segment(ends[k][0], ends[k][1], -1, -1);
            core.move_abs_3(ends[k][1][0], ends[k][1][1], ends[k][1][2]);
            if (named && f.surface.visible(ends[k][1])) name(k);
        }
    } else {
        move_to(f, lo[0], ay, az);
        line_to(f, hi[0], ay, az);
        if (named) name(0);
        move_to(f, ax, lo[1], az);
        line_to(f, ax, hi[1], az);
        if (named) name(1);
        move_to(f, ax, ay, lo[2]);
        line_to(f, ax, ay, hi[2]);
        if (named) name(2);
    }
    if (!f.view.draw_frame) return;

    f.part(WORLD_BOX);
    f.set_colour(5);
    const double x0 = lo[0], x1 = hi[0], y0 = lo[1], y1 = hi[1], z0 = lo[2], z1 = hi[2];
    // The bottom square, the vertical edge at (x0, y0), then the top square
    // with each other vertical edge drawn down and back up on the way.
    const double path[15][3] = {
        {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1},
        {x1, y0, z1}, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0},
        {x1, y1, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1},
    };
    if (f.surface_ready) {
        // Edge by edge, each hidden where the surface is in front of it.
        const double* o = v.origin;
        double from[3] = {x0 - o[0], y0 - o[1], z0 - o[2]};
        for (const auto& p : path) {
            const double to[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
            f.surface.segment(from, to, -1, -1);
            for (int k = 0; k < 3; k++) from[k] = to[k];
        }
        f.part(WORLD_DATA);
        return;
    }
    move_to(f, x0, y0, z0);
    for (const auto& p : path) line_to(f, p[0], p[1], p[2]);
    f.part(WORLD_DATA);
}

void draw_data(frame& f) {
    const plot_data& v = f.data;
    const request& r = f.req;
    graphics_core& core = f.core;
    const bool break_after_label = f.sc.break_after_label;
    int64_t i = 0, lab = 0, file = 0;
    const int64_t labels = static_cast<int64_t>(v.labels.size());
    const int64_t files = static_cast<int64_t>(v.file_starts.size());
    int j = 0;
    int code = 1;
    while (i <= v.last) {
        if (f.key_waiting()) break;
        int repeat = 1;
        if (j < r.style_count) {
            code = r.styles[j].code;
            repeat = r.styles[j].repeat;
        }
        while (repeat != 0 && i <= v.last) {
            repeat--;
            // The key's sample of a file is its first piece's style.
            while (file + 1 < files && v.file_starts[file + 1] <= i) file++;
            key_note_piece(f, file, code);
            const bool marker = set_piece_style(f, code, file);
            if (!marker) core.move_abs_3(v.x[i], v.y[i], v.z[i]);
            while (i <= v.last) {
                const bool labelled = lab < labels && v.labels[lab].point == i;
                if (!v.inside_box(i)) {  // a point outside the box (or not finite) is left out
                    if (labelled)
                        lab++;
                    else
                        repeat++;  // the next piece starts with the same entry
                    i++;
                    break;
                }
                if (marker)
                    core.marker_abs_3(v.x[i], v.y[i], v.z[i]);
                else
                    core.line_abs_3(v.x[i], v.y[i], v.z[i]);
                if (r.drop_lines) {
                    core.line_abs_3(v.x[i], v.y[i], 0);
                    if (i != 0 && !marker) core.line_abs_3(v.x[i - 1], v.y[i - 1], 0);
                    core.move_abs_3(v.x[i], v.y[i], v.z[i]);
                }
                if (labelled) {
                    data_label(f, v.labels[lab].text);
                    lab++;
                    i++;
                    if (break_after_label) break;
                    core.move_abs_3(v.x[i - 1], v.y[i - 1], v.z[i - 1]);
                    continue;
                }
                i++;
            }
        }
        j++;
    }
    core.set_linewidth(1);
    core.set_linestyle(0);
    f.set_colour(0);
}

bool set_piece_style(frame& f, int code, int64_t piece) {
    graphics_core& core = f.core;
    bool marker;
    if (code > 0) {
        const int S = code % 16, C = (code / 16) % 16, W = code / 256;
        core.set_linestyle(S >= 1 ? S - 1 : 0);
        f.set_colour(C);
        core.set_linewidth(W);
        marker = false;
    } else {
        const int m = -code;
        core.set_marker_symbol(m % 16 ? m % 16 : 6);
        f.set_colour((m / 16) % 16);
        marker = true;
    }
    if (!f.data.table) return marker;
    // A look of --style, over the code's: the piece's own, or the last
    // for the pieces after them.
    const std::vector<look>& looks = f.req.looks;
    if (!looks.empty()) {
        const look& l = looks[std::min<size_t>(static_cast<size_t>(std::max<int64_t>(piece, 0)), looks.size() - 1)];
        if (l.has_colour) f.set_rgb(l.rgb);
        if (l.width_pt > 0) core.set_linewidth(width_steps(l.width_pt));
        if (l.dash >= 0) core.set_linestyle(l.dash);
        if (l.points) {
            core.set_marker_symbol(l.marker ? l.marker : 6);
            marker = true;
        }
        core.marker_scale = l.size_pt > 0 ? marker_scale(l.size_pt) : 1;
    }
    // Sized by a column: markers, whatever the style.
    if (!marker && !f.req.size_column.empty() && f.data.value_lo[1] <= f.data.value_hi[1]) {
        core.set_marker_symbol(4);
        marker = true;
    }
    return marker;
}

// ---- tables -------------------------------------------------------------------

namespace {

// Draws a table's points as they come: each data set a piece with its
// style entry (as -m's entries style the classic reader's pieces), broken
// at blank lines, missing values and points outside the box.
class table_drawer : public table_sink {
public:
    explicit table_drawer(frame& f) : f_(f), core_(f.core) {
        const plot_data& v = f.data;
        for (int k = 0; k < 3; k++)
            scale_[k] = v.cube[k], origin_[k] = v.origin[k], lo_[k] = v.inside_lo[k], hi_[k] = v.inside_hi[k];
        drop_lines_ = f.req.drop_lines;
        break_after_label_ = f.sc.break_after_label;
        by_colour_ = !f.req.colour_column.empty() && f.sc.colour_bar;
        by_size_ = !f.req.size_column.empty() && v.value_lo[1] <= v.value_hi[1];
        for (int k = 0; k < 2; k++) value_lo_[k] = v.value_lo[k], value_hi_[k] = v.value_hi[k];
    }
    void point(const table_point& p) override { take(p); }
    void points(const table_point* p, size_t n) override {
        size_t k = 0;
        while (k < n) {
            // The points that go on a plain line already down, with nothing
            // else drawn for them (no mark, label, marker, colour or size by
            // a column, drop line or surface), go to the core together.
            size_t m = 0;
            if (down_ && !marker_ && !drop_lines_ && !hidden_ && !by_colour_ && !by_size_) {
                for (; k + m < n && m < RUN; m++) {
                    const table_point& q = p[k + m];
                    if (q.marks || q.label || !in_box(q)) break;
                    world(q, &run_[3 * m]);
                }
            }
            if (m == 0) {
                take(p[k++]);
                continue;
            }
            core_.polyline_abs_3(run_, m);
            for (int c = 0; c < 3; c++) previous_[c] = run_[3 * (m - 1) + c];
            // (A key is looked for as often as point by point.)
            const long before = count_;
            count_ += static_cast<long>(m);
            if (count_ / 65536 != before / 65536) interrupted_ = f_.key_waiting();
            k += m;
        }
    }
    void take(const table_point& p) {
        if (p.marks & MARK_SET) next_piece();
        if (p.marks & MARK_BREAK) down_ = false;
        if (by_colour_ && std::isfinite(p.values[0])) {
            // The point, and the line up to it, in its value's colour.
            double rgb[3];
            palette_colour(f_.sc.palette, fraction(p.values[0], 0), rgb);
            f_.set_rgb(rgb);
        }
        if (by_size_ && std::isfinite(p.values[1])) core_.marker_scale = marker_scale(2 + 10 * fraction(p.values[1], 1));
        if (!in_box(p)) {
            down_ = false;  // outside the box (or a hole): left out, and the line breaks
            return;
        }
        double w[3];
        world(p, w);
        const double x = w[0], y = w[1], z = w[2];
        if (marker_) {
            if (!hidden_ || hidden_->visible(std::array<double, 3>{x, y, z}.data())) core_.marker_abs_3(x, y, z);
        } else if (!down_) {
            core_.move_abs_3(x, y, z);
            line_to(x, y, z, x, y, z);  // a dot where a line starts
        } else {
            line_to(previous_[0], previous_[1], previous_[2], x, y, z);
        }
        if (drop_lines_) {
            line_to(x, y, z, x, y, -origin_[2]);
            if (have_previous_ && !marker_) line_to(x, y, -origin_[2], previous_[0], previous_[1], -origin_[2]);
            core_.move_abs_3(x, y, z);
        }
        previous_[0] = x, previous_[1] = y, previous_[2] = z, have_previous_ = true;
        down_ = true;
        if (p.label && p.label_length) {
            std::string label(p.label, p.label_length);
            if (!hidden_ || hidden_->visible(previous_)) {
                core_.move_abs_3(x, y, z);
                data_label(f_, label.c_str());
            }
            if (break_after_label_) down_ = false;
        }
        if (++count_ % 65536 == 0) interrupted_ = f_.key_waiting();
    }
    // The first data set as a grid's mesh: its style, as the set's.
    void start_grid() { next_piece(); }
    // Lines hidden by this surface from now on.
    void hide_behind(hidden_surface* s) { hidden_ = s; }
    bool stop() override { return interrupted_; }
    bool interrupted() const { return interrupted_; }

private:
    // A data set: the next style entry (an entry's repeat count styles
    // that many data sets; 0 none, a negative count all the rest).
    void next_piece() {
        const request& r = f_.req;
        if (remaining_ == 0) {
            while (entry_ < r.style_count && r.styles[entry_].repeat == 0) entry_++;
            if (entry_ < r.style_count) {
                code_ = r.styles[entry_].code;
                remaining_ = r.styles[entry_].repeat;
                entry_++;
            } else {
                remaining_ = 1;
            }
        }
        remaining_--;
        down_ = false;
        have_previous_ = false;
        key_note_piece(f_, set_, code_);
        marker_ = set_piece_style(f_, code_, set_++);
    }
    // Where a value lies in its column's range, 0..1.
    double fraction(double value, int k) const {
        const double span = value_hi_[k] - value_lo_[k];
        return span > 0 ? (value - value_lo_[k]) / span : 0.5;
    }
    bool by_colour_ = false, by_size_ = false;
    double value_lo_[2] = {0, 0}, value_hi_[2] = {0, 0};
    frame& f_;
    graphics_core& core_;
    // The frame's, held here: the drawing calls between points would have
    // them read again from memory each time.
    double scale_[3], origin_[3], lo_[3], hi_[3];
    bool drop_lines_, break_after_label_;
    double previous_[3] = {0, 0, 0};
    bool have_previous_ = false, down_ = false, marker_ = false, interrupted_ = false;
    int entry_ = 0, remaining_ = 0, code_ = 1;
    int64_t set_ = 0;  // the data set drawn
    hidden_surface* hidden_ = nullptr;
    // A segment of the polyline, the current position left at its end
    // (a dot, from a point to itself, as the core draws one).
    void line_to(double x0, double y0, double z0, double x, double y, double z) {
        if (!hidden_) {
            core_.line_abs_3(x, y, z);
            return;
        }
        const double a[3] = {x0, y0, z0}, b[3] = {x, y, z};
        hidden_->segment(a, b, -1, -1);
        core_.move_abs_3(x, y, z);
    }
    // Whether a point lies in the box (a hole does not), and where it is in
    // the core's world.
    bool in_box(const table_point& p) const {
        return p.x >= lo_[0] && p.x <= hi_[0] && p.y >= lo_[1] && p.y <= hi_[1] && p.z >= lo_[2] && p.z <= hi_[2];
    }
    void world(const table_point& p, double w[3]) const {
        w[0] = p.x * scale_[0] - origin_[0], w[1] = p.y * scale_[1] - origin_[1], w[2] = p.z * scale_[2] - origin_[2];
    }
    long count_ = 0;
    static constexpr size_t RUN = 128;
    double run_[3 * RUN];
};

// A grid's mesh: its rows (the scans), then its columns, as polylines, or
// with --hidden edge by edge through the surfaces.  Its labels are drawn
// where they are in sight.  The point after it.
int64_t draw_grid(frame& f, table_drawer& drawer, size_t index) {
    const surface_grid& g = f.sc.surfaces[index];
    const int64_t rows = g.rows, cols = g.cols, n = rows * cols;
    const mesh_lines mesh = f.sc.mesh;
    std::vector<double> x, y, z;
    std::vector<uint8_t> usable;
    grid_world(f, g, x, y, z, usable);
    hidden_surface& surface = f.surface;
    graphics_core& core = f.core;
    drawer.start_grid();
    int64_t last = -1;  // the vertex the polyline reached
    // Through the surfaces, the edges go many at a time (worked out on two
    // threads), in their order.
    std::vector<hidden_surface::mesh_edge> through;
    auto pass = [&] {
        surface.segments(through);
        through.clear();
    };
    auto edge = [&](int64_t a, int64_t b) {
        if (!usable[static_cast<size_t>(a)] || !usable[static_cast<size_t>(b)]) return;
        const double pa[3] = {x[static_cast<size_t>(a)], y[static_cast<size_t>(a)], z[static_cast<size_t>(a)]};
        const double pb[3] = {x[static_cast<size_t>(b)], y[static_cast<size_t>(b)], z[static_cast<size_t>(b)]};
        if (f.surface_ready && surface.one_by_one()) {
            surface.segment(pa, pb, static_cast<int>(a), static_cast<int>(b), static_cast<int>(index));
            return;
        }
        if (f.surface_ready) {
            through.push_back({{pa[0], pa[1], pa[2]}, {pb[0], pb[1], pb[2]}, static_cast<int>(a), static_cast<int>(b),
                               static_cast<int>(index)});
            if (through.size() == 65536) pass();
            return;
        }
        if (last != a) core.move_abs_3(pa[0], pa[1], pa[2]);
        core.line_abs_3(pb[0], pb[1], pb[2]);
        last = b;
    };
    if (mesh == mesh_lines::both || mesh == mesh_lines::rows)
        for (int64_t r = 0; r < rows; r++)
            for (int64_t c = 0; c + 1 < cols; c++) edge(r * cols + c, r * cols + c + 1);
    if (mesh == mesh_lines::both || mesh == mesh_lines::cols)
        for (int64_t c = 0; c < cols; c++)
            for (int64_t r = 0; r + 1 < rows; r++) edge(r * cols + c, (r + 1) * cols + c);
    pass();
    const plot_data& v = f.data;
    for (const label_entry& l : v.labels) {
        if (l.point < g.first || l.point >= g.first + n || !*l.text) continue;
        const size_t at = static_cast<size_t>(l.point - g.first);
        if (!usable[at]) continue;
        const double p[3] = {x[at], y[at], z[at]};
        if (f.surface_ready && !surface.visible(p)) continue;
        core.move_abs_3(p[0], p[1], p[2]);
        data_label(f, l.text);
    }
    return g.first + n;
}

}  // namespace

void draw_table_data(frame& f) {
    const plot_data& v = f.data;
    table_drawer drawer(f);
    if (v.streamed) {
        // Read again (or unpacked), as the first reading read them (warnings
        // said then); many points' lines formatted beside the projecting.
        line_deferral deferred(f.dev, v.points >= 65536);
        read_tables_again(f.req, const_cast<plot_data&>(v), drawer);
        deferred.finish();
    } else {
        const int64_t n = v.n, labels = static_cast<int64_t>(v.labels.size());
        // The lines and points hidden by the surfaces, once they are built.
        if (f.surface_ready) drawer.hide_behind(&f.surface);
        int64_t lab = 0;
        size_t grid = 0;
        const size_t grids = f.sc.surfaces.size();
        int64_t next_label = lab < labels ? v.labels[lab].point : n;  // the next labelled point
        // The points go to the drawer in batches, as a streamed table's do
        // (a plain line's runs of them go to the core together).
        constexpr size_t BATCH = 128;
        table_point batch[BATCH];
        size_t held = 0;
        auto hand_over = [&] {
            if (held) drawer.points(batch, held);
            held = 0;
        };
        for (int64_t i = 0; i < n && !drawer.interrupted(); i++) {
            if (grid < grids && f.sc.surfaces[grid].first == i) {
                // A grid: its mesh (and its labels), then on after it.
                hand_over();
                if (drawer.interrupted()) break;
                i = draw_grid(f, drawer, grid++) - 1;
                while (lab < labels && v.labels[lab].point <= i) lab++;
                next_label = lab < labels ? v.labels[lab].point : n;
                continue;
            }
            table_point& p = batch[held++];
            p = table_point{v.x[i], v.y[i], v.z[i], v.marks[i], nullptr, 0};
            for (int k = 0; k < 2; k++)
                if (!v.values[k].empty()) p.values[k] = v.values[k][static_cast<size_t>(i)];
            if (i == next_label) {
                p.label = v.labels[lab].text;
                p.label_length = strlen(p.label);
            }
            if (i >= next_label) {
                while (lab < labels && v.labels[lab].point <= i) lab++;
                next_label = lab < labels ? v.labels[lab].point : n;
            }
            if (held == BATCH) hand_over();
        }
        hand_over();
    }
    f.core.set_linewidth(1);
    f.core.set_linestyle(0);
    f.core.marker_scale = 1;
    f.set_colour(0);
}

// ---- the scene -----------------------------------------------------------------

scene make_scene(const request& r, const plot_data& data) {
    scene sc;
    sc.break_after_label = r.break_after_label || data.break_after_label;
    // Every data set whose scans are of one length is a grid (but for a
    // grid of a shape given: that one alone).
    const bool shape_given = !r.grid_asked.empty() && r.grid_asked != "auto";
    if (data.grid_rows > 0 || (!shape_given && !data.streamed && !data.marks.empty())) {
        if (shape_given || data.marks.empty() || data.streamed) {
            sc.surfaces.push_back({0, data.grid_rows, data.grid_cols});
        } else {
            for (const grid_place& g : find_grids(data.marks.data(), data.n)) sc.surfaces.push_back({g.first, g.rows, g.cols});
        }
    }
    sc.hidden = r.hidden;
    sc.colour_by = r.colour_by;
    sc.palette = r.palette;
    sc.mesh = r.mesh;
    for (int k = 0; k < 3; k++) {
        sc.axis_titles[k] = r.axis_titles[k];
        sc.axis_names[k] = data.axis_names[k].empty() ? std::string(1, static_cast<char>('x' + k)) : data.axis_names[k];
    }
    sc.title = r.title;
    // The pieces and their names.
    const std::vector<const char*>& files = data.files;
    const size_t file_count = files.empty() ? 1 : files.size();
    const size_t pieces = data.table ? static_cast<size_t>(std::max<int64_t>(data.data_sets, 1)) : file_count;
    const bool key_wanted = r.key == key_choice::drawn || (r.key == key_choice::automatic && pieces > 1);
    if (key_wanted) {
        for (size_t i = 0; i < pieces; i++) {
            if (i < r.key_titles.size()) {
                sc.key_names.push_back(r.key_titles[i]);
            } else if (pieces == file_count && !files.empty()) {
                std::string name = files[i];
                const size_t slash = name.rfind('/');
                sc.key_names.push_back(slash == std::string::npos ? name : name.substr(slash + 1));
            } else if (files.empty() && !r.arrays) {
                sc.key_names.push_back("standard input");
            } else {
                sc.key_names.push_back("set " + std::to_string(i + 1));
            }
        }
    }
    if (r.colour_by != colour_axis::none && r.colour_column.empty() && !sc.surfaces.empty()) {
        colour_range(r, data, sc.colour_lo, sc.colour_hi);
        sc.colour_bar = sc.colour_lo <= sc.colour_hi;
    }
    if (!r.colour_column.empty() && data.value_lo[0] <= data.value_hi[0]) {
        // Points and lines by a column: its range, titled by its name.
        sc.colour_lo = data.value_lo[0], sc.colour_hi = data.value_hi[0];
        sc.colour_bar = true;
        const std::string& c = r.colour_column;
        sc.colour_bar_title = c.find_first_not_of("0123456789") == std::string::npos ? "column " + c : c;
    }
    return sc;
}

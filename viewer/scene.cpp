// Scene drawing: the axes with their names, the frame box, and the data
// pieces in the styles of the -m table, with labels, breaks and drop lines.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "device.h"
#include "palette.h"
#include "surface.h"
#include "table.h"
#include "viewer.h"

static void set_colour(int pen) { viewer.dev->cls->set_color(*viewer.dev, pen); }

double axis_origin(double lo, double hi) { return (lo <= 0 && 0 <= hi) ? 0 : lo; }

// World coordinates as the core takes them: less the viewer's origin (the
// box's centre for a table; 0, and the values unchanged, otherwise).
static inline void move_to(double x, double y, double z) {
    const double* o = viewer.origin;
    move_abs_3(x - o[0], y - o[1], z - o[2]);
}
static inline void line_to(double x, double y, double z) {
    const double* o = viewer.origin;
    line_abs_3(x - o[0], y - o[1], z - o[2]);
}

static const char* axis_name(int k) {
    static const char* const plain[3] = {"x", "y", "z"};
    const std::string& named = viewer.axis_names[k];
    return named.empty() ? plain[k] : named.c_str();
}

// The grid's points as the core takes them, and whether each lies in the box.
static void grid_world(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                       std::vector<uint8_t>& usable) {
    const viewer_state& v = viewer;
    const size_t n = static_cast<size_t>(v.grid_rows) * static_cast<size_t>(v.grid_cols);
    x.resize(n), y.resize(n), z.resize(n), usable.resize(n);
    for (size_t i = 0; i < n; i++) {
        const double raw[3] = {v.x[i], v.y[i], v.z[i]};
        bool in = true;
        for (int k = 0; k < 3; k++) in = in && raw[k] >= v.inside_lo[k] && raw[k] <= v.inside_hi[k];
        usable[i] = in;
        x[i] = raw[0] * v.cube[0] - v.origin[0];
        y[i] = raw[1] * v.cube[1] - v.origin[1];
        z[i] = raw[2] * v.cube[2] - v.origin[2];
    }
}

// With --hidden, the grid's surface of this frame: it hides the axes' lines
// as well as the data.
static hidden_surface frame_surface;
static bool frame_surface_ready = false;
// Told how the exact hiding of a file's picture goes (a screen's frames
// read their depth map, which takes no time worth telling).
static hiding_progress hiding_told;

void set_hiding_progress(const hiding_progress& p) { hiding_told = p; }
bool hiding_stopped() { return frame_surface_ready && frame_surface.stopped(); }

void end_hiding() {
    if (frame_surface_ready) frame_surface.finish();
}

// A polygon of device points cut to the plot area (Sutherland and
// Hodgman, one side after the other).
static std::vector<std::pair<double, double>> clip_to_area(std::vector<std::pair<double, double>> poly) {
    const double hi[2] = {static_cast<double>(viewer.dev->x_pixels - 1), static_cast<double>(viewer.dev->y_pixels - 1)};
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
static void draw_faces(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                       const std::vector<uint8_t>& usable) {
    const viewer_state& v = viewer;
    const int rows = v.grid_rows, cols = v.grid_cols, k = v.colour_by - 'x';
    const double* values = k == 0 ? v.x : k == 1 ? v.y : v.z;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    colour_range(lo, hi);
    struct face {
        double depth;
        int corner;  // its first corner's index
        double q[4][2];
    };
    std::vector<face> faces;
    faces.reserve(static_cast<size_t>(rows - 1) * static_cast<size_t>(cols - 1));
    for (int r = 0; r + 1 < rows; r++)
        for (int c = 0; c + 1 < cols; c++) {
            const int corner[4] = {r * cols + c, r * cols + c + 1, (r + 1) * cols + c + 1, (r + 1) * cols + c};
            face f{0, corner[0], {}};
            bool ok = true;
            for (int i = 0; i < 4 && ok; i++) {
                const size_t at = static_cast<size_t>(corner[i]);
                double p[3];
                ok = usable[at] && view_point(x[at], y[at], z[at], p);
                f.q[i][0] = p[0], f.q[i][1] = p[1];
                f.depth += p[2] / 4;
            }
            if (ok) faces.push_back(f);
        }
    std::sort(faces.begin(), faces.end(), [](const face& a, const face& b) { return a.depth < b.depth; });
    for (const face& f : faces) {
        const int c0 = f.corner;
        const double mean = (values[c0] + values[c0 + 1] + values[c0 + cols] + values[c0 + cols + 1]) / 4;
        double rgb[3];
        palette_colour(v.palette, hi > lo ? (mean - lo) / (hi - lo) : 0.5, rgb);
        std::vector<std::pair<double, double>> poly;
        for (const auto& q : f.q) poly.push_back({q[0], q[1]});
        poly = clip_to_area(std::move(poly));
        int xy[16];
        const int n = static_cast<int>(std::min<size_t>(poly.size(), 8));
        for (int i = 0; i < n; i++)
            xy[2 * i] = static_cast<int>(std::lround(poly[static_cast<size_t>(i)].first)),
                   xy[2 * i + 1] = static_cast<int>(std::lround(poly[static_cast<size_t>(i)].second));
        fill_at(xy, n, rgb);
    }
}

void colour_range(double& lo, double& hi) {
    const viewer_state& v = viewer;
    const int k = v.colour_by ? v.colour_by - 'x' : 2;
    const double* values = k == 0 ? v.x : k == 1 ? v.y : v.z;
    lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int i = 0; i < v.grid_rows * v.grid_cols; i++)
        if (std::isfinite(values[i]) && values[i] >= v.inside_lo[k] && values[i] <= v.inside_hi[k])
            lo = std::min(lo, values[i]), hi = std::max(hi, values[i]);
}

void draw_axes() {
    const viewer_state& v = viewer;
    frame_surface_ready = false;
    if ((v.hidden || v.colour_by) && v.grid_rows > 0 && !v.streamed) {
        std::vector<double> x, y, z;
        std::vector<uint8_t> usable;
        grid_world(x, y, z, usable);
        if (v.dev->cls->hardcopy) {
            // The segments that will pass the surface: the axes and the
            // box, the mesh's edges, and the points after the grid.
            const double rows = v.grid_rows, cols = v.grid_cols;
            double segments = 18 + (v.n - rows * cols);
            if (v.mesh == 'b' || v.mesh == 'r') segments += rows * (cols - 1);
            if (v.mesh == 'b' || v.mesh == 'c') segments += cols * (rows - 1);
            frame_surface.follow(hiding_told, segments);
        } else {
            frame_surface.follow(hiding_progress{}, 0);
        }
        frame_surface.build(x, y, z, usable, v.grid_rows, v.grid_cols, !v.dev->cls->hardcopy);
        frame_surface_ready = true;
        if (v.colour_by) draw_faces(x, y, z, usable);
    }
    set_colour(1);
    // (The box's ends are a table's values scaled by -s; the origin is in
    // those units.)
    const double ax = axis_origin(v.x_min, v.x_max);
    const double ay = axis_origin(v.y_min, v.y_max);
    const double az = axis_origin(v.z_min, v.z_max);
    // With the decorations the axes' names go with their numbers.
    const bool named = !decorated();
    if (frame_surface_ready) {
        const double* o = v.origin;
        const double ends[3][2][3] = {
            {{v.x_min - o[0], ay - o[1], az - o[2]}, {v.x_max - o[0], ay - o[1], az - o[2]}},
            {{ax - o[0], v.y_min - o[1], az - o[2]}, {ax - o[0], v.y_max - o[1], az - o[2]}},
            {{ax - o[0], ay - o[1], v.z_min - o[2]}, {ax - o[0], ay - o[1], v.z_max - o[2]}},
        };
        for (int k = 0; k < 3; k++) {
            frame_surface.segment(ends[k][0], ends[k][1], -1, -1);
            move_abs_3(ends[k][1][0], ends[k][1][1], ends[k][1][2]);
            if (named && frame_surface.visible(ends[k][1])) text(axis_name(k));
        }
    } else {
        move_to(v.x_min, ay, az);
        line_to(v.x_max, ay, az);
        if (named) text(axis_name(0));
        move_to(ax, v.y_min, az);
        line_to(ax, v.y_max, az);
        if (named) text(axis_name(1));
        move_to(ax, ay, v.z_min);
        line_to(ax, ay, v.z_max);
        if (named) text(axis_name(2));
    }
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
    if (frame_surface_ready) {
        // Edge by edge, each hidden where the surface is in front of it.
        const double* o = v.origin;
        double from[3] = {x0 - o[0], y0 - o[1], z0 - o[2]};
        for (const auto& p : path) {
            const double to[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
            frame_surface.segment(from, to, -1, -1);
            for (int k = 0; k < 3; k++) from[k] = to[k];
        }
        return;
    }
    move_to(x0, y0, z0);
    for (const auto& p : path) line_to(p[0], p[1], p[2]);
}

void draw_data() {
    const viewer_state& v = viewer;
    device& d = *v.dev;
    int i = 0, j = 0, lab = 0;
    int code = 1;
    int file = 0;
    while (i <= v.last) {
        if (!d.cls->hardcopy && d.cls->key_waiting && d.cls->key_waiting(d)) break;
        int repeat = 1;
        if (j < v.style_count) {
            code = v.styles[j].code;
            repeat = v.styles[j].repeat;
        }
        while (repeat != 0 && i <= v.last) {
            repeat--;
            // The key's sample of a file is its first piece's style.
            while (file + 1 < static_cast<int>(v.file_starts.size()) && v.file_starts[file + 1] <= i) file++;
            key_note_piece(file, code);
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
                    data_label(v.labels[lab].text);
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

// ---- tables -------------------------------------------------------------------

namespace {

// Draws a table's points as they come: each data set a piece with its
// style entry (as -m's entries style the classic reader's pieces), broken
// at blank lines, missing values and points outside the box.
class table_drawer : public table_sink {
public:
    table_drawer() {
        const viewer_state& v = viewer;
        for (int k = 0; k < 3; k++)
            scale_[k] = v.cube[k], origin_[k] = v.origin[k], lo_[k] = v.inside_lo[k], hi_[k] = v.inside_hi[k];
        drop_lines_ = v.drop_lines;
    }
    void point(const table_point& p) override {
        if (p.marks & MARK_SET) next_piece();
        if (p.marks & MARK_BREAK) down_ = false;
        const double raw[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; k++)
            if (!(raw[k] >= lo_[k] && raw[k] <= hi_[k])) {
                down_ = false;  // outside the box: left out, and the line breaks
                return;
            }
        const double x = p.x * scale_[0] - origin_[0], y = p.y * scale_[1] - origin_[1],
                     z = p.z * scale_[2] - origin_[2];
        if (marker_) {
            if (!hidden_ || hidden_->visible(std::array<double, 3>{x, y, z}.data())) marker_abs_3(x, y, z);
        } else if (!down_) {
            move_abs_3(x, y, z);
            line_to(x, y, z, x, y, z);  // a dot where a line starts
        } else {
            line_to(previous_[0], previous_[1], previous_[2], x, y, z);
        }
        if (drop_lines_) {
            line_to(x, y, z, x, y, -origin_[2]);
            if (have_previous_ && !marker_)
                line_to(x, y, -origin_[2], previous_[0], previous_[1], -origin_[2]);
            move_abs_3(x, y, z);
        }
        previous_[0] = x, previous_[1] = y, previous_[2] = z, have_previous_ = true;
        down_ = true;
        if (p.label && p.label_length) {
            std::string label(p.label, p.label_length);
            if (!hidden_ || hidden_->visible(previous_)) {
                move_abs_3(x, y, z);
                data_label(label.c_str());
            }
            if (viewer.break_after_label) down_ = false;
        }
        if (++count_ % 65536 == 0) interrupted_ = key_waiting();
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
        const viewer_state& v = viewer;
        if (remaining_ == 0) {
            while (entry_ < v.style_count && v.styles[entry_].repeat == 0) entry_++;
            if (entry_ < v.style_count) {
                code_ = v.styles[entry_].code;
                remaining_ = v.styles[entry_].repeat;
                entry_++;
            } else {
                remaining_ = 1;
            }
        }
        remaining_--;
        down_ = false;
        have_previous_ = false;
        key_note_piece(set_ < INT_MAX ? static_cast<int>(set_) : -1, code_);
        set_++;
        if (code_ > 0) {
            const int S = code_ % 16, C = (code_ / 16) % 16, W = code_ / 256;
            set_linestyle(S >= 1 ? S - 1 : 0);
            set_colour(C);
            set_linewidth(W);
            marker_ = false;
        } else {
            const int m = -code_;
            set_marker_symbol(m % 16 ? m % 16 : 6);
            set_colour((m / 16) % 16);
            marker_ = true;
        }
    }
    static bool key_waiting() {
        device& d = *viewer.dev;
        return !d.cls->hardcopy && d.cls->key_waiting && d.cls->key_waiting(d);
    }
    // The viewer's, held here: the drawing calls between points would
    // have them read again from memory each time.
    double scale_[3], origin_[3], lo_[3], hi_[3];
    bool drop_lines_;
    double previous_[3] = {0, 0, 0};
    bool have_previous_ = false, down_ = false, marker_ = false, interrupted_ = false;
    int entry_ = 0, remaining_ = 0, code_ = 1;
    int64_t set_ = 0;  // the data set drawn
    hidden_surface* hidden_ = nullptr;
    // A segment of the polyline, the current position left at its end
    // (a dot, from a point to itself, as the core draws one).
    void line_to(double x0, double y0, double z0, double x, double y, double z) {
        if (!hidden_) {
            line_abs_3(x, y, z);
            return;
        }
        const double a[3] = {x0, y0, z0}, b[3] = {x, y, z};
        hidden_->segment(a, b, -1, -1);
        move_abs_3(x, y, z);
    }
    long count_ = 0;
};

}  // namespace

// The grid's mesh: its rows (the scans), then its columns, as polylines, or
// with --hidden edge by edge through the surface, which then hides the
// rest of the data too.
static int draw_grid(table_drawer& drawer) {
    const viewer_state& v = viewer;
    const int rows = v.grid_rows, cols = v.grid_cols, n = rows * cols;
    std::vector<double> x, y, z;
    std::vector<uint8_t> usable;
    grid_world(x, y, z, usable);
    hidden_surface& surface = frame_surface;
    drawer.start_grid();
    int last = -1;  // the vertex the polyline reached
    auto edge = [&](int a, int b) {
        if (!usable[static_cast<size_t>(a)] || !usable[static_cast<size_t>(b)]) return;
        const double pa[3] = {x[static_cast<size_t>(a)], y[static_cast<size_t>(a)], z[static_cast<size_t>(a)]};
        const double pb[3] = {x[static_cast<size_t>(b)], y[static_cast<size_t>(b)], z[static_cast<size_t>(b)]};
        if (frame_surface_ready) {
            surface.segment(pa, pb, a, b);
            return;
        }
        if (last != a) move_abs_3(pa[0], pa[1], pa[2]);
        line_abs_3(pb[0], pb[1], pb[2]);
        last = b;
    };
    if (v.mesh == 'b' || v.mesh == 'r')
        for (int r = 0; r < rows; r++)
            for (int c = 0; c + 1 < cols; c++) edge(r * cols + c, r * cols + c + 1);
    if (v.mesh == 'b' || v.mesh == 'c')
        for (int c = 0; c < cols; c++)
            for (int r = 0; r + 1 < rows; r++) edge(r * cols + c, (r + 1) * cols + c);
    if (frame_surface_ready) drawer.hide_behind(&surface);
    return n;
}

void draw_table_data() {
    viewer_state& v = viewer;
    table_drawer drawer;
    if (v.streamed) {
        // Read again, as the first reading read them (warnings said then).
        read_tables_again(drawer);
    } else {
        const double *x = v.x, *y = v.y, *z = v.z;
        const uint8_t* marks = v.marks;
        const int n = v.n, labels = v.label_count;
        const int first = v.grid_rows > 0 ? draw_grid(drawer) : 0;
        int lab = 0;
        while (lab < labels && v.labels[lab].point < first) lab++;
        int next_label = lab < labels ? v.labels[lab].point : n;  // the next labelled point
        for (int i = first; i < n && !drawer.interrupted(); i++) {
            table_point p{x[i], y[i], z[i], marks[i], nullptr, 0};
            if (i == next_label) {
                p.label = v.labels[lab].text;
                p.label_length = strlen(p.label);
            }
            if (i >= next_label) {
                while (lab < labels && v.labels[lab].point <= i) lab++;
                next_label = lab < labels ? v.labels[lab].point : n;
            }
            drawer.point(p);
        }
    }
    set_linewidth(1);
    set_linestyle(0);
    set_colour(0);
}

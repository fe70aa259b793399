// What the page holds besides the data and the box: tick marks with their
// numbers on the box edges that face the viewer, the axes' titles, the
// plot's title and a key; and data labels kept inside the plot and off all
// of these.  Everything here is laid out in device coordinates, from the
// sizes the device gives for its texts, and recorded as the frame goes so
// that no text is drawn over another.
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
#include "ticks.h"
#include "plot.h"
#include "scene.h"

namespace {

// Width, ascent and descent of a text on this device.
void measure(frame& f, const char* s, int size[3]) {
    device& d = f.dev;
    if (d.cls->text_box) {
        d.cls->text_box(d, s, size);
        return;
    }
    const int height = std::max(1, d.y_pixels / 45);
    size[0] = static_cast<int>(strlen(s)) * height * 7 / 10;
    size[1] = height;
    size[2] = height / 4;
}

page_box page(frame& f) {
    const device& d = f.dev;
    return {0, 0, d.x_pixels - 1, d.y_pixels - 1};
}

// The page_box of a text started at (x, y).
page_box text_box_at(int x, int y, const int size[3]) { return {x, y - size[1], x + size[0], y + size[2]}; }

bool inside(const page_box& b, const page_box& p) { return b.x0 >= p.x0 && b.y0 >= p.y0 && b.x1 <= p.x1 && b.y1 <= p.y1; }

bool clear(frame& f, const page_box& b) {
    for (const page_box& t : f.layout.taken)
        if (b.overlaps(t)) return false;
    return true;
}

// Moves a text's start so that its page_box lies inside the page (as far as it
// can: a text wider than the page starts at its left edge).
void keep_inside(frame& f, int& x, int& y, const int size[3]) {
    const page_box p = page(f);
    x = std::min(x, p.x1 - size[0]);
    x = std::max(x, p.x0);
    y = std::min(y, p.y1 - size[2]);
    y = std::max(y, p.y0 + size[1]);
}

void put_text(frame& f, int x, int y, const char* s, const int size[3]) {
    f.layout.taken.push_back(text_box_at(x, y, size));
    f.core.text_at(x, y, s);
}

// The text with its centre at (cx, cy), kept on the page.
page_box centred_text(frame& f, double cx, double cy, const std::string& s, bool draw = true) {
    int size[3];
    measure(f, s.c_str(), size);
    int x = static_cast<int>(std::lround(cx - size[0] / 2.0));
    int y = static_cast<int>(std::lround(cy + (size[1] - size[2]) / 2.0));
    keep_inside(f, x, y, size);
    if (draw) put_text(f, x, y, s.c_str(), size);
    return text_box_at(x, y, size);
}

const char* default_axis_name(frame& f, int k) { return f.sc.axis_names[k].c_str(); }

// World coordinates of a point of the box: the values as the core takes them.
struct vec {
    double p[3];
};

double lo(frame& f, int k) { return f.data.box_min[k] - f.data.origin[k]; }
double hi(frame& f, int k) { return f.data.box_max[k] - f.data.origin[k]; }

// A world coordinate on axis k from a value as the data have it, and back.
double world_of(frame& f, int k, double value) {
    const plot_data& v = f.data;
    const double stored = f.req.log_axis[k] ? std::log10(value) : value;
    return stored * v.cube[k] - v.origin[k];
}
double value_of(frame& f, int k, double world) {
    const plot_data& v = f.data;
    const double stored = (world + v.origin[k]) / v.cube[k];
    return f.req.log_axis[k] ? std::pow(10.0, stored) : stored;
}

bool project(frame& f, const vec& w, double out[2]) { return f.core.project_point(w.p[0], w.p[1], w.p[2], out); }

// An edge of the page_box along axis k, at the other two axes' ends a and b
// (0: low, 1: high), or through the axes' origin when the frame is off.
struct edge {
    vec from, to;
    double a2[2], b2[2];  // its ends on the page
    bool seen = false;
};

edge box_edge(frame& f, int k, int a, int b) {
    const int u = (k + 1) % 3, w = (k + 2) % 3;
    edge e;
    e.from.p[k] = lo(f, k), e.to.p[k] = hi(f, k);
    e.from.p[u] = e.to.p[u] = a ? hi(f, u) : lo(f, u);
    e.from.p[w] = e.to.p[w] = b ? hi(f, w) : lo(f, w);
    e.seen = project(f, e.from, e.a2) && project(f, e.to, e.b2);
    return e;
}

edge axis_line(frame& f, int k) {
    const plot_data& v = f.data;
    double origin[3];
    for (int j = 0; j < 3; j++) origin[j] = axis_origin(v.box_min[j], v.box_max[j]) - v.origin[j];
    edge e;
    for (int j = 0; j < 3; j++) e.from.p[j] = e.to.p[j] = origin[j];
    e.from.p[k] = lo(f, k), e.to.p[k] = hi(f, k);
    e.seen = project(f, e.from, e.a2) && project(f, e.to, e.b2);
    return e;
}

// The edge of axis k the ticks go on: x and y on the lowest edge on the page
// (the front of the bottom when seen from above), z on the leftmost.
edge ticked_edge(frame& f, int k) {
    if (!f.view.draw_frame) return axis_line(f, k);
    edge best;
    double best_score = -INFINITY;
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++) {
            edge e = box_edge(f, k, a, b);
            if (!e.seen) continue;
            const double score = k == 2 ? -(e.a2[0] + e.b2[0]) : (e.a2[1] + e.b2[1]);
            if (score > best_score) best_score = score, best = e;
        }
    return best;
}

// The page direction a tick of axis k points in from its edge: away from
// the box, along the other axis whose picture is longest there.
bool outward(frame& f, int k, const edge& e, double dir[2]) {
    double centre[3];
    for (int j = 0; j < 3; j++) centre[j] = (lo(f, j) + hi(f, j)) / 2;
    double mid[3];
    for (int j = 0; j < 3; j++) mid[j] = (e.from.p[j] + e.to.p[j]) / 2;
    double m2[2];
    if (!project(f, {{mid[0], mid[1], mid[2]}}, m2)) return false;
    double best = 0;
    for (int j = 0; j < 3; j++) {
        if (j == k) continue;
        const double extent = hi(f, j) - lo(f, j);
        if (!(extent > 0)) continue;
        const double sign = mid[j] >= centre[j] ? 1 : -1;
        vec out{{mid[0], mid[1], mid[2]}};
        out.p[j] += sign * extent * 0.05;
        double o2[2];
        if (!project(f, out, o2)) continue;
        const double dx = o2[0] - m2[0], dy = o2[1] - m2[1], len = std::hypot(dx, dy);
        if (len > best) best = len, dir[0] = dx / len, dir[1] = dy / len;
    }
    if (best > 0) return true;
    // A flat page_box seen edge on: straight down the page (left for z).
    dir[0] = k == 2 ? -1 : 0, dir[1] = k == 2 ? 0 : 1;
    return true;
}

std::string ascii_note(frame& f, const std::string& note) {
    if (f.dev.cls->decorated) return note;
    std::string out = note;
    const std::string times = "\xc3\x97";
    for (size_t at; (at = out.find(times)) != std::string::npos;) out.replace(at, times.size(), "x");
    return out;
}

void draw_axis_ticks(frame& f, int k) {
    edge e = ticked_edge(f, k);
    if (!e.seen) return;
    double dir[2];
    if (!outward(f, k, e, dir)) return;
    const device& d = f.dev;
    const double tick = std::max(2.0, std::min(d.x_pixels, d.y_pixels) * 0.012);
    const double gap = tick * 0.8;
    // As many ticks as the edge holds with room for their numbers.
    const double along[2] = {e.b2[0] - e.a2[0], e.b2[1] - e.a2[1]};
    const double length = std::hypot(along[0], along[1]);
    int sample[3];
    measure(f, "-0.000", sample);
    const double ux = length > 0 ? std::fabs(along[0]) / length : 1, uy = length > 0 ? std::fabs(along[1]) / length : 0;
    const double room = ux * sample[0] + uy * (sample[1] + sample[2]) + 2 * gap;
    // (At least three: a short axis gets a finer step, and a number that
    // would cover another is left out when drawn.)
    int wanted = std::clamp(static_cast<int>(length / std::max(room * 1.4, 1.0)), 3, 10);
    const double t_lo = value_of(f, k, lo(f, k)), t_hi = value_of(f, k, hi(f, k));
    axis_ticks t;
    std::vector<page_box> boxes;
    for (;; wanted--) {
        t = f.req.log_axis[k] ? log_ticks(t_lo, t_hi, wanted) : linear_ticks(t_lo, t_hi, wanted);
        // The numbers' boxes, beyond the ticks; drawn only if no two touch.
        boxes.clear();
        bool apart = true;
        for (size_t i = 0; i < t.values.size(); i++) {
            const double w = world_of(f, k, t.values[i]);
            vec p = e.from;
            p.p[k] = w;
            double p2[2];
            if (!project(f, p, p2)) continue;
            int size[3];
            measure(f, t.labels[i].c_str(), size);
            const double reach = std::fabs(dir[0]) * size[0] / 2 + std::fabs(dir[1]) * (size[1] + size[2]) / 2;
            const page_box b = centred_text(f, p2[0] + dir[0] * (tick + gap + reach), p2[1] + dir[1] * (tick + gap + reach),
                                       t.labels[i], false);
            for (const page_box& o : boxes)
                if (o.overlaps({b.x0 - static_cast<int>(gap), b.y0, b.x1 + static_cast<int>(gap), b.y1})) apart = false;
            boxes.push_back(b);
        }
        if (apart || wanted <= 3) break;
    }
    // The ticks, then their numbers.
    f.set_colour(5);
    double farthest = 0;  // how far the numbers reach from the edge
    for (size_t i = 0; i < t.values.size(); i++) {
        vec p = e.from;
        p.p[k] = world_of(f, k, t.values[i]);
        double p2[2];
        if (!project(f, p, p2)) continue;
        const int ex = static_cast<int>(std::lround(p2[0] + dir[0] * tick)), ey = static_cast<int>(std::lround(p2[1] + dir[1] * tick));
        f.core.line_at(static_cast<int>(std::lround(p2[0])), static_cast<int>(std::lround(p2[1])), ex, ey);
        f.layout.marks.push_back({ex, ey, ex, ey});
    }
    f.set_colour(0);
    for (size_t i = 0; i < t.values.size(); i++) {
        vec p = e.from;
        p.p[k] = world_of(f, k, t.values[i]);
        double p2[2];
        if (!project(f, p, p2)) continue;
        int size[3];
        measure(f, t.labels[i].c_str(), size);
        const double reach = std::fabs(dir[0]) * size[0] / 2 + std::fabs(dir[1]) * (size[1] + size[2]) / 2;
        const double cx = p2[0] + dir[0] * (tick + gap + reach), cy = p2[1] + dir[1] * (tick + gap + reach);
        // A number that would cover another axis's (at the corner where two
        // edges meet) is left out: its tick says enough.
        if (!clear(f, centred_text(f, cx, cy, t.labels[i], false))) continue;
        centred_text(f, cx, cy, t.labels[i]);
        farthest = std::max(farthest, tick + gap + 2 * reach);
    }
    // The axis's title beyond the numbers, at the middle of the edge.
    std::string name = f.sc.axis_titles[k].empty() ? default_axis_name(f, k) : f.sc.axis_titles[k];
    if (!t.note.empty()) name += " (" + ascii_note(f, t.note) + ")";
    int size[3];
    measure(f, name.c_str(), size);
    const double reach = std::fabs(dir[0]) * size[0] / 2 + std::fabs(dir[1]) * (size[1] + size[2]) / 2;
    const double mx = (e.a2[0] + e.b2[0]) / 2, my = (e.a2[1] + e.b2[1]) / 2;
    // Beyond the numbers, and further out while it would cover a text laid
    // out before it (another axis's numbers where two edges meet).
    // Then along the edge, a quarter of it either way; where nothing is
    // clear, the title is left out rather than drawn over another text.
    const double start = farthest + 1.5 * gap + reach;
    const double along_u[2] = {length > 0 ? along[0] / length : 0, length > 0 ? along[1] / length : 0};
    for (double slide : {0.0, 0.25, -0.25}) {
        double at = start;
        for (int tries = 0; tries < 10; tries++, at += gap + (size[1] + size[2]) / 2.0) {
            const double cx = mx + dir[0] * at + along_u[0] * slide * length, cy = my + dir[1] * at + along_u[1] * slide * length;
            if (!clear(f, centred_text(f, cx, cy, name, false))) continue;
            f.set_colour(1);
            centred_text(f, cx, cy, name);
            return;
        }
    }
}

// The picture of the data box on the page, as a convex polygon.
std::vector<std::pair<double, double>> box_outline(frame& f) {
    std::vector<std::pair<double, double>> points;
    for (int c = 0; c < 8; c++) {
        vec w{{c & 1 ? hi(f, 0) : lo(f, 0), c & 2 ? hi(f, 1) : lo(f, 1), c & 4 ? hi(f, 2) : lo(f, 2)}};
        double p[2];
        if (project(f, w, p)) points.push_back({p[0], p[1]});
    }
    std::sort(points.begin(), points.end());
    if (points.size() < 3) return points;
    std::vector<std::pair<double, double>> hull(2 * points.size());
    size_t k = 0;
    auto cross = [](auto o, auto a, auto b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    for (size_t i = 0; i < points.size(); i++) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) k--;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i > 0; i--) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) k--;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

bool in_polygon(const std::vector<std::pair<double, double>>& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [xi, yi] = poly[i];
        const auto [xj, yj] = poly[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// The key's page_box in the corner where it covers least of the box's picture
// and of the texts laid out so far, its names drawn; the samples come after
// the data.
void lay_out_key(frame& f) {
    if (f.sc.key_names.empty()) return;
    const std::vector<std::string>& names = f.sc.key_names;
    int size[3];
    measure(f, "Xg", size);
    const int height = size[1] + size[2];
    const int row = height * 3 / 2, sample = height * 3, gap = height / 2;
    int widest = 0;
    for (const std::string& n : names) {
        int s[3];
        measure(f, n.c_str(), s);
        widest = std::max(widest, s[0]);
    }
    // As many rows a column as the page holds, in as many columns as that
    // takes.
    const page_box p = page(f);
    const int count = static_cast<int>(names.size());
    const int fit_rows = std::max(1, (p.y1 - p.y0 - 2 * gap) / std::max(row, 1));
    const int columns = (count + fit_rows - 1) / fit_rows, rows = (count + columns - 1) / columns;
    const int column = gap + sample + gap + widest + gap;
    const int w = column * columns, h = gap + row * rows + gap / 2;
    const auto outline = box_outline(f);
    // Where it may go: the page's corners, and beside what is laid out so
    // far (the box's picture and the texts around it), right of it first.
    page_box used{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& [x, y] : outline)
        used = {std::min(used.x0, static_cast<int>(x)), std::min(used.y0, static_cast<int>(y)),
                std::max(used.x1, static_cast<int>(std::ceil(x))), std::max(used.y1, static_cast<int>(std::ceil(y)))};
    for (const page_box& t : f.layout.taken)
        used = {std::min(used.x0, t.x0), std::min(used.y0, t.y0), std::max(used.x1, t.x1), std::max(used.y1, t.y1)};
    std::vector<std::array<int, 2>> corners;
    if (used.x0 <= used.x1) {
        const int middle = std::max(p.y0, std::min((used.y0 + used.y1 - h) / 2, p.y1 - h));
        corners.push_back({used.x1 + 1, middle});
        corners.push_back({used.x0 - 1 - w, middle});
    }
    for (const std::array<int, 2> c : {std::array<int, 2>{p.x1 - w, p.y0}, {p.x0, p.y0}, {p.x1 - w, p.y1 - h}, {p.x0, p.y1 - h}})
        corners.push_back(c);
    // On a page the picture is fitted to, beside the rest always (the fit
    // makes room for it there).
    const bool fitted = f.dev.cls->fills_page && f.dev.cls->hardcopy && !f.req.no_fill && used.x0 <= used.x1;
    int best = 0;
    double best_cost = INFINITY;
    for (size_t c = 0; c < corners.size(); c++) {
        const page_box b{corners[c][0], corners[c][1], corners[c][0] + w, corners[c][1] + h};
        double cost = c < 2 ? 0.5 * static_cast<double>(c) : 0;
        if (!inside(b, p)) cost += 1000;
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++)
                if (outline.size() >= 3 && in_polygon(outline, b.x0 + (i + 0.5) * w / 8, b.y0 + (j + 0.5) * h / 8))
                    cost += 1;
        for (const page_box& t : f.layout.taken)
            if (b.overlaps(t)) cost += 100;
        if (cost < best_cost) best_cost = cost, best = static_cast<int>(c);
    }
    // (Left of it when the colour bar holds the page's right; where that
    // leaves the page, the best place on it.)
    if (fitted) {
        const int beside = f.sc.colour_bar ? 1 : 0;
        if (!f.sc.colour_bar || inside({corners[1][0], corners[1][1], corners[1][0] + w, corners[1][1] + h}, p))
            best = beside;
    }
    const page_box b{corners[best][0], corners[best][1], corners[best][0] + w, corners[best][1] + h};
    // (Recorded as far as its ink reaches.)
    f.layout.taken.push_back({b.x0 + gap, b.y0 + gap / 2, b.x1 - gap, b.y1 - gap / 2});
    f.layout.key.shown = true;
    f.layout.key.x = b.x0 + gap;
    f.layout.key.y = b.y0 + gap + row / 2;
    f.layout.key.row = row;
    f.layout.key.sample = sample;
    f.layout.key.rows = rows;
    f.layout.key.column = column;
    f.layout.key.codes.assign(names.size(), 0);
    f.set_colour(0);
    for (size_t i = 0; i < names.size(); i++) {
        int s[3];
        measure(f, names[i].c_str(), s);
        const int at = static_cast<int>(i) % rows, across = static_cast<int>(i) / rows;
        const int y = f.layout.key.y + at * row + (s[1] - s[2]) / 2;
        f.core.text_at(f.layout.key.x + across * column + sample + gap, y, names[i].c_str());
    }
}

// With --color-by: a bar of the palette at the page's right, from the
// least value at its foot to the greatest at its head, with ticks and
// numbers beside it and the coordinate's name above.
// With --density, the same bar of the points a cell holds, from none (1 on
// a logarithmic scale) to the most.
void draw_colour_bar(frame& f) {
    const bool density = f.density_most > 0;
    if (!f.sc.colour_bar && !density) return;
    double lo = f.sc.colour_lo, hi = f.sc.colour_hi;
    const bool column = !density && !f.sc.colour_bar_title.empty();
    const int k = column ? 2 : static_cast<int>(f.sc.colour_by);
    bool log = !column && k >= 0 && f.req.log_axis[k];
    if (density) {
        log = f.req.density == density_scale::log;
        lo = 0;
        hi = log ? std::log10(static_cast<double>(f.density_most)) : static_cast<double>(f.density_most);
    }
    const axis_ticks ticks = log ? log_ticks(std::pow(10.0, lo), std::pow(10.0, hi), 6) : linear_ticks(lo, hi, 6);
    int size[3];
    measure(f, "0", size);
    int widest = 0;
    for (const std::string& l : ticks.labels) {
        int s[3];
        measure(f, l.c_str(), s);
        widest = std::max(widest, s[0]);
    }
    const page_box p = page(f);
    const int gap = std::max(1, size[1] / 2);
    const int width = std::max(3, p.x1 / 50);
    const int x1 = p.x1 - gap - widest - gap, x0 = x1 - width;
    const int top = p.y1 / 5, foot = p.y1 - p.y1 / 5;
    if (x0 < 0 || foot <= top) return;
    // The bar, in slices of the palette (each a hair over its share, so
    // that no white shows between them).
    const int slices = 64;
    for (int i = 0; i < slices; i++) {
        const int ya = foot - (foot - top) * i / slices, yb = foot - (foot - top) * (i + 1) / slices;
        double rgb[3];
        palette_colour(f.sc.palette, (i + 0.5) / slices, rgb);
        const int xy[8] = {x0, ya, x1, ya, x1, yb, x0, yb};
        f.core.fill_at(xy, 4, rgb);
    }
    f.core.set_linestyle(0);
    f.core.set_linewidth(1);
    f.set_colour(5);
    f.core.line_at(x0, top, x1, top);
    f.core.line_at(x1, top, x1, foot);
    f.core.line_at(x1, foot, x0, foot);
    f.core.line_at(x0, foot, x0, top);
    f.layout.taken.push_back({x0, top, p.x1, foot});
    f.set_colour(0);
    for (size_t i = 0; i < ticks.values.size(); i++) {
        const double value = log ? std::log10(ticks.values[i]) : ticks.values[i];
        const double t = hi > lo ? (value - lo) / (hi - lo) : 0.5;
        const int y = foot - static_cast<int>(std::lround(t * (foot - top)));
        f.set_colour(5);
        f.core.line_at(x1, y, x1 + gap / 2, y);
        f.set_colour(0);
        int s[3];
        measure(f, ticks.labels[i].c_str(), s);
        f.core.text_at(x1 + gap, y + (s[1] - s[2]) / 2, ticks.labels[i].c_str());
    }
    std::string title = density ? std::string("points") : column ? f.sc.colour_bar_title : default_axis_name(f, k);
    if (!ticks.note.empty()) title += " (" + ticks.note + ")";
    f.set_colour(1);
    f.layout.taken.push_back(centred_text(f, (x0 + x1) / 2.0, top - gap - size[2] - size[1] / 2.0, title));
    f.set_colour(0);
}

}  // namespace

void draw_decorations(frame& f) {
    f.layout = page_layout{};
    draw_colour_bar(f);
    if (!f.decorated) return;
    f.core.set_linestyle(0);
    f.core.set_linewidth(1);
    if (!f.sc.title.empty()) {
        int size[3];
        measure(f, f.sc.title.c_str(), size);
        f.set_colour(0);
        const int margin = std::max(1, size[1] / 2);
        centred_text(f, f.dev.x_pixels / 2.0, margin + (size[1] + size[2]) / 2.0, f.sc.title);
    }
    f.part(WORLD_VIEW_LAYOUT);  // laid out for this view alone
    for (int k = 0; k < 3; k++) draw_axis_ticks(f, k);
    f.part(WORLD_DATA);
    lay_out_key(f);
    f.set_colour(0);
}

void data_label(frame& f, const char* s) {
    if (!f.decorated) {
        f.core.text(s);
        return;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) p++;
    if (!*p) return;
    int at[2];
    if (!f.core.current_device_point(at)) return;
    int size[3];
    measure(f, s, size);
    const int gap = std::max(1, size[1] / 4);
    // Where it always went (starting at the point), then left of it, above
    // and below it, then the same farther out: the first inside the page
    // and clear of the other texts.
    const page_box p_box = page(f);
    for (int ring = 0; ring < 6; ring++) {
        const int out = ring * (size[1] + size[2] + gap);
        const int starts[4][2] = {
            {at[0] + out, at[1]},
            {at[0] - size[0] - gap - out, at[1]},
            {at[0] - size[0] / 2, at[1] - gap - size[2] - out},
            {at[0] - size[0] / 2, at[1] + gap + size[1] + out},
        };
        for (const auto& st : starts) {
            const page_box b = text_box_at(st[0], st[1], size);
            if (!inside(b, p_box) || !clear(f, b)) continue;
            put_text(f, st[0], st[1], s, size);
            return;
        }
    }
    // (No room anywhere near it: left out rather than drawn over another.)
}

void key_note_piece(frame& f, int64_t piece, int code) {
    std::vector<int>& codes = f.layout.key.codes;
    if (piece >= 0 && piece < static_cast<int64_t>(codes.size()) && codes[piece] == 0) codes[piece] = code;
}

void draw_key(frame& f) {
    const key_layout& k = f.layout.key;
    if (!k.shown) return;
    for (size_t i = 0; i < k.codes.size(); i++) {
        const int code = k.codes[i] ? k.codes[i] : 1;
        const int rows = k.rows > 0 ? k.rows : static_cast<int>(k.codes.size());
        const int y = k.y + static_cast<int>(i) % rows * k.row, x = k.x + static_cast<int>(i) / rows * k.column;
        // The piece's look as drawn: its line, or three of its markers.
        if (!set_piece_style(f, code, static_cast<int64_t>(i))) {
            f.core.line_at(x, y, x + k.sample, y);
        } else {
            for (int j = 0; j < 3; j++) f.core.marker_at(x + k.sample * (2 * j + 1) / 6, y);
        }
    }
    f.core.marker_scale = 1;
    f.core.set_linestyle(0);
    f.core.set_linewidth(1);
    f.set_colour(0);
}

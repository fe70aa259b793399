// A picture that fills its page: the picture formats' pages are made for
// the plot, so the box and every text laid out around it (tick numbers,
// titles, the key, the colour bar) are scaled and centred to span the page
// but for a narrow margin, the same on both sides.  Texts keep their size
// as the box grows, and their layout changes with it (more tick numbers
// fit on a longer edge), so the fit is found in a few rounds: each lays
// the texts out on a device that draws nothing, measures what they and the
// box's picture span, and scales the box by what is left for it.
#include <algorithm>
#include <cmath>

#include "core.h"
#include "device.h"
#include "plot.h"
#include "scene.h"

namespace {

// The class of the device with every drawing entry silent: its texts are
// measured as the device measures them, and nothing reaches its output.
device_class silent_class(const device_class& like) {
    device_class c = like;
    c.set_color = [](device&, int) {};
    c.move = [](device&, int, int) {};
    c.line = [](device&, int, int, int, int) {};
    c.text = [](device&, const char*) {};
    c.character = nullptr;
    c.set_linestyle = [](device&, int) {};
    c.set_linewidth = [](device&, int) {};
    c.fill = nullptr;
    return c;
}

// Puts the device's own class back however the measuring ends.
struct class_swap {
    device& d;
    const device_class* was;
    class_swap(device& d, const device_class* now) : d(d), was(d.cls) { d.cls = now; }
    ~class_swap() { d.cls = was; }
    class_swap(const class_swap&) = delete;
    class_swap& operator=(const class_swap&) = delete;
};

struct extent {
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    void take(double x, double y) {
        lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
        lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
    }
    bool empty() const { return !(lo[0] <= hi[0] && lo[1] <= hi[1]); }
    double span(int k) const { return hi[k] - lo[k]; }
};

}  // namespace

void drawing::fit_to_page() {
    fit_scale = 1, fit_centre[0] = fit_centre[1] = 0;
    const plot_data& v = p.data;
    const device_class silent = silent_class(*dev.cls);
    const class_swap swapped(dev, &silent);
    // (What the core would say of the view it says when the frame is drawn.)
    struct quiet_core {
        graphics_core& core;
        bool was;
        ~quiet_core() { core.quiet = was; }
    } quiet{core, core.quiet};
    core.quiet = true;
    const double page[2] = {static_cast<double>(dev.x_pixels - 1), static_cast<double>(dev.y_pixels - 1)};
    // The margin on every side: 2 % of the shorter side.
    const double margin = 0.02 * std::min(page[0], page[1]);
    const double room[2] = {page[0] - 2 * margin, page[1] - 2 * margin};
    if (!(room[0] > 0 && room[1] > 0)) return;
    const double centre_world[3] = {(v.box_min[0] + v.box_max[0]) / 2 - v.origin[0],
                                    (v.box_min[1] + v.box_max[1]) / 2 - v.origin[1],
                                    (v.box_min[2] + v.box_max[2]) / 2 - v.origin[2]};
    // (The core works its view out as a segment opens.)
    auto view_from_window = [&] {
        set_window();
        core.create_temporary_segment(1);
        core.close_temporary_segment();
    };
    for (int round = 0; round < 5; round++) {
        view_from_window();
        // The box's picture, and all that is laid out around it.
        extent box, ink;
        bool behind = false;
        for (int c = 0; c < 8; c++) {
            double w[3], at[2];
            for (int k = 0; k < 3; k++) w[k] = ((c >> k) & 1 ? v.box_max[k] : v.box_min[k]) - v.origin[k];
            if (!core.project_point(w[0], w[1], w[2], at)) {
                behind = true;
                continue;
            }
            box.take(at[0], at[1]);
        }
        // (A box reaching the eye has no picture to fit: the window stays.)
        if (behind || box.empty() || !(box.span(0) > 0 || box.span(1) > 0)) break;
        ink = box;
        {
            frame f(core, dev, p, view);
            draw_decorations(f);
            for (const page_box& b : f.layout.taken) ink.take(b.x0, b.y0), ink.take(b.x1, b.y1);
            for (const page_box& b : f.layout.marks) ink.take(b.x0, b.y0), ink.take(b.x1, b.y1);
            if (!f.decorated) {
                // The axes' names at their ends.
                for (int k = 0; k < 3; k++) {
                    double w[3], at[2];
                    for (int j = 0; j < 3; j++) w[j] = centre_world[j];
                    w[k] = v.box_max[k] - v.origin[k];
                    if (!core.project_point(w[0], w[1], w[2], at)) continue;
                    int size[3] = {0, 0, 0};
                    if (dev.cls->text_box) dev.cls->text_box(dev, p.sc.axis_names[k].c_str(), size);
                    ink.take(at[0] + size[0], at[1] - size[1]);
                    ink.take(at[0], at[1] + size[2]);
                }
            }
        }
        // Each way, what the texts take beyond the box stays; the box gets
        // the rest of the room.
        double grow = HUGE_VAL;
        for (int k = 0; k < 2; k++) {
            const double beyond = ink.span(k) - box.span(k);
            if (box.span(k) > 0) grow = std::min(grow, (room[k] - beyond) / box.span(k));
        }
        if (!std::isfinite(grow)) break;
        grow = std::clamp(grow, 0.25, 4.0);
        // Where the ink's middle goes as the box grows about the page's
        // middle (the window's centre), and the shift of the window that
        // brings it to the page's middle: found by moving the window a
        // little each way and seeing where a point goes.
        double base[2], moved[2][2];
        if (!core.project_point(centre_world[0], centre_world[1], centre_world[2], base)) break;
        const double step = view.window_scale / fit_scale * 1e-3;
        bool ok = true;
        for (int k = 0; k < 2 && ok; k++) {
            fit_centre[k] += step;
            view_from_window();
            ok = core.project_point(centre_world[0], centre_world[1], centre_world[2], moved[k]);
            fit_centre[k] -= step;
        }
        if (!ok) break;
        const double middle[2] = {page[0] / 2, page[1] / 2};
        // The ink's middle after growing, and how far it is to go.
        double off[2];
        for (int k = 0; k < 2; k++) off[k] = middle[k] + grow * ((ink.lo[k] + ink.hi[k]) / 2 - middle[k]) - middle[k];
        // (With the box `grow` times larger, a step of the window moves the
        // picture `grow` times as far: solve the 2 by 2 system for the
        // window's shift that moves the ink by -off.)
        const double a = (moved[0][0] - base[0]) / step * grow, b = (moved[1][0] - base[0]) / step * grow;
        const double c = (moved[0][1] - base[1]) / step * grow, d = (moved[1][1] - base[1]) / step * grow;
        const double det = a * d - b * c;
        if (!(std::fabs(det) > 0)) break;
        const double sx = (-off[0] * d + off[1] * b) / det, sy = (-off[1] * a + off[0] * c) / det;
        fit_scale *= grow;
        fit_centre[0] += sx, fit_centre[1] += sy;
        if (std::fabs(grow - 1) < 1e-3 && std::fabs(off[0]) < 0.5 && std::fabs(off[1]) < 0.5) break;
    }
    // A scale asked for (-s NUM, the keys' zoom) scales the filled picture.
    if (std::isfinite(view.scale_factor) && view.scale_factor > 0) fit_scale *= view.scale_factor;
}

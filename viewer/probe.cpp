// A probe device takes the place of the real one, with its extents and the
// same optional entries (so that the core draws dashes and widths the same
// way), and folds everything that reaches it into a fingerprint.  The
// closing report uses it, where the points alone cannot tell, to find
// numbers that draw the same picture again.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core.h"
#include "device.h"
#include "plot.h"
#include "probe.h"

namespace {

struct probe_state {
    const device* like;  // whose extents init takes
    uint64_t hash = 1469598103934665603ULL;
    long calls = 0;
    void fold(int64_t v) {
        for (int i = 0; i < 8; i++) {
            hash ^= static_cast<uint64_t>(v >> (8 * i)) & 0xff;
            hash *= 1099511628211ULL;
        }
        calls++;
    }
};

probe_state& probe(device& d) { return *static_cast<probe_state*>(d.state); }

int probe_init(device& d) {
    const device& like = *probe(d).like;
    d.x_pixels = like.x_pixels;
    d.y_pixels = like.y_pixels;
    d.ndc_width = like.ndc_width;
    d.ndc_height = like.ndc_height;
    return 0;
}
void probe_line(device& d, int x0, int y0, int x1, int y1) {
    probe_state& p = probe(d);
    p.fold(1), p.fold(x0), p.fold(y0), p.fold(x1), p.fold(y1);
}
void probe_move(device& d, int x, int y) {
    probe_state& p = probe(d);
    p.fold(2), p.fold(x), p.fold(y);
}
void probe_text(device& d, const char* s) {
    probe_state& p = probe(d);
    p.fold(3);
    for (; *s; s++) p.fold(static_cast<unsigned char>(*s));
}
void probe_color(device& d, int pen) { probe(d).fold(pen + 100); }
void probe_style(device& d, int style) { probe(d).fold(style + 200); }
void probe_width(device& d, int width) { probe(d).fold(width + 300); }
void probe_nothing(device&) {}

}  // namespace

void draw_view_on(const plot& p, const view_state& from, device& d, const double numbers[4], bool quiet);

uint64_t picture_fingerprint(const plot& p, const view_state& from, const device& like, const double numbers[4]) {
    const device_class& real = *like.cls;
    device_class c = real;
    c.create = nullptr;
    c.destroy = nullptr;
    c.config_table = nullptr;
    c.init = probe_init;
    c.set_color = probe_color;
    c.move = probe_move;
    c.end_page = probe_nothing;
    c.close = probe_nothing;
    c.line = probe_line;
    c.text = probe_text;
    c.set_linestyle = real.set_linestyle ? probe_style : nullptr;
    c.set_linewidth = real.set_linewidth ? probe_width : nullptr;
    c.flush = nullptr;
    c.next_key = nullptr;
    c.key_waiting = nullptr;
    c.fill = nullptr;  // (faces move no line)
    // The picture as it is drawn on the page, from this view alone.
    c.world_line = nullptr;
    c.world_point = nullptr;
    c.world_face = nullptr;
    c.world_part = nullptr;
    c.hardcopy = 1;
    const device_kind kind = {like.kind->program, like.kind->extension, like.kind->config_file, &c};
    probe_state state;
    state.like = &like;
    device d(kind);
    d.state = &state;
    d.width_unit = like.width_unit;
    // (Quiet: the core replaces bad viewing parameters without a word; a
    // probe's drawing is no part of what the run says.)
    draw_view_on(p, from, d, numbers, true);
    return state.hash;
}

/*
 * Records each call the core makes into rec.calls as a device_call (the entry's name, up to four
 * integers and a text). One device, built once from rec_kind, serves the whole test program.
 * recording_reset empties the record, chooses which optional entries rec_class has, and sets the
 * device's fields back before each test. recording_world adds or removes the entries for drawing
 * from any view. A screen's keys come from the script in rec.keys, consumed through keys_at.
 */
#include "recording_device.h"

#include <cmath>
#include <cstdio>

#include "core.h"
#include "terminal_keys.h"

// The record tests read after drawing; recording_reset replaces it whole.
recording_device rec;

// Unused integer slots stay 0 and the text stays empty, so tests can compare whole calls.
static void add(const char* what, int a = 0, int b = 0, int c = 0, int d = 0,
                const std::string& text = "") {
    rec.calls.push_back(device_call{what, a, b, c, d, text});
}

static int rec_init(device& d) {
    rec.init_count++;
    add("init");
    // The extents come from rec, not rec_class, so a test may set rec.x_pixels and the others
    // after the reset and before init to stand in for a device of another size.
    d.x_pixels = rec.x_pixels;
    d.y_pixels = rec.y_pixels;
    d.ndc_width = rec.ndc_width;
    d.ndc_height = rec.ndc_height;
    return 0;
}
static void rec_line(device&, int x0, int y0, int x1, int y1) { add("line", x0, y0, x1, y1); }
static void rec_text(device&, const char* s) { add("text", 0, 0, 0, 0, s); }
static void rec_char(device&, int c) { add("char", c); }
static void rec_linestyle(device&, int s) { add("linestyle", s); }
static void rec_linewidth(device&, int w) { add("linewidth", w); }
static void rec_charsize(device&, int w, int h) { add("charsize", w, h); }
// A screen's flush records the bell and the status line's message.
static void rec_flush(device& d) { add("flush", d.bell, 0, 0, 0, d.message ? d.message : ""); }
static void rec_color(device&, int pen) { add("color", pen); }
static void rec_move(device&, int x, int y) { add("move", x, y); }
// A face: its corner count, its first corner, and its colour in thousandths.
static void rec_fill(device&, const int* xy, int n, const double rgb[3]) {
    // Each colour part is rounded to thousandths and packed as red·1000000 + green·1000 + blue:
    // (1, 0.5, 0.25) gives 1000500250. The largest, 1001001000, still fits an int. Only the first
    // corner is kept.
    add("fill", n, xy[0], xy[1], static_cast<int>(rgb[0] * 1000 + 0.5) * 1000000 + static_cast<int>(rgb[1] * 1000 + 0.5) * 1000 +
                                     static_cast<int>(rgb[2] * 1000 + 0.5));
}
// What a device that draws from any view is given, its world coordinates
// as text ("%g" each, spaces between).
static std::string world_text(const double* p, int n) {
    std::string out;
    char b[32];
    for (int i = 0; i < n; i++) {
        snprintf(b, sizeof b, i ? " %g" : "%g", p[i]);
        out += b;
    }
    return out;
}
static void rec_world_line(device&, const double a[3], const double b[3]) {
    // Both ends go in one text of six numbers, a's three first.
    add("world_line", 0, 0, 0, 0, world_text(a, 3) + " " + world_text(b, 3));
}
// A point: its device point rounded; the end: world_end.
static void rec_world_point(device&, const double* p, double x, double y) {
    // The device point is rounded with lround, so 2.5 is recorded as 3. A null point is the end of
    // a run.
    if (p)
        add("world_point", static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), 0, 0, world_text(p, 3));
    else
        add("world_end");
}
static void rec_world_face(device&, const double (*c)[3], int n, const double* rgb) {
    // The second slot is 1 when a colour was given. The corners are read as one run of 3·n doubles
    // starting at c[0].
    add("world_face", n, rgb != nullptr, 0, 0, world_text(c[0], 3 * n));
}
// The second slot is 1 when a view was given.
static void rec_world_part(device&, int part, const world_view* v) { add("world_part", part, v != nullptr); }
static void rec_end_page(device&) { add("end_page"); }
static void rec_close(device&) {
    rec.close_count++;
    add("close");
}
// The script's keys are a terminal's bytes, decoded as the terminal
// decodes them.
static int rec_next_key(device&, mouse_event* mouse) {
    // The cast to unsigned char keeps a byte above 127 from reading as -1, the value that means
    // the script is used up.
    const key_bytes in = {[](void*) { return rec.keys_at < rec.keys.size() ? static_cast<unsigned char>(rec.keys[rec.keys_at++]) : -1; },
                          [](void*) { return rec.keys_at < rec.keys.size(); }, nullptr};
    // A null mouse gets a throwaway event, so the decoder always has somewhere to write.
    mouse_event ignored{};
    return decode_terminal_key(in, mouse ? *mouse : ignored);
}
static bool rec_key_waiting(device&) { return rec.keys_at < rec.keys.size(); }

// Entries not named here are null: flush, the keys and the world entries exist only when
// recording_reset or recording_world sets them.
static device_class rec_class = {
    .name = "Recorder",
    .version = "0.1",
    .hardcopy = 1,
    .x_pixels = 3300, .y_pixels = 2550, .ndc_width = 1.0, .ndc_height = 0.72,
    .width_unit = 3,
    .init = rec_init,
    .set_color = rec_color,
    .move = rec_move,
    .end_page = rec_end_page,
    .close = rec_close,
    .line = rec_line,
    .text = rec_text,
    .character = rec_char,
    .set_linestyle = rec_linestyle,
    .set_linewidth = rec_linewidth,
    .set_charsize = rec_charsize,
    .fill = rec_fill,
};
static const device_kind rec_kind = {"zelkrec", ".rec", "VORAMRE.CFG", &rec_class};

// One device for the whole test program (the viewer keeps a pointer to it):
// recording_reset makes it as new.
static device& rec_device() {
    // Built on the first call and kept for the program's life; recording_reset rewrites its fields
    // instead of making a new one.
    static device d(rec_kind);
    return d;
}

std::vector<device_call> recording_device::lines() const {
    std::vector<device_call> out;
    for (const auto& c : calls)
        if (c.what == "line") out.push_back(c);
    return out;
}

int recording_device::count(const std::string& what) const {
    int n = 0;
    // A match adds 1 and any other call adds 0.
    for (const auto& c : calls) n += c.what == what;
    return n;
}

void recording_reset(bool has_linestyle, bool has_linewidth, int width_unit, bool screen) {
    // Calls, counts, key script and extents all return to their defaults.
    rec = recording_device{};
    // A screen gets flush and the two key entries, and a hard-copy device gets neither.
    rec_class.hardcopy = screen ? 0 : 1;
    rec_class.width_unit = width_unit;
    rec_class.set_linestyle = has_linestyle ? rec_linestyle : nullptr;
    rec_class.set_linewidth = has_linewidth ? rec_linewidth : nullptr;
    rec_class.flush = screen ? rec_flush : nullptr;
    rec_class.next_key = screen ? rec_next_key : nullptr;
    rec_class.key_waiting = screen ? rec_key_waiting : nullptr;
    device& d = rec_device();
    // These are the class's static extents; rec_init later overwrites them with rec's.
    d.x_pixels = rec_class.x_pixels;
    d.y_pixels = rec_class.y_pixels;
    d.ndc_width = rec_class.ndc_width;
    d.ndc_height = rec_class.ndc_height;
    d.width_unit = width_unit;
    // Names and status left by the previous test are cleared so that none carries over.
    d.config_name = nullptr;
    d.output_name = "";
    d.data_files = nullptr;
    d.options = nullptr;
    d.view_status = d.view_report = d.message = "";
    d.bell = d.resized = d.prompt = false;

}

device& recording() { return rec_device(); }

void recording_world(bool on) {
    // All four are set together. recording_reset leaves them alone, so they stay until a test
    // turns them off.
    rec_class.world_line = on ? rec_world_line : nullptr;
    rec_class.world_point = on ? rec_world_point : nullptr;
    rec_class.world_face = on ? rec_world_face : nullptr;
    rec_class.world_part = on ? rec_world_part : nullptr;
}

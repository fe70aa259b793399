#include "recording_device.h"

#include "device.h"

recording_device rec;

const char* const dev_name = "Recorder";
const char* const dev_version = "0.1";
const char* const dev_program = "zelkrec";
const char* dev_config_name = nullptr;
int dev_hardcopy = 1;
int dev_x_pixels = 3300;
int dev_y_pixels = 2550;
double dev_ndc_width = 1.0;
double dev_ndc_height = 0.72;
int dev_width_unit = 3;

static void add(const char* what, int a = 0, int b = 0, int c = 0, int d = 0,
                const std::string& text = "") {
    rec.calls.push_back(device_call{what, a, b, c, d, text});
}

static void rec_line(int x0, int y0, int x1, int y1) { add("line", x0, y0, x1, y1); }
static void rec_reserved() { add("reserved"); }
static void rec_text(const char* s) { add("text", 0, 0, 0, 0, s); }
static void rec_char(int c) { add("char", c); }
static void rec_linestyle(int s) { add("linestyle", s); }
static void rec_linewidth(int w) { add("linewidth", w); }
static void rec_charsize(int w, int h) { add("charsize", w, h); }
static void rec_flush() { add("flush"); }

dev_entry_table dev_table = {rec_line, rec_reserved, rec_text, rec_char};
void (*dev_set_linestyle)(int) = rec_linestyle;
void (*dev_set_linewidth)(int) = rec_linewidth;
void (*dev_set_charsize)(int, int) = rec_charsize;
void (*dev_flush)() = nullptr;  // a hard-copy device unless a test makes it a screen
volatile sig_atomic_t dev_resized = 0;

int dev_init(int surface) {
    rec.init_count++;
    add("init", surface);
    dev_x_pixels = rec.x_pixels;
    dev_y_pixels = rec.y_pixels;
    dev_ndc_width = rec.ndc_width;
    dev_ndc_height = rec.ndc_height;
    return 0;
}
void dev_set_color(int pen) { add("color", pen); }
void dev_move(int x, int y) { add("move", x, y); }
void dev_end_page() { add("end_page"); }
void dev_close() {
    rec.close_count++;
    add("close");
}

std::vector<device_call> recording_device::lines() const {
    std::vector<device_call> out;
    for (const auto& c : calls)
        if (c.what == "line") out.push_back(c);
    return out;
}

int recording_device::count(const std::string& what) const {
    int n = 0;
    for (const auto& c : calls) n += c.what == what;
    return n;
}

void recording_reset(bool has_linestyle, bool has_linewidth, int width_unit, bool screen) {
    rec = recording_device{};
    dev_config_name = nullptr;
    dev_hardcopy = screen ? 0 : 1;
    dev_flush = screen ? rec_flush : nullptr;
    dev_x_pixels = 3300;
    dev_y_pixels = 2550;
    dev_ndc_width = 1.0;
    dev_ndc_height = 0.72;
    dev_width_unit = width_unit;
    dev_set_linestyle = has_linestyle ? rec_linestyle : nullptr;
    dev_set_linewidth = has_linewidth ? rec_linewidth : nullptr;
}

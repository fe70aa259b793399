// The screen program without its terminal: the command line and data as in
// fuzz_data, then frames drawn into the terminal interface's cells and
// rendered, with fuzzed keys for the key commands (the status screen, steps,
// turns, zooms, mouse reports of every form, illegal keys, views written to
// files) until they run out.  Input: arguments (one per line), NUL, the
// data file, NUL, the key bytes, and optionally NUL and the grid's size
// ("COLS ROWS", as a terminal of that size would report it).
//
// Beyond crashes it checks what must hold whatever the input:
// - every frame written to the terminal is valid UTF-8 with no control
//   character but the line ends and the escape sequences of its own (ESC [),
//   whatever the labels, names and messages hold;
// - the observer and the scale stay finite and in their range (between half
//   the data box's diagonal and a thousand diagonals from its centre, or no
//   further out than the view given on the command line);
// - after the run, however many views were written, a signal that ends the
//   run (SIGTERM, SIGINT, SIGHUP) still reaches the screen's handler (here a
//   stand-in that notes it), and every process that wrote a view has been
//   waited for.
#include <signal.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core.h"
#include "device.h"
#include "fuzz_support.h"
#include "terminal.h"
#include "terminal_testing.h"
#include "viewer.h"

extern const device_kind device_list[];

static std::string key_bytes;
static size_t key_at;
static int key_byte(device&) { return key_at < key_bytes.size() ? static_cast<unsigned char>(key_bytes[key_at++]) : -1; }
static bool key_waiting(device&) { return key_at < key_bytes.size(); }

// The terminal device with a grid of cells instead of a terminal (the
// fuzzed keys for its own are given to each device made of it).
static const device_class screen_class = terminal_grid_class();
static const device_kind screen_kind = {"zelk", nullptr, "VORAMTE.CFG", &screen_class};

[[noreturn]] static void broken(const char* what) {
    fprintf(stderr, "fuzz_screen: %s\n", what);
    abort();
}

// What the terminal is sent: valid UTF-8, and no control character but CR,
// LF and the ESC of a CSI sequence.
static void check_frame(const std::string& out) {
    for (size_t i = 0; i < out.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b) {
            if (i + 1 >= out.size() || out[i + 1] != '[') broken("an escape sequence not our own reached the terminal");
            continue;
        }
        if ((c < 0x20 && c != '\r' && c != '\n') || c == 0x7f) broken("a control character reached the terminal");
        if (c < 0x80) continue;
        const int extra = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 && c < 0xf0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : -1;
        if (extra < 0 || i + extra >= out.size()) broken("no UTF-8 reached the terminal");
        uint32_t cp = c & (0x3f >> extra);
        for (int k = 1; k <= extra; k++) {
            const unsigned char n = static_cast<unsigned char>(out[i + k]);
            if ((n & 0xc0) != 0x80) broken("broken UTF-8 reached the terminal");
            cp = (cp << 6) | (n & 0x3f);
        }
        if (cp >= 0x80 && cp < 0xa0) broken("a C1 control character reached the terminal");
        i += extra;
    }
}

// The view as the keys may leave it, against the view of the first frame.
static void check_view(const view_state& v, double first_distance, double first_scale) {
    for (double x : {v.ox, v.oy, v.oz, v.scale_factor, v.height_step, v.zoom_factor, v.angle_step})
        if (!std::isfinite(x)) broken("the view is not finite");
    const double d = std::hypot(std::hypot(v.ox, v.oy), v.oz), diagonal = v.box_diagonal;
    const double lo = std::fmin(NEAREST * diagonal, first_distance), hi = std::fmax(FARTHEST * diagonal, first_distance);
    if (!(d >= lo * (1 - 1e-9) && d <= hi * (1 + 1e-9))) broken("the observer left its range");
    const double s = v.scale_factor;
    if (!(s >= std::fmin(SMALLEST_SCALE, first_scale) && s <= std::fmax(LARGEST_SCALE, first_scale)))
        broken("the scale left its range");
}

// Whether a child of this process runs this program (a writer of a view).
static bool writers_left() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream children(task.path() / "children");
        for (long pid; children >> pid;)
            if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == self) return true;
    }
    return false;
}

// A stand-in for the screen's handler of the signals that end the run.
static volatile sig_atomic_t handled = 0;
static void screen_handler(int sig) { handled = sig; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter_fuzz_dir();
    auto part = sections(data, size, 4);
    for (char& c : part[0]) c = c == '/' ? '_' : c;  // names stay in the fuzzer's directory
    write_text("d.dat", part[1]);
    key_bytes = part[2];
    for (char& c : key_bytes) c = c == '/' ? '_' : c;  // (views are written there too)
    key_at = 0;
    arguments args(part[0], {"d.dat"});
    // (Up to 300 by 120 cells: the largest grid, 2000 by 1000, takes a
    // second a frame here, and its bound is the terminal's tests' own.)
    int cols = 40, rows = 11;
    if (sscanf(part[3].c_str(), "%d %d", &cols, &rows) != 2) cols = 40, rows = 11;
    cols = cols < 1 ? 1 : cols > 300 ? 300 : cols;
    rows = rows < 1 ? 1 : rows > 120 ? 120 : rows;

    const int ending[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction before[3];
    for (int i = 0; i < 3; i++) {
        struct sigaction sa {};
        sa.sa_handler = screen_handler;
        sigemptyset(&sa.sa_mask);
        sigaction(ending[i], &sa, &before[i]);
    }

    device screen(screen_kind);
    screen.peers = device_list;
    terminal_use_bytes(screen, key_byte, key_waiting);
    run_to_end([&] {
        const plot p = make_plot(args.argc(), args.argv.data(), screen);
        drawing dw(p, screen);
        session s;
        s.exports = device_list;
        dw.start();
        remember_first_view(dw.view);
        terminal_set_grid(screen, cols, rows);  // as a terminal of that size gives it,
        screen.resized = true;                  // and says so: the next frame fits the view
        const double first_distance = std::hypot(std::hypot(dw.view.ox, dw.view.oy), dw.view.oz);
        const double first_scale = dw.view.scale_factor;
        // (A view the program refuses to start from is not checked.)
        const bool sound = std::isfinite(first_distance) && first_distance > 0 && first_scale > 0 &&
                           std::isfinite(first_scale);
        for (int frame = 0; frame < 64; frame++) {
            dw.draw_frame();
            check_frame(terminal_render(screen, frame == 0));
            const bool more = key_command(dw, s);
            if (sound) check_view(dw.view, first_distance, first_scale);
            if (!more) break;
        }
        dw.finish();
        fputs(dw.report().c_str(), stdout);  // (standard output is /dev/null here)
    });

    // Every writer was waited for: no child of ours is a fork of ours (the
    // sanitizers' symbolizer may be a child, a program of its own).
    if (writers_left()) broken("a process that wrote a view was left");
    // The signals that end the run still reach the screen.
    for (int i = 0; i < 3; i++) {
        handled = 0;
        raise(ending[i]);
        if (handled != ending[i]) broken("a signal after the run did not reach the screen's handler");
        sigaction(ending[i], &before[i], nullptr);
    }
    return 0;
}

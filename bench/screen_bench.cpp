// The screen program's frames, measured in one run: a terminal of 200 by
// 60 cells, 3000 points; the time from a key press (Right, a 15-degree
// turn) to the frame's bytes ready to write, and the bytes of such a frame
// against those of a full repaint.  Goal: at most 5 ms a frame, and a turn
// writing at most a third of a full repaint's bytes.
// With a million points (a table) the goal is 50 ms.
//   screen_bench DATA-FILE [frames [OPTION...]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core.h"
#include "device.h"
#include "terminal.h"
#include "terminal_testing.h"
#include "viewer.h"

static const char* script = "";
static int script_byte(device&) { return *script ? static_cast<unsigned char>(*script++) : -1; }
static bool script_waiting(device&) { return *script != 0; }
static const device_class grid_class = terminal_grid_class();
static const device_kind grid_kind = {"zelk", nullptr, "VORAMTE.CFG", &grid_class};

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: screen_bench DATA-FILE [frames [OPTION...]]\n");
        return 2;
    }
    const int frames = argc > 2 ? atoi(argv[2]) : 200;
    char prog[] = "zelk";
    std::vector<char*> args = {prog, argv[1]};
    for (int i = 3; i < argc; i++) args.push_back(argv[i]);
    args.push_back(nullptr);
    device screen(grid_kind);
    terminal_use_bytes(screen, script_byte, script_waiting);
    const plot p = make_plot(static_cast<int>(args.size()) - 1, args.data(), screen);
    drawing dw(p, screen);
    session s;
    dw.start();  // the grid of 40 by 11 cells, then one of 200 by 60
    terminal_set_grid(screen, 200, 60);
    terminal_set_modes(screen, true, true);
    screen.resized = true;

    dw.draw_frame();
    const size_t full = terminal_render(screen, true).size();
    size_t turn_bytes = 0;
    double longest = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++) {
        const auto t0 = std::chrono::steady_clock::now();
        script = "\033[C";  // Right
        key_command(dw, s);
        dw.draw_frame();
        const std::string bytes = terminal_render(screen, false);
        turn_bytes += bytes.size();
        if (getenv("SCREEN_BENCH_DUMP") && i == 3) fwrite(bytes.data(), 1, bytes.size(), stderr);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ms > longest) longest = ms;
    }
    const double mean =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    // (A density's points need not be held: they are counted where they lie.)
    printf("zelk screen 200x60, %lld points, %d turns of 15 degrees\n", static_cast<long long>(p.data.points), frames);
    printf("  key to frame:      %.3f ms mean, %.3f ms longest   (goal: at most %s)\n", mean, longest,
           p.data.points > 100000 ? "50 ms" : "5 ms");
    printf("  bytes of a turn:   %zu mean; a full repaint %zu: %.3f of it   (goal: at most 0.333)\n",
           turn_bytes / frames, full, static_cast<double>(turn_bytes) / frames / full);
    return 0;
}

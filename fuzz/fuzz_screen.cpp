// The screen program without its terminal: the command line and data as in
// fuzz_data, then frames drawn into the terminal interface's cells and
// rendered, with fuzzed keys for the key commands (the status screen, steps,
// turns, zooms, illegal keys) until they run out.  Input: arguments (one per
// line), NUL, the data file, NUL, the key bytes.
#include <cstdint>
#include <string>

#include "core.h"
#include "core_state.h"
#include "device.h"
#include "fuzz_support.h"
#include "terminal.h"
#include "terminal_testing.h"
#include "viewer.h"
#include "viewer_testing.h"

static std::string key_bytes;
static size_t key_at;
static int key_byte(device&) { return key_at < key_bytes.size() ? static_cast<unsigned char>(key_bytes[key_at++]) : -1; }
static bool key_waiting(device&) { return key_at < key_bytes.size(); }

// The terminal device with a grid of cells instead of a terminal, and the
// fuzzed keys for its own.
static const device_class screen_class = terminal_grid_class(key_byte, key_waiting);
static const device_kind screen_kind = {"zelk", nullptr, "VORAMTE.CFG", &screen_class};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter_fuzz_dir();
    auto part = sections(data, size, 3);
    for (char& c : part[0]) c = c == '/' ? '_' : c;  // names stay in the fuzzer's directory
    write_text("d.dat", part[1]);
    key_bytes = part[2];
    key_at = 0;
    arguments args(part[0], {"d.dat"});

    device screen(screen_kind);
    viewer_reset();
    core_reset();
    viewer_use_device(screen);
    run_to_end([&] {
        read_data(args.argc(), args.argv.data());
        start_core();
        for (int frame = 0; frame < 64; frame++) {
            new_frame();
            draw_picture();
            terminal_render(screen, frame == 0);
            key_command();
        }
    });
    viewer.dev = nullptr;  // (the device dies here: the next reset must not reach it)
    return 0;
}

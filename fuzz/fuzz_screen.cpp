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
#include "viewer.h"

static std::string key_bytes;
static size_t key_at;
static int key_byte() { return key_at < key_bytes.size() ? static_cast<unsigned char>(key_bytes[key_at++]) : -1; }
static bool key_waiting() { return key_at < key_bytes.size(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter_fuzz_dir();
    auto part = sections(data, size, 3);
    for (char& c : part[0]) c = c == '/' ? '_' : c;  // names stay in the fuzzer's directory
    write_text("d.dat", part[1]);
    key_bytes = part[2];
    key_at = 0;
    arguments args(part[0], {"d.dat"});

    viewer_reset();
    core_reset();
    dev_test_reset();
    dev_test_attach(nullptr);  // a grid of cells, no terminal
    core.device_open = 1;      // dev_init would ask for a terminal
    keys = {key_byte, key_waiting, key_waiting};
    run_to_end([&] {
        read_data(args.argc(), args.argv.data());
        start_core();
        for (int frame = 0; frame < 64; frame++) {
            new_frame();
            draw_picture();
            terminal_render(frame == 0);
            key_command();
        }
    });
    return 0;
}

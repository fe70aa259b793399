// The command line and the data file reader, then the scene drawn through
// the core into the recording device.  Input: arguments (one per line), NUL,
// the data file.
#include <cstdint>
#include <string>
#include <vector>

#include "core.h"
#include "core_state.h"
#include "device.h"
#include "fuzz_support.h"
#include "recording_device.h"
#include "viewer.h"
#include "viewer_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter_fuzz_dir();
    auto part = sections(data, size, 2);
    write_text("d.dat", part[1]);
    arguments args(part[0], {"d.dat"});

    viewer_reset();
    core_reset();
    recording_reset();
    viewer_use_device(recording());
    run_to_end([&] {
        read_data(args.argc(), args.argv.data());
        start_core();
        draw_picture();
    });
    return 0;
}

// The command line and the data file reader, then the scene drawn through
// the core into the recording device.  Input: arguments (one per line), NUL,
// the data file.
#include <cstdint>
#include <string>
#include <vector>

#include "core.h"
#include "device.h"
#include "fuzz_support.h"
#include "recording_device.h"
#include "viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter_fuzz_dir();
    auto part = sections(data, size, 2);
    write_text("d.dat", part[1]);
    arguments args(part[0], {"d.dat"});

    recording_reset();
    run_to_end([&] {
        const plot p = make_plot(args.argc(), args.argv.data(), recording());
        drawing dw(p, recording());
        dw.start();
        dw.draw_frame();
        dw.finish();
    });
    return 0;
}

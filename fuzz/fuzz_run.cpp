// A whole run of one program (the interface is chosen by what this target
// links): arguments, data file, configuration file, console answers, and
// the PLOT_SETUP and PLOTTER variables, each a NUL-separated section.  The
// output goes to a file in the fuzzer's private directory; inputs that could
// name a path elsewhere are passed over.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common.h"
#include "core_state.h"
#include "device.h"
#include "fuzz_support.h"
#include "viewer.h"
#include INTERFACE_HEADER

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter_fuzz_dir();
    auto part = sections(data, size, 6);
    for (int k : {2, 3, 4, 5})
        if (part[k].find('/') != std::string::npos) return 0;
    for (const auto& w : words(part[0], 16))
        if (!w.empty() && w[0] == '&' && w.find('/') != std::string::npos) return 0;
    write_text("d.dat", part[1]);
    write_text("c.cfg", part[2]);
    write_text("answers", part[3]);
    if (!freopen("answers", "r", stdin)) abort();
    if (part[4].empty())
        unsetenv("PLOT_SETUP");
    else
        setenv("PLOT_SETUP", part[4].c_str(), 1);
    if (part[5].empty())
        unsetenv("PLOTTER");
    else
        setenv("PLOTTER", part[5].c_str(), 1);
    unsetenv("PLOT_PORT");

    arguments args(part[0], {"&c.cfg", "d.dat"});

    viewer_reset();
    core_reset();
    INTERFACE_RESET();
    console_reset();
    output_reset();
    run_to_end([&] { viewer_main(args.argc(), args.argv.data()); });
    output_reset();
    return 0;
}

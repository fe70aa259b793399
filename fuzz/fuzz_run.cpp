// A whole run of one program (the interface is the one this target links): arguments, data file, configuration file, console answers, and
// the PLOT_SETUP, PLOTTER and PLOT_PORT variables, each a NUL-separated
// section.  Everything happens in the fuzzer's private directory: every name
// the input can make (data and configuration files, output names from the
// configuration, the answers or PLOT_PORT) is confined to it, as a chroot
// would: it may name the subdirectories d and d/e, but never leaves.
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "core_state.h"
#include "device.h"
#include "fuzz_support.h"
#include "this_kind.h"
#include "viewer.h"
#include "viewer_testing.h"

// An absolute name becomes relative, and ".." goes nowhere.
static std::string confine(std::string s) {
    for (size_t i = 0; i + 1 < s.size(); i++)
        if (s[i] == '.' && s[i + 1] == '.') s[i + 1] = '_';
    for (size_t i = 0; i < s.size(); i++) {
        const unsigned char before = i ? s[i - 1] : ' ';
        if (s[i] == '/' && (!isgraph(before) || strchr("&\"'=", before))) s[i] = '_';
    }
    return s;
}

static void set_or_unset(const char* name, const std::string& value) {
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter_fuzz_dir();
    mkdir("d", 0700);
    mkdir("d/e", 0700);
    auto part = sections(data, size, 7);
    for (int k : {0, 2, 3, 6}) part[k] = confine(part[k]);
    write_text("d/e/data.dat", part[1]);
    write_text("c.cfg", part[2]);
    write_text("answers", part[3]);
    if (!freopen("answers", "r", stdin)) abort();
    set_or_unset("PLOT_SETUP", part[4]);
    set_or_unset("PLOTTER", part[5]);
    set_or_unset("PLOT_PORT", part[6]);

    arguments args(part[0], {"&c.cfg", "d/e/data.dat"});

    viewer_reset();
    core_reset();
    console_reset();
    output_reset();
    run_to_end([&] { viewer_main(args.argc(), args.argv.data(), this_kind, nullptr); });
    output_reset();
    return 0;
}

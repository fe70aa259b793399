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
#include "device.h"
#include "fuzz_support.h"
#include "plot_testing.h"
#include "this_kind.h"
#include "viewer.h"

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

    console_reset();
    output_reset();
    // The program's run as viewer_main runs it on a hard copy, up to its
    // edge (which would close standard output): the error that ends it is
    // caught here instead, and the device goes with the run.
    run_to_end([&] {
        device d(this_kind);
        request r = parse_request(args.argc(), args.argv.data(), d);
        check_request(r, d);
        // (--output -: the plot goes to a copy of standard output, which is
        // /dev/null here, and standard output stays where it is.)
        if (r.options.output && strcmp(r.options.output, "-") == 0) r.options.plot_fd = 1;
        const std::unique_ptr<plot> p = plot_of(std::move(r), d);
        drawing dw(*p, d);
        dw.start();
        dw.draw_frame();
        dw.finish();
        if (!p->req.options.quiet) fputs(dw.report().c_str(), stdout);
    });
    output_reset();
    return 0;
}

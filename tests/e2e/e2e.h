// Shared by the end-to-end tests: the built programs, a scratch directory
// per test, and readers for what the programs write.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch.h"
#include "zelk_devices.h"

// The built program of that name, from the device list.
inline std::string path_of(const std::string& program) {
    for (const auto& d : zelk_devices)
        if (program == d.program) return d.path;
    return "";
}

// The programs the device-specific tests name, and the shipped examples.
inline const std::string zelkps = path_of("zelkps");
inline const std::string zelkhp = path_of("zelkhp");
inline const std::string zelkhi = path_of("zelkhi");
inline const std::string zelkli = path_of("zelkli");
inline const std::string examples = EXAMPLES_DIR;
inline const std::string source_dir = SOURCE_DIR;

// The devices that write a file (a screen's extension is "-"): the tables
// shared by every device are instantiated over these.
inline std::vector<device_entry> file_devices() {
    std::vector<device_entry> out;
    for (const auto& d : zelk_devices)
        if (std::string(d.extension) != "-") out.push_back(d);
    return out;
}
// The same programs run as the printer programs run by default, with
// their questions and the classic reader: each through a script that puts
// --ask --classic before the arguments (nothing more for the printer
// programs).  zelksvg, zelkpdf and zelkpng keep the dialogue and the
// classic reader behind those options, and the tests of both run them so.
std::vector<device_entry> classic_file_devices();
// A copy of the program that another user (nobody, for a test run as
// root) can run from `dir`, when the build directory is out of its reach (a
// clone under a private folder): the program itself, and the script of
// classic_file_devices beside it where that is what `d` runs.
std::string runnable_copy(const device_entry& d, const std::string& dir);
inline void PrintTo(const device_entry& d, std::ostream* os) { *os << d.program; }
inline std::string device_name(const ::testing::TestParamInfo<device_entry>& info) {
    return info.param.program;
}

// Every question answered with its default (more than any device asks).
inline const std::string default_answers(20, '\n');

// What the tests learn of a device by running it, so that the shared tables
// need nothing but its line in the device list: how many times it reads the
// console when every question takes its default, and how every complete
// output file of it ends (the end two different plots share).
struct device_facts {
    int console_reads = 0;
    std::string ending;
};
const device_facts& facts_of(const device_entry& d);

// Runs the program on `args` in `dir`, answering each console read with an
// empty line until it has had `answers` of them, and sends `sig` when it
// waits for the next one.  Returns the run's result.
run_result signal_at_question(const device_entry& d, const std::vector<std::string>& args,
                              const std::string& dir, int answers, int sig);

// No set-up variables from the calling environment.
inline std::map<std::string, std::string> clean_env(std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env = {
        {"PLOT_PORT", "<unset>"}, {"PLOT_SETUP", "<unset>"}, {"PLOTTER", "<unset>"}};
    for (auto& [k, v] : extra) env[k] = v;
    return env;
}

struct segment {
    long x0, y0, x1, y1;
};

// The drawing of a PostScript file: every "l" command as a segment from the
// current point, the texts shown, and the dash and width commands.
struct ps_drawing {
    std::vector<segment> segments;
    std::vector<std::string> texts;
    int dash_commands = 0;
    int width_commands = 0;
};
ps_drawing parse_ps(const std::string& file);

// The drawing commands of the other formats, as segments in the units the
// file counts (plotter units with offsets for HP-GL, steps for DMP, device
// units for LIPS).
std::vector<segment> hpgl_segments(const std::string& file);
std::vector<segment> dmp_segments(const std::string& file, int* texts = nullptr);
std::vector<segment> lips_segments(const std::string& file);
std::vector<segment> svg_segments(const std::string& file);  // the device units of its viewBox
// The segments of a program's output file (told by its extension) in the
// device units of the core, whatever the file counts; none for a format
// these tests cannot read.
std::vector<segment> device_segments(const std::string& ext, const std::string& file);

// Renders a PostScript file with Ghostscript into a grey map at `dpi`;
// returns false (with the tool's messages in `log`) when it fails.
struct grey_image {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    int ink() const;  // pixels darker than mid-grey
};
bool render_ps(const std::string& file, int dpi, grey_image& image, std::string& log);

// Skips the test loudly when a tool is missing.
#define REQUIRE_TOOL(path, name)                                                        \
    do {                                                                                \
        if ((path).empty()) {                                                           \
            GTEST_SKIP() << "*** " name " is not installed: this test was SKIPPED; "   \
                            "run `make test` as root to install it ***";               \
        }                                                                               \
    } while (0)

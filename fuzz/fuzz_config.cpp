// The configuration file reader against the table of the device of this
// target's program, then against a table with every type code, with and without
// switches and values, including records it must skip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config.h"
#include "device.h"
#include "fuzz_support.h"
#include "this_kind.h"

namespace {
int16_t flags[6];
double doubles[2];
int16_t ints[3];
char chars[2];
char* strings[2];
double spare;

const config_param table[] = {
    {'o', CFG_DOUBLE, &flags[0], doubles, 2}, {'r', CFG_DOUBLE, &flags[0], doubles, 0},
    {'p', CFG_INT, &flags[1], &ints[0], 0},   {'n', CFG_INT, nullptr, &ints[1], 2},
    {'c', CFG_CHAR, &flags[2], chars, 2},     {'f', CFG_STRING, &flags[3], strings, 1},
    {'g', CFG_STRING, nullptr, strings + 1, 1}, {'x', 7, &flags[4], &spare, 3},
    {'z', CFG_DOUBLE, &flags[5], nullptr, 1}, {0, 0, nullptr, nullptr, 0},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter_fuzz_dir();
    write_text("f.cfg", std::string(reinterpret_cast<const char*>(data), size));
    char buffer[80];
    {
        device d(this_kind);  // the device's own table, pointing into its state
        run_to_end([&] { read_config("f.cfg", d.cls->config_table(d), buffer, sizeof buffer); });
    }
    run_to_end([&] { read_config("f.cfg", table, buffer, sizeof buffer); });
    for (char*& s : strings) {
        free(s);
        s = nullptr;
    }
    return 0;
}

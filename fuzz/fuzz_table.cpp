// The table reader, then the table drawn through the core into the
// recording device.  Input: the reading's settings (a line of --columns, a
// line of flags: a for automatic abscissas, m for --max-points 3, g for
// --grid, h for --hidden, r for --mesh rows), NUL, the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core.h"
#include "core_state.h"
#include "device.h"
#include "fuzz_support.h"
#include "recording_device.h"
#include "table.h"
#include "viewer.h"
#include "viewer_testing.h"

namespace {

class count_points : public table_sink {
public:
    long points = 0;
    unsigned sum = 0;
    void point(const table_point& p) override {
        points++;
        // Every byte of the label is read, so that AddressSanitizer checks
        // the label lies where the reader says.
        for (size_t i = 0; p.label && i < p.label_length; i++) sum += static_cast<unsigned char>(p.label[i]);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enter_fuzz_dir();
    auto part = sections(data, size, 2);
    const std::vector<std::string> settings = words(part[0], 2);
    const std::string columns = settings.size() > 0 ? settings[0] : "";
    const std::string flags = settings.size() > 1 ? settings[1] : "";
    const bool abscissas = flags.find('a') != std::string::npos, limit = flags.find('m') != std::string::npos;

    // The reader alone, as a second reading makes it (quiet).
    table_options o;
    o.columns = columns;
    o.auto_abscissa = abscissas;
    o.max_points = limit ? 3 : 0;
    FILE* f = fmemopen(const_cast<char*>(part[1].data()), part[1].size(), "r");
    if (f) {
        count_points sink;
        table_summary summary;
        run_to_end([&] { read_table(f, "t.dat", o, sink, summary, true); });
        fclose(f);
    }

    // The whole way: options, the first reading, the drawing.
    write_text("t.dat", part[1]);
    std::string args_text = "--table\n";
    if (!columns.empty()) args_text += "--columns\n" + columns + "\n";
    if (abscissas) args_text += "-a\n";
    if (limit) args_text += "--max-points\n3\n";
    if (flags.find('g') != std::string::npos) args_text += "--grid\n";
    if (flags.find('h') != std::string::npos) args_text += "--hidden\n";
    if (flags.find('r') != std::string::npos) args_text += "--mesh\nrows\n";
    arguments args(args_text, {"t.dat"});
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

// Formulas for surfaces: the evaluator alone over a small grid, then the
// whole way (options, the grid, hidden lines, the drawing) into the
// recording device.  Input: a flag byte (p: parametric, h: --hidden, c:
// --color-by z), then the formula.
#include <cmath>
#include <cstdint>
#include <string>

#include "core.h"
#include "device.h"
#include "function.h"
#include "fuzz_support.h"
#include "recording_device.h"
#include "viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    enter_fuzz_dir();
    const char flag = static_cast<char>(data[0]);
    std::string formula(reinterpret_cast<const char*>(data + 1), size - 1);
    formula = formula.substr(0, formula.find('\0'));  // (an argument holds no NUL)

    function_surface s;
    s.formula = formula;
    s.parametric = flag == 'p';
    s.samples[0] = 5, s.samples[1] = 4;
    std::string error;
    double sum = 0;
    evaluate_surface(
        s, [&](double x, double y, double z, bool) { sum += std::isfinite(x + y + z) ? x + y + z : 0; }, error);

    std::string args_text = std::string(s.parametric ? "--parametric\n" : "--function\n") + formula + "\n--samples\n6,5\n";
    if (flag == 'h' || flag == 'p') args_text += "--hidden\n";
    if (flag == 'c') args_text += "--color-by\nz\n";
    if (formula.find('\n') != std::string::npos) return 0;  // (one argument per line)
    arguments args(args_text, {});
    recording_reset();
    run_to_end([&] {
        const plot p = make_plot(args.argc(), args.argv.data(), recording());
        drawing dw(p, recording());
        dw.start();
        dw.draw_frame();
        dw.finish();
    });
    static volatile double kept;
    kept = sum;  // (so that the evaluations stay)
    (void)kept;
    return 0;
}

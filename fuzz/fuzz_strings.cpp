// Escape expansion in set-up strings, and the data reader's number scanner
// against sscanf itself.  The first byte chooses.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common.h"
#include "device.h"
#include "viewer.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    text = text.c_str();  // up to the first NUL, as a C string would be
    if (data[0] & 1) {
        std::string s = text;
        expand_escapes(s.data());
        if (strlen(s.c_str()) > text.size()) __builtin_trap();
        return 0;
    }
    double a1 = 1, b1 = 2, c1 = 3, a2 = 1, b2 = 2, c2 = 3;
    const bool three = data[0] & 2;
    scan_numbers(text.c_str(), &a1, &b1, three ? &c1 : nullptr);
    if (three)
        sscanf(text.c_str(), "%lf %lf %lf", &a2, &b2, &c2);
    else
        sscanf(text.c_str(), "%lf %lf", &a2, &b2);
    auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    if (!same(a1, a2) || !same(b1, b2) || !same(c1, c2)) __builtin_trap();
    return 0;
}

// Reading numbers fast and exactly: the decimals data files are made of,
// converted as strtod converts them.
#pragma once

#include <bit>
#include <cstdint>

// digits / power (one correctly rounded division), negated when `negative`:
// by its sign bit, with no branch, for signs that change from number to
// number beat any prediction.
inline double signed_quotient(bool negative, uint64_t digits, double power) {
    const double v = static_cast<double>(digits) / power;
    return std::bit_cast<double>(std::bit_cast<uint64_t>(v) | uint64_t(negative) << 63);
}

// A plain decimal number in [p, end) (an optional minus, digits, at most one
// point, no exponent) of at most 19 digits whose value as an integer fits in
// 53 bits, with at most 22 after the point: converted as that exact integer
// divided by the exact power of ten, one correctly rounded operation, so the
// double strtod would give (Clinger's fast path).  False, with nothing
// stored, for anything else; `stop` is where the number ends.
inline bool plain_decimal(const char* p, const char* end, const char*& stop, double& value) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = p < end && *p == '-';
    if (negative) p++;
    const char* q = p;
    uint64_t digits = 0;  // wraps past 19 digits, which are refused below
    unsigned d;
    while (q < end && (d = static_cast<unsigned char>(*q) - '0') < 10) {
        digits = digits * 10 + d;
        q++;
    }
    const long whole = q - p;
    long scale = 0;
    if (q < end && *q == '.') {
        const char* const fraction = ++q;
        while (q < end && (d = static_cast<unsigned char>(*q) - '0') < 10) {
            digits = digits * 10 + d;
            q++;
        }
        scale = q - fraction;
    }
    if (whole + scale == 0 || whole + scale > 19 || scale > 22 || digits > (uint64_t(1) << 53) ||
        (q < end && (*q == 'e' || *q == 'E' || *q == '.')))
        return false;
    value = signed_quotient(negative, digits, powers[scale]);
    stop = q;
    return true;
}

// The same where the number is followed by a byte that is not part of any
// number (a line end, a blank, a NUL): the digits are read without a bound
// at each one.  False for anything but a plain decimal.
inline bool plain_decimal_terminated(const char* p, const char*& stop, double& value) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = *p == '-';
    p += negative;
    const char* q = p;
    uint64_t digits = 0;  // wraps past 19 digits, which are refused below
    unsigned d;
    while ((d = static_cast<unsigned char>(*q) - '0') < 10) {
        digits = digits * 10 + d;
        q++;
    }
    const long whole = q - p;
    long scale = 0;
    if (*q == '.') {
        const char* const fraction = ++q;
        while ((d = static_cast<unsigned char>(*q) - '0') < 10) {
            digits = digits * 10 + d;
            q++;
        }
        scale = q - fraction;
    }
    if (whole + scale == 0 || whole + scale > 19 || scale > 22 || digits > (uint64_t(1) << 53) || *q == 'e' ||
        *q == 'E' || *q == '.')
        return false;
    value = signed_quotient(negative, digits, powers[scale]);
    stop = q;
    return true;
}

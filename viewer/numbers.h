// Reading numbers fast and exactly: the decimals data files are made of,
// converted as strtod converts them.
#pragma once

#include <cstdint>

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
    const double v = static_cast<double>(digits) / powers[scale];
    value = negative ? -v : v;
    stop = q;
    return true;
}

// The same, faster, where at least 8 bytes may be read from any place
// before `end` (the caller's buffers hold that much after every line): the
// digits are taken eight at a time.
inline bool plain_decimal_padded(const char* p, const char* end, const char*& stop, double& value) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static const uint64_t scale8[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    // The leading digits at q (at most 8 and not past end) into acc; how many.
    auto digits8 = [end](const char* q, uint64_t& acc) {
        uint64_t chunk;
        __builtin_memcpy(&chunk, q, 8);
        const uint64_t x = chunk ^ 0x3030303030303030ULL;  // a digit's byte becomes 0..9
        const uint64_t not_digit = (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
        long n = not_digit ? __builtin_ctzll(not_digit) / 8 : 8;
        if (n > end - q) n = end - q;
        if (n == 0) return 0L;
        uint64_t v = x << (8 * (8 - n));  // the digits, as the last n of eight
        v = (v * 10) + (v >> 8);
        v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
             (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
            32;
        acc = acc * scale8[n] + v;
        return n;
    };
    const bool negative = p < end && *p == '-';
    if (negative) p++;
    const char* q = p;
    uint64_t digits = 0;
    long whole = 0, scale = 0, n;
    while ((n = digits8(q, digits)) > 0) {
        q += n, whole += n;
        if (n < 8 || whole > 19) break;
    }
    if (whole <= 19 && q < end && *q == '.') {
        const char* const fraction = ++q;
        while ((n = digits8(q, digits)) > 0) {
            q += n;
            if (n < 8 || q - fraction + whole > 19) break;
        }
        scale = q - fraction;
    }
    if (whole + scale == 0 || whole + scale > 19 || scale > 22 || digits > (uint64_t(1) << 53) ||
        (q < end && (*q == 'e' || *q == 'E' || *q == '.' || (*q >= '0' && *q <= '9'))))
        return false;
    const double v = static_cast<double>(digits) / powers[scale];
    value = negative ? -v : v;
    stop = q;
    return true;
}

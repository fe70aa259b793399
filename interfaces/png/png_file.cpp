#include "png_file.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <cstring>
#include <functional>

namespace {

const uint32_t adler_base = 65521;

// Deflate's fixed code of a literal/length symbol (RFC 1951, 3.2.6), its
// bits reversed: Huffman codes go into the stream first bit first, and the
// stream is filled from the low bit of each byte.
struct code {
    uint32_t bits;
    int count;
};

code fixed_code(int symbol) {
    uint32_t c;
    int n;
    if (symbol < 144) c = 0x30 + symbol, n = 8;
    else if (symbol < 256) c = 0x190 + (symbol - 144), n = 9;
    else if (symbol < 280) c = symbol - 256, n = 7;
    else c = 0xc0 + (symbol - 280), n = 8;
    uint32_t r = 0;
    for (int i = 0; i < n; i++) r |= ((c >> i) & 1u) << (n - 1 - i);
    return {r, n};
}

struct tables {
    std::array<code, 257> literal;  // the bytes, and the end of the block
    std::array<code, 259> match;    // a length 3..258 at distance 1, all in one
    tables() {
        for (int v = 0; v < 257; v++) literal[v] = fixed_code(v);
        static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int length = 3; length <= 258; length++) {
            // (258 has a symbol of its own, 285.)
            int i = 28;
            while (base[i] > length) i--;
            const code c = fixed_code(257 + i);
            // Then the extra bits, low bit first, and distance code 0
            // (distance 1): five zero bits.
            match[length] = {c.bits | static_cast<uint32_t>(length - base[i]) << c.count, c.count + extra[i] + 5};
        }
    }
};

const tables& fixed() {
    static const tables t;
    return t;
}

// How many bytes from p (at most `max`) equal b.
size_t run_length(const unsigned char* p, size_t max, unsigned char b) {
    size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = 0x0101010101010101ull * b;
        for (; k + 8 <= max; k += 8) {
            uint64_t w;
            std::memcpy(&w, p + k, 8);
            if (const uint64_t x = w ^ pattern) return k + std::countr_zero(x) / 8;
        }
    }
    while (k < max && p[k] == b) k++;
    return k;
}

class bit_writer {
public:
    explicit bit_writer(const std::function<bool(const unsigned char*, size_t)>& sink) : sink_(sink) {}

    bool put(uint32_t bits, int count) {  // count <= 32
        acc_ |= static_cast<uint64_t>(bits) << filled_;
        filled_ += count;
        if (filled_ >= 32) {
            if (used_ + 4 > sizeof buffer_ && !flush()) return false;
            for (int i = 0; i < 4; i++) buffer_[used_++] = static_cast<unsigned char>(acc_ >> (8 * i));
            acc_ >>= 32;
            filled_ -= 32;
        }
        return true;
    }
    // The last bits, up to a whole byte.
    bool align() {
        while (filled_ > 0) {
            if (used_ == sizeof buffer_ && !flush()) return false;
            buffer_[used_++] = static_cast<unsigned char>(acc_);
            acc_ >>= 8;
            filled_ = filled_ > 8 ? filled_ - 8 : 0;
        }
        return true;
    }
    bool byte(unsigned char b) {  // after align
        if (used_ == sizeof buffer_ && !flush()) return false;
        buffer_[used_++] = b;
        return true;
    }
    bool flush() {
        const bool ok = used_ == 0 || sink_(buffer_, used_);
        used_ = 0;
        return ok;
    }

private:
    const std::function<bool(const unsigned char*, size_t)>& sink_;
    unsigned char buffer_[65536];
    size_t used_ = 0;
    uint64_t acc_ = 0;
    int filled_ = 0;
};

bool zlib_rle_to(const unsigned char* in, size_t n, const std::function<bool(const unsigned char*, size_t)>& sink) {
    const tables& t = fixed();
    bit_writer out(sink);
    // The zlib header: deflate with a 32K window, no dictionary, and the
    // check bits that make it a multiple of 31 (0x7801).
    if (!out.put(0x78, 8) || !out.put(0x01, 8)) return false;
    // One final block of the fixed codes.
    if (!out.put(1, 1) || !out.put(1, 2)) return false;
    // The Adler-32 of the data goes along, a run at a time:
    // over n bytes b, s1 grows by n*b and s2 by n*s1 + b*n(n+1)/2.
    uint64_t s1 = 1, s2 = 0;
    size_t i = 0;
    while (i < n) {
        if (i > 0) {
            const size_t left = n - i;
            const size_t run = run_length(in + i, left < 258 ? left : 258, in[i - 1]);
            if (run >= 3) {
                const code& c = t.match[run];
                if (!out.put(c.bits, c.count)) return false;
                const uint64_t b = in[i - 1];
                s2 = (s2 + run * s1 + b * run * (run + 1) / 2) % adler_base;
                s1 = (s1 + run * b) % adler_base;
                i += run;
                continue;
            }
        }
        const code& c = t.literal[in[i]];
        if (!out.put(c.bits, c.count)) return false;
        s1 = (s1 + in[i]) % adler_base;
        s2 = (s2 + s1) % adler_base;
        i++;
    }
    const code& end = t.literal[256];
    if (!out.put(end.bits, end.count) || !out.align()) return false;
    const uint32_t adler = static_cast<uint32_t>(s2 << 16 | s1);
    for (int shift = 24; shift >= 0; shift -= 8)
        if (!out.byte(static_cast<unsigned char>(adler >> shift))) return false;
    return out.flush();
}

void put_u32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

bool chunk(const png_sink& sink, const char type[4], const unsigned char* data, size_t length) {
    unsigned char head[8], tail[4];
    put_u32(head, static_cast<uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (length) crc = crc32(crc, data, static_cast<uInt>(length));
    put_u32(tail, static_cast<uint32_t>(crc));
    return sink(head, 8) && (!length || sink(data, length)) && sink(tail, 4);
}

}  // namespace

bool zlib_rle(const unsigned char* in, size_t n, const png_sink& sink) {
    return zlib_rle_to(in, n, sink);
}

bool write_png_file(const unsigned char* rows, uint32_t width, uint32_t height, const png_sink& sink) {
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char ihdr[13];
    put_u32(ihdr, width);
    put_u32(ihdr + 4, height);
    ihdr[8] = 8;   // bits per sample
    ihdr[9] = 2;   // truecolour: R, G, B
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering: each row names its filter
    ihdr[12] = 0;  // not interlaced
    if (!sink(signature, 8) || !chunk(sink, "IHDR", ihdr, 13)) return false;
    // The zlib stream in IDAT chunks of at most 64K, one per piece.
    const size_t size = (1 + static_cast<size_t>(width) * 3) * height;
    if (!zlib_rle_to(rows, size, [&sink](const unsigned char* d, size_t k) { return chunk(sink, "IDAT", d, k); }))
        return false;
    return chunk(sink, "IEND", nullptr, 0);
}

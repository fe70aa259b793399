// The PNG writer against the reference decoders: zlib inflates every stream
// back to the bytes it was made from (checking its Adler-32), and cairo's PNG
// reader reads the file back pixel for pixel.
#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "png_file.h"

namespace {

std::string collected;
size_t largest_piece;

bool collect(const unsigned char* data, size_t n) {
    collected.append(reinterpret_cast<const char*>(data), n);
    largest_piece = std::max(largest_piece, n);
    return true;
}

std::string inflated(const std::string& stream, size_t expected) {
    std::string out(expected + 1, '\0');  // one more: a longer result shows
    uLongf got = out.size();
    const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &got,
                                  reinterpret_cast<const Bytef*>(stream.data()), stream.size());
    EXPECT_EQ(status, Z_OK);
    out.resize(status == Z_OK ? got : 0);
    return out;
}

std::string run_of(size_t n, char b) { return std::string(n, b); }

}  // namespace

TEST(ZlibRle, EveryStreamInflatesToItsBytes) {
    std::mt19937 random(7);
    std::string noise, runs, all_bytes, sheet;
    for (int i = 0; i < 100000; i++) noise += static_cast<char>(random() & 0xff);
    // Runs of every length around the code boundaries, of changing bytes.
    for (int length = 1; length < 600; length++) runs += run_of(length, static_cast<char>(random() & 0xff));
    for (int v = 0; v < 256; v++) all_bytes += static_cast<char>(v);
    // A sheet: white rows with a few inked pixels, as a plot is.
    for (int y = 0; y < 300; y++) {
        std::string row(3601, '\xff');
        row[0] = '\0';
        for (int k = 0; k < 5; k++) row[1 + random() % 3600] = static_cast<char>(random() & 0xff);
        sheet += row;
    }
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"two alike", "xx"},
        {"three alike", "xxx"},
        {"a longest match and one", run_of(1 + 258, 'a')},
        {"two longest matches", run_of(1 + 516, '\0')},
        {"a match one short of the longest", run_of(1 + 257, '\x90')},
        {"every byte value", all_bytes + all_bytes},
        {"runs of every length", runs},
        {"noise", noise},
        {"a sheet larger than a piece", sheet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        collected.clear();
        largest_piece = 0;
        ASSERT_TRUE(zlib_rle(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), collect));
        EXPECT_LE(largest_piece, 65536u);
        EXPECT_EQ(inflated(collected, c.bytes.size()), c.bytes);
    }
    // The sheet compresses as run-length coding should: each white row to a
    // few dozen bytes.
    EXPECT_LT(collected.size(), sheet.size() / 50);
}

TEST(ZlibRle, ARefusedPieceStopsTheWriting) {
    const std::string sheet = run_of(1000000, '\xff') + "ink";
    EXPECT_FALSE(zlib_rle(reinterpret_cast<const unsigned char*>(sheet.data()), sheet.size(),
                          [](const unsigned char*, size_t) { return false; }));
}

TEST(PngFile, CairoReadsThePixelsBack) {
    // 5 by 3 pixels: a colour per pixel, the same over a row's second half.
    const uint32_t width = 5, height = 3;
    std::vector<unsigned char> rows;
    for (uint32_t y = 0; y < height; y++) {
        rows.push_back(0);
        for (uint32_t x = 0; x < width; x++) {
            const uint32_t k = x < 3 ? x : 3;
            rows.push_back(static_cast<unsigned char>(40 * y + k));
            rows.push_back(static_cast<unsigned char>(200 - k));
            rows.push_back(static_cast<unsigned char>(255 - 60 * y));
        }
    }
    collected.clear();
    ASSERT_TRUE(write_png_file(rows.data(), width, height, collect));
    size_t at = 0;
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int n) {
            size_t& at = *static_cast<size_t*>(closure);
            if (at + n > collected.size()) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, collected.data() + at, n);
            at += n;
            return CAIRO_STATUS_SUCCESS;
        },
        &at);
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(image), static_cast<int>(width));
    ASSERT_EQ(cairo_image_surface_get_height(image), static_cast<int>(height));
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            uint32_t px;
            std::memcpy(&px, data + y * stride + 4 * x, 4);
            const unsigned char* rgb = &rows[y * (1 + 3 * width) + 1 + 3 * x];
            EXPECT_EQ(px & 0xffffff, static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]))
                << x << "," << y;
        }
    cairo_surface_destroy(image);
    EXPECT_FALSE(write_png_file(rows.data(), 0, height, collect));
}

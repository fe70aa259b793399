// The PNG file of a picture: a signature and the IHDR, IDAT and IEND chunks
// are all an RGB image needs, and its zlib stream is made here by run-length
// coding (the only repetition a plot has in quantity is runs of one byte:
// the white sheet) with deflate's fixed codes, one block, at a cost per run
// rather than per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Receives the output piece by piece; false stops the writing.
using png_sink = std::function<bool(const unsigned char* data, size_t length)>;

// The zlib stream (RFC 1950/1951) of `n` bytes, given to `sink` in pieces of
// at most 65536 bytes. False when the sink refused a piece.
bool zlib_rle(const unsigned char* in, size_t n, const png_sink& sink);

// The PNG of `height` rows of `width` pixels, each row a filter type byte
// (0) and then R, G, B bytes, one row after the other in `rows`. False when
// the sink refused a piece, or the picture is beyond a PNG's limits.
bool write_png_file(const unsigned char* rows, uint32_t width, uint32_t height, const png_sink& sink);

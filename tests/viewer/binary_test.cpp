// The .npy header reader: the layouts it takes, and what it refuses with a
// reason (the message the user gets, status 1).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "binary.h"

namespace {

// An .npy file's header with this dictionary, padded as numpy pads it (the
// values then start at a multiple of 64), version 1 or 2.
std::string npy_header(const std::string& dict, int version = 1) {
    // Before the dictionary come 10 bytes in version 1 and 12 in later versions, whose length
    // field is four bytes instead of two.
    const size_t before = version == 1 ? 10 : 12;
    std::string h = dict;
    while ((before + h.size() + 1) % 64) h += ' ';
    h += '\n';
    std::string out = "\x93NUMPY";
    // Any version but 1, such as 3 in the table below, gets the 12-byte prefix.
    out += static_cast<char>(version);
    out += '\0';
    const size_t n = h.size();
    // The length is little-endian; for later versions two zero bytes widen it to four, enough for
    // these short dictionaries.
    out += static_cast<char>(n & 255);
    out += static_cast<char>(n >> 8);
    if (version != 1) out += std::string(2, '\0');
    return out + h;
}

// A version 1 header that leaves its float32 values one byte off a
// multiple of four.
std::string misaligned() {
    // Padding until 10 + size + 1 leaves 1 modulo 4 puts the values one byte past a multiple of
    // four; the length fits in one byte here.
    std::string h = "{'descr': '<f4', 'fortran_order': False, 'shape': (1, 3)}";
    while ((10 + h.size() + 1) % 4 != 1) h += ' ';
    h += '\n';
    // The literal's length is given because it holds a zero byte.
    return std::string("\x93NUMPY\x01\x00", 8) + static_cast<char>(h.size()) + '\0' + h;
}

// Hands the bytes over as unsigned bytes with their length, so zero bytes inside them are kept.
bool parse(const std::string& bytes, binary_layout& l, std::string& why) {
    return parse_npy_header(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), l, why);
}

TEST(NpyHeader, TakesFloat32AndFloat64RowsOfThreeOrMoreColumnsInEitherOrder) {
    // version is passed to npy_header; the other fields are what the parser must report.
    struct row {
        std::string dict;
        int version;
        bool float64, fortran;
        int64_t rows, cols;
    } rows[] = {
        {"{'descr': '<f4', 'fortran_order': False, 'shape': (5, 3), }", 1, false, false, 5, 3},
        {"{'descr': '<f8', 'fortran_order': True, 'shape': (7, 4), }", 2, true, true, 7, 4},
        {"{'shape': (0, 3), 'fortran_order': False, 'descr': '<f4'}", 1, false, false, 0, 3},  // any order, no trailing comma
        {"{\"descr\": \"<f8\", \"fortran_order\": False, \"shape\": (100000000, 3)}", 3, true, false, 100000000, 3},
        {"{'descr': '<f4', 'fortran_order': False, 'shape': (12L, 3L), }", 1, false, false, 12, 3},  // Python 2's longs
    };
    for (const row& r : rows) {
        binary_layout l;
        std::string why;
        const std::string h = npy_header(r.dict, r.version);
        ASSERT_TRUE(parse(h, l, why)) << r.dict << ": " << why;
        EXPECT_EQ(l.float64, r.float64) << r.dict;
        EXPECT_EQ(l.fortran, r.fortran) << r.dict;
        EXPECT_EQ(l.rows, r.rows) << r.dict;
        EXPECT_EQ(l.cols, r.cols) << r.dict;
        // The values start right after the padded header, at an offset that is a multiple of 64.
        EXPECT_EQ(l.data_offset, h.size()) << r.dict;
        EXPECT_EQ(l.data_offset % 64, 0u) << r.dict;
    }
}

TEST(NpyHeader, RefusesWhatItCannotReadSayingWhy) {
    struct row {
        std::string bytes;
        const char* reason;  // a part of the message
    } rows[] = {
        {std::string("\x93NUMPZ\x01\x00\x10\x00{}", 12), "does not start with"},
        {std::string("\x93NUMPY\x04\x00\x10\x00{}", 12), "version 4.0"},
        {std::string("\x93NUMPY\x01", 7), "ends inside its header"},
        {std::string("\x93NUMPY\x02\x00\x10\x00", 10), "ends inside its header"},
        {npy_header("{'descr': '>f4', 'fortran_order': False, 'shape': (5, 3), }"), "big-endian"},
        {npy_header("{'descr': '<i4', 'fortran_order': False, 'shape': (5, 3), }"), "type '<i4'"},
        {npy_header("{'descr': '<f4', 'fortran_order': False, 'shape': (5,), }"), "3 or more columns"},
        {npy_header("{'descr': '<f4', 'fortran_order': False, 'shape': (5, 2), }"), "3 or more columns"},
        {npy_header("{'descr': '<f4', 'fortran_order': False, 'shape': (5, 3, 2), }"), "3 or more columns"},
        {npy_header("{'descr': '<f4', 'shape': (5, 3), }"), "lacks"},
        {npy_header("{'descr': '<f4', 'descr': '<f4', 'fortran_order': False, 'shape': (5, 3), }"), "twice"},
        {npy_header("{'descr': '<f4', 'fortran_order': False, 'shape': (5, 3), 'extra': 1}"), "other than"},
        {npy_header("{'descr': '<f4', 'fortran_order': Maybe, 'shape': (5, 3), }"), "True or False"},
        {npy_header("{'descr': '<f4', 'fortran_order': False, 'shape': (-5, 3), }"), "whole number"},
        {npy_header("{'descr': '<f8', 'fortran_order': False, 'shape': (4611686018427387904, 3), }"), "too large"},
        {npy_header("{'descr': '<f8', 'fortran_order': False, 'shape': (99999999999999999999, 3), }"), "too large"},
        {npy_header("{'descr': '<f4', 'fortran_order': False, 'shape': (5, 3), } x"), "more after"},
        {npy_header("['descr']"), "not a dictionary"},
        {npy_header("{'descr: '<f4'}"), ":"},
        {npy_header("{'descr': '<f4', 'fortran_order': False, 'shape': (5, 3), }").substr(0, 40), "ends inside its header"},
        {misaligned(), "values do not start on a multiple"},
    };
    for (const row& r : rows) {
        binary_layout l;
        std::string why;
        // Each refusal must return false and put its reason into why; the bytes are printed when
        // it does not.
        EXPECT_FALSE(parse(r.bytes, l, why)) << r.bytes;
        EXPECT_NE(why.find(r.reason), std::string::npos) << r.bytes << ": " << why;
    }
}

TEST(RawTriples, AreTwelveBytesAPointAndNothingElse) {
    binary_layout l;
    std::string why;
    // 120 bytes make 10 points of three 4-byte floats; 121 is not a multiple of 12.
    ASSERT_TRUE(raw_xyz_layout(120, l, why));
    EXPECT_EQ(l.rows, 10);
    EXPECT_EQ(l.cols, 3);
    EXPECT_FALSE(l.float64);
    EXPECT_EQ(l.data_offset, 0u);
    EXPECT_FALSE(raw_xyz_layout(121, l, why));
    EXPECT_NE(why.find("whole number of points"), std::string::npos);
}

}  // namespace

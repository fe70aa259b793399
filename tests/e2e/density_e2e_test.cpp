// Densities drawn by the real programs: the pixels of a PNG coloured by the
// points they hold; the programs that draw no images refuse the option.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Resolved once, when the namespace's statics are initialised; every zelkpng run below uses this
// path.
const std::string zelkpng = path_of("zelkpng");

// The pixels of a PNG as 0x00RRGGBB, or empty when it is no PNG.
std::vector<uint32_t> png_pixels(const std::string& path, int* width = nullptr) {
    // Stays empty when cairo cannot read the file, so callers that count colours then see no
    // pixels at all and fail on counts, not on a crash.
    std::vector<uint32_t> out;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // Cairo requires a flush before the image data is read directly.
        cairo_surface_flush(s);
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        // Rows are addressed by the stride, which may exceed width × 4, so that padding at a row's
        // end is never read as a pixel.
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint32_t px;
                // A cairo image pixel is one native-endian 32-bit word with alpha in the top byte;
                // masking it off leaves 0xRRGGBB.
                memcpy(&px, data + y * stride + x * 4, 4);
                out.push_back(px & 0xffffff);
            }
        // Written only on success; on a failed read the caller's width is left as it was.
        if (width) *width = w;
    }
    cairo_surface_destroy(s);
    return out;
}

std::map<uint32_t, int> colour_counts(const std::vector<uint32_t>& pixels) {
    std::map<uint32_t, int> n;
    // A histogram of exact colours. Reading an absent colour with operator[] gives 0, so the tests
    // compare exact counts without a prior lookup.
    for (uint32_t p : pixels) n[p]++;
    return n;
}

// viridis's ends, as the palette holds them.
constexpr uint32_t viridis_top = 0xfde725, viridis_foot = 0x440154;

// 100 points in one place and two alone, in a box larger than they are.
std::string clustered() {
    std::string s;
    for (int i = 0; i < 100; i++) s += "0.5 0.5 0.5\n";
    s += "-0.6 -1.1 0.3\n1.2 -0.4 -0.7\n";
    return s;
}

// With 100 points in one pixel and two points alone, exactly one pixel should take the palette's
// top and exactly two its foot.
TEST(DensityPng, TheFullestPixelTakesThePalettesTopAndLonePointsItsFootOnALogScale) {
    scratch_dir dir;
    write_file("c.txt", clustered());
    // A fixed box larger than the data, so the framing, and so the pixels the points land in, do
    // not depend on the data's range.
    const std::vector<std::string> box = {"-x", "-2", "2", "-y", "-2", "2", "-z", "-2", "2"};
    std::vector<std::string> log_args = {"--batch", "--density", "log", "--output", "log.png"};
    log_args.insert(log_args.end(), box.begin(), box.end());
    log_args.push_back("c.txt");
    run_result r = run_program(zelkpng, log_args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<uint32_t, int> colours = colour_counts(png_pixels("log.png"));
    // Exactly one pixel: all 100 identical points fall into the same pixel.
    EXPECT_EQ(colours[viridis_top], 1);
    EXPECT_EQ(colours[viridis_foot], 2);

    // Without it the points are lines and dots in the pens' colours.
    std::vector<std::string> plain = {"--batch", "--output", "plain.png"};
    plain.insert(plain.end(), box.begin(), box.end());
    plain.push_back("c.txt");
    r = run_program(zelkpng, plain);
    ASSERT_EQ(r.status, 0) << r.err;
    // count() rather than operator[], so the check reads whether either viridis end appears at all
    // in the plain picture.
    colours = colour_counts(png_pixels("plain.png"));
    EXPECT_EQ(colours.count(viridis_top), 0u);
    EXPECT_EQ(colours.count(viridis_foot), 0u);
}

// On the linear scale a lone point's density is 1/100 of the fullest pixel's, so it lands just
// above the palette's foot, not on it.
TEST(DensityPng, OnALinearScaleALonePointIsAHundredthOfTheWayUpWhenTheMostIsAHundred) {
    scratch_dir dir;
    write_file("c.txt", clustered());
    run_result r = run_program(zelkpng, {"--batch", "--density", "--palette", "plasma", "--output", "lin.png", "-x",
                                         "-2", "2", "-y", "-2", "2", "-z", "-2", "2", "c.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<uint32_t, int> colours = colour_counts(png_pixels("lin.png"));
    // plasma's top, and 0.01 of the way from its first stop (13, 8, 135)
    // to its second (49, 5, 151), a sixteenth of the way up.
    EXPECT_EQ(colours[0xf0f921], 1);
    EXPECT_EQ(colours[0x13088a], 2);
}

// Each of these programs must end with status 2, a command-line error, and its message must name
// --density.
TEST(DensityPrograms, ThoseThatDrawNoImagesRefuseIt) {
    scratch_dir dir;
    write_file("c.txt", clustered());
    for (const char* program : {"zelkps", "zelkhp", "zelksvg", "zelkpdf"}) {
        const run_result r = run_program(path_of(program), {"--batch", "--density", "c.txt"});
        EXPECT_EQ(r.status, 2) << program;
        EXPECT_NE(r.err.find("--density"), std::string::npos) << program << ": " << r.err;
    }
}

// ---- binary input ---------------------------------------------------------------

// NumPy, to write .npy files as numpy writes them ("" where it is missing).
std::string numpy_python() {
    // Probes for NumPy by importing it with the system interpreter. Exit status 0 means it is
    // there; any other status gives the empty path that the fixture skips on.
    const run_result r = run_program("/usr/bin/python3", {"-c", "import numpy"});
    return r.status == 0 ? "/usr/bin/python3" : "";
}

// A spiral of n points, written by numpy as the files below, and as a text
// table of the same values (each float32 printed so that it reads back as
// itself): the same points whichever way they are read.
const char* spiral_script = R"(
import numpy, sys
n = int(sys.argv[1])
t = numpy.linspace(0, 20, n)
p = numpy.stack([numpy.cos(t) * t, numpy.sin(t) * t, t * 0.5, t * 2], axis=1)
numpy.save('f32.npy', p[:, :3].astype(numpy.float32))
numpy.save('f64wide.npy', p)
numpy.save('f32fortran.npy', numpy.asfortranarray(p[:, :3].astype(numpy.float32)))
p[:, :3].astype('<f4').tofile('raw.xyz')
with open('f32.txt', 'w') as f:
    for row in p[:, :3].astype(numpy.float32):
        f.write(' '.join(repr(float(v)) for v in row) + '\n')
with open('f64.txt', 'w') as f:
    for row in p:
        f.write(' '.join(repr(float(v)) for v in row[:3]) + '\n')
)";

class BinaryInput : public ::testing::Test {
protected:
    // The members, including the scratch directory, are constructed before SetUp runs. The script
    // writes its files by relative names, so they land in the working directory the test body
    // reads from.
    void SetUp() override {
        python = numpy_python();
        if (python.empty()) GTEST_SKIP() << "NumPy is not installed (scripts/install-test-tools.sh installs it)";
        // 2000 rows; the truncated-file message below quotes this count.
        const run_result r = run_program(python, {"-c", spiral_script, "2000"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string python;
    scratch_dir dir;
};

TEST_F(BinaryInput, NumpysFilesDrawWhatTheSameValuesDrawAsText) {
    struct row {
        std::vector<std::string> binary;
        const char* text;
    } rows[] = {
        {{"f32.npy"}, "f32.txt"},
        {{"f32fortran.npy"}, "f32.txt"},
        {{"f64wide.npy"}, "f64.txt"},  // (its fourth column is not drawn)
        {{"--binary", "xyz", "raw.xyz"}, "f32.txt"},
    };
    // For every binary form, each program's output from the binary file must match its output from
    // the text file byte for byte, with and without --density.
    for (const row& r : rows) {
        for (const char* program : {"zelkps", "zelkpng"}) {
            for (bool density : {false, true}) {
                // zelkps refuses --density (see DensityPrograms), so that pairing is skipped.
                if (density && std::string(program) == "zelkps") continue;
                std::vector<std::string> common = {"--batch", "--table", "--output"};
                std::vector<std::string> a = common, b = common;
                // The binary run writes bin.out and the text run writes text.out, so neither
                // overwrites the other before the comparison.
                a.push_back("bin.out"), b.push_back("text.out");
                if (density) a.push_back("--density"), b.push_back("--density");
                a.insert(a.end(), r.binary.begin(), r.binary.end());
                b.push_back(r.text);
                const run_result ra = run_program(path_of(program), a), rb = run_program(path_of(program), b);
                ASSERT_EQ(ra.status, 0) << r.binary.back() << ": " << ra.err;
                ASSERT_EQ(rb.status, 0) << rb.err;
                EXPECT_EQ(read_file("bin.out"), read_file("text.out"))
                    << program << (density ? " --density " : " ") << r.binary.back();
            }
        }
    }
}

TEST_F(BinaryInput, AMalformedFileIsRefusedWithItsReasonAndNoPicture) {
    std::string bad_version = read_file("f32.npy");
    // In the .npy format the magic string fills bytes 0–5 and byte 6 is the major version, so this
    // file claims version 9.0.
    bad_version[6] = 9;
    write_file("version.npy", bad_version);
    std::string truncated = read_file("f32.npy");
    // Dropping 4 bytes removes one float32, so the data stops short of the 2000 × 3 values the
    // header announces.
    write_file("short.npy", truncated.substr(0, truncated.size() - 4));
    // A raw xyz point is three little-endian float32 values, 12 bytes, and 13 is not a multiple of
    // 12.
    write_file("odd.xyz", std::string(13, '\0'));
    struct row {
        std::vector<std::string> args;
        const char* said;
    } rows[] = {
        {{"version.npy"}, "version.npy: an .npy file of version 9.0"},
        {{"short.npy"}, "short.npy: its header announces 2000 rows of 3 values, and the file ends before them"},
        {{"f32.txt", "f32.npy"}, "f32.txt: not an .npy file"},
        {{"--binary", "xyz", "odd.xyz"}, "odd.xyz: its length is not a whole number of points"},
    };
    for (const row& r : rows) {
        std::vector<std::string> a = {"--batch", "--density", "--output", "out.png"};
        a.insert(a.end(), r.args.begin(), r.args.end());
        const run_result got = run_program(zelkpng, a);
        // Status 1, a bad input file, unlike status 2 for a bad command line, and no picture may
        // be left behind.
        EXPECT_EQ(got.status, 1) << r.args.back();
        EXPECT_NE(got.err.find(r.said), std::string::npos) << got.err;
        EXPECT_FALSE(file_exists("out.png")) << r.args.back();
    }
}

TEST_F(BinaryInput, StandardInputAndTheTextReadersOptionsAreRefused) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--binary", "xyz"}, {"--log", "z", "f32.npy"}, {"--columns", "1,2,3", "f32.npy"}}) {
        std::vector<std::string> a = {"--batch", "--output", "out.png"};
        a.insert(a.end(), extra.begin(), extra.end());
        // Standard input is given data, so the first case is refused for reading binary from
        // standard input, not for lacking input; the other two are refused for text-only options
        // on an .npy file.
        const run_result got = run_program(zelkpng, a, "1 2 3\n");
        EXPECT_EQ(got.status, 2) << extra[0] << ": " << got.err;
        EXPECT_FALSE(file_exists("out.png"));
    }
}

}  // namespace

// zelksvg, zelkpdf and zelkpng, read by what reads them in the world:
// xmllint against the SVG 1.1 DTD, rsvg-convert, qpdf, pdftoppm, a PNG
// reader (libpng, through cairo), and a headless Chromium showing a page
// with the SVG in it.
#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e.h"

namespace {

const std::string zelksvg = path_of("zelksvg");
const std::string zelkpdf = path_of("zelkpdf");
const std::string zelkpng = path_of("zelkpng");
const char* const svg_dtd = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-20110816/svg11.dtd";

// An image as grey levels, read with libpng (cairo's PNG reader).
struct picture {
    int width = 0, height = 0;
    std::vector<unsigned char> grey;
    int dark(int x0 = 0, int y0 = 0, int x1 = INT_MAX, int y1 = INT_MAX) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); y++)
            for (int x = std::max(0, x0); x < std::min(width, x1); x++) n += grey[y * width + x] < 160;
        return n;
    }
    // The box around every dark pixel: width and height.
    std::pair<int, int> ink_extent() const {
        int xa = INT_MAX, xb = -1, ya = INT_MAX, yb = -1;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                if (grey[y * width + x] < 160) xa = std::min(xa, x), xb = std::max(xb, x), ya = std::min(ya, y), yb = std::max(yb, y);
        return {xb - xa, yb - ya};
    }
};

bool read_png(const std::string& path, picture& p) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(s);
        p.width = cairo_image_surface_get_width(s);
        p.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        p.grey.resize(static_cast<size_t>(p.width) * p.height);
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++) {
                uint32_t px;
                memcpy(&px, data + y * stride + x * 4, 4);
                const int alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32 ? (px >> 24) : 255;
                const int r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
                // Transparent counts as the white sheet behind it.
                const int level = (r * 299 + g * 587 + b * 114) / 1000;
                p.grey[y * p.width + x] = static_cast<unsigned char>((level * alpha + 255 * (255 - alpha)) / 255);
            }
    }
    cairo_surface_destroy(s);
    return ok;
}

class Formats : public ::testing::Test {
protected:
    run_result plot(const std::string& program, std::vector<std::string> args,
                    const std::string& data_file = "helix.dat", std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), data_file);
        return run_program(program, args, default_answers, clean_env(env), dir.path());
    }
    void SetUp() override {
        write_file("helix.dat", read_file(examples + "/helix.dat"));
        write_file("path.dat", read_file(examples + "/path.dat"));
    }
    // Every file these programs write, as the world reads it.
    void check_svg(const std::string& file) {
        if (!find_tool("xmllint").empty() && file_exists(svg_dtd)) {
            run_result r = run_program(find_tool("xmllint"), {"--noout", "--nonet", "--dtdvalid", svg_dtd, file},
                                       "", {}, dir.path());
            EXPECT_EQ(r.status, 0) << file << ": " << r.err;
        }
        if (!find_tool("rsvg-convert").empty()) {
            run_result r = run_program(find_tool("rsvg-convert"), {"-o", file + ".png", file}, "", {}, dir.path());
            ASSERT_EQ(r.status, 0) << r.err;
            picture p;
            ASSERT_TRUE(read_png(dir.path() + "/" + file + ".png", p));
            EXPECT_GT(p.dark(), 1000) << file << " rendered blank";
        }
    }
    void check_pdf(const std::string& file, picture* rendered = nullptr) {
        if (!find_tool("qpdf").empty()) {
            run_result r = run_program(find_tool("qpdf"), {"--check", file}, "", {}, dir.path());
            EXPECT_EQ(r.status, 0) << file << ": " << r.out << r.err;
        }
        if (!find_tool("pdftoppm").empty()) {
            run_result r = run_program(find_tool("pdftoppm"), {"-r", "100", "-png", "-singlefile", file, "pdfpage"},
                                       "", {}, dir.path());
            ASSERT_EQ(r.status, 0) << r.err;
            picture p;
            ASSERT_TRUE(read_png(dir.path() + "/pdfpage.png", p));
            EXPECT_GT(p.dark(), 1000) << file << " rendered blank";
            if (rendered) *rendered = p;
        }
    }
    void check_png(const std::string& file, picture* read = nullptr) {
        picture p;
        ASSERT_TRUE(read_png(dir.path() + "/" + file, p)) << file << " is no PNG";
        EXPECT_GT(p.dark(), 1000) << file << " is blank";
        if (read) *read = p;
    }
    scratch_dir dir;
};

TEST_F(Formats, EveryFileIsReadByTheToolsOfTheWorld) {
    const std::vector<std::vector<std::string>> variants = {
        {},
        {"-m", "213", "F14", "-13", "-25", "3*A16", "-11"},  // widths, dashes, markers, dots
        {"-p", "-t", "-o", "3", "-4", "2"},
    };
    int n = 0;
    for (const auto& args : variants) {
        SCOPED_TRACE("variant " + std::to_string(n++));
        ASSERT_EQ(plot(zelksvg, args).status, 0);
        check_svg("helix.svg");
        ASSERT_EQ(plot(zelkpdf, args).status, 0);
        check_pdf("helix.pdf");
        ASSERT_EQ(plot(zelkpng, args).status, 0);
        check_png("helix.png");
    }
    // PNG at another resolution, from the configuration file.
    write_file("VORAMPN.CFG", "-r 72\n-s 4 3\n");
    ASSERT_EQ(plot(zelkpng, {}).status, 0);
    picture p;
    check_png("helix.png", &p);
    EXPECT_EQ(p.width, 288);
    EXPECT_EQ(p.height, 216);
}

TEST_F(Formats, TheSameCommandGivesTheSameBytes) {
    for (const auto& [program, name] : {std::pair{zelksvg, "helix.svg"}, {zelkpdf, "helix.pdf"}, {zelkpng, "helix.png"}}) {
        ASSERT_EQ(plot(program, {"-m", "213", "-13"}).status, 0);
        const std::string first = read_file(name);
        ASSERT_EQ(plot(program, {"-m", "213", "-13"}).status, 0);
        EXPECT_TRUE(first == read_file(name)) << name;
    }
    // The PDF's date is fixed, or SOURCE_DATE_EPOCH's.
    ASSERT_EQ(plot(zelkpdf, {}).status, 0);
    EXPECT_NE(read_file("helix.pdf").find("/CreationDate (D:20260101000000Z)"), std::string::npos);
    ASSERT_EQ(plot(zelkpdf, {}, "helix.dat", {{"SOURCE_DATE_EPOCH", "1700000000"}}).status, 0);
    EXPECT_NE(read_file("helix.pdf").find("/CreationDate (D:20231114221320Z)"), std::string::npos);
}

TEST_F(Formats, SvgDrawsWhatPostScriptDraws) {
    // zelksvg's picture fills its page: the same segments, scaled and
    // moved as one (the two pictures' extents map one onto the other).
    for (const auto& args : {std::vector<std::string>{}, {"-m", "-13", "24"}, {"-p", "-t"}}) {
        std::vector<std::string> plain = args;
        plain.push_back("--no-ticks");  // the picture zelkps draws by default,
        plain.push_back("--classic");   // of the data as it reads them
        ASSERT_EQ(plot(zelksvg, plain, "path.dat").status, 0);
        ASSERT_EQ(plot(zelkps, args, "path.dat").status, 0);
        // In device units, PostScript's y upward.
        std::vector<std::array<double, 4>> from_svg, from_ps;
        for (const auto& s : svg_segments(read_file("path.svg")))
            from_svg.push_back({double(s.x0), double(1873 - s.y0), double(s.x1), double(1873 - s.y1)});
        for (const auto& s : device_segments(".ps", read_file("path.ps")))
            from_ps.push_back({double(s.x0), double(s.y0), double(s.x1), double(s.y1)});
        ASSERT_FALSE(from_svg.empty());
        ASSERT_EQ(from_svg.size(), from_ps.size()) << args.size();
        auto extent = [](const std::vector<std::array<double, 4>>& all, double e[4]) {
            e[0] = e[1] = HUGE_VAL, e[2] = e[3] = -HUGE_VAL;
            for (const auto& s : all)
                for (int k = 0; k < 4; k += 2)
                    e[0] = std::min(e[0], s[k]), e[1] = std::min(e[1], s[k + 1]), e[2] = std::max(e[2], s[k]),
                    e[3] = std::max(e[3], s[k + 1]);
        };
        double a[4], b[4];
        extent(from_svg, a);
        extent(from_ps, b);
        const double scale = (b[2] - b[0]) / (a[2] - a[0]);
        EXPECT_NEAR((b[3] - b[1]) / (a[3] - a[1]), scale, 0.01);  // one scale both ways
        std::vector<bool> used(from_ps.size(), false);
        for (const auto& s : from_svg) {
            const double m[4] = {b[0] + (s[0] - a[0]) * scale, b[1] + (s[1] - a[1]) * scale,
                                 b[0] + (s[2] - a[0]) * scale, b[1] + (s[3] - a[1]) * scale};
            bool found = false;
            for (size_t i = 0; i < from_ps.size() && !found; i++) {
                if (used[i]) continue;
                const auto& q = from_ps[i];
                const bool same = std::max({std::fabs(m[0] - q[0]), std::fabs(m[1] - q[1]), std::fabs(m[2] - q[2]),
                                            std::fabs(m[3] - q[3])}) <= 3;
                const bool reversed = std::max({std::fabs(m[0] - q[2]), std::fabs(m[1] - q[3]), std::fabs(m[2] - q[0]),
                                                std::fabs(m[3] - q[1])}) <= 3;
                if (same || reversed) used[i] = found = true;
            }
            EXPECT_TRUE(found) << args.size() << ": " << m[0] << "," << m[1] << " " << m[2] << "," << m[3];
        }
    }
}

TEST_F(Formats, AFaceOnSquareIsSquare) {
    write_file("sq.dat", "0 0 0\n1 0 0\n1 0 1\n0 0 1\n0 0 0\n");
    const std::vector<std::string> face_on = {"-p", "-f", "-o", "0", "-10", "0", "-s", "0.8", "--no-ticks"};
    ASSERT_EQ(plot(zelksvg, face_on, "sq.dat").status, 0);
    long xa = LONG_MAX, xb = LONG_MIN, ya = LONG_MAX, yb = LONG_MIN;
    for (const auto& s : svg_segments(read_file("sq.svg")))
        for (auto [x, y] : {std::pair{s.x0, s.y0}, std::pair{s.x1, s.y1}})
            xa = std::min(xa, x), xb = std::max(xb, x), ya = std::min(ya, y), yb = std::max(yb, y);
    EXPECT_LE(std::abs((xb - xa) - (yb - ya)), 2) << xb - xa << " by " << yb - ya;
    // The rendered PDF and PNG: the ink's box (round caps on every side);
    // antialiased edges may add a pixel on a side, so within 1 % (it was
    // 8 % off when the window kept the static shape).
    ASSERT_EQ(plot(zelkpdf, face_on, "sq.dat").status, 0);
    picture pdf;
    check_pdf("sq.pdf", &pdf);
    auto [pw, ph] = pdf.ink_extent();
    EXPECT_LE(std::abs(pw - ph), 2 + pw / 100) << pw << " by " << ph;
    ASSERT_EQ(plot(zelkpng, face_on, "sq.dat").status, 0);
    picture png;
    check_png("sq.png", &png);
    auto [gw, gh] = png.ink_extent();
    EXPECT_LE(std::abs(gw - gh), 2 + gw / 100) << gw << " by " << gh;
    EXPECT_GT(gw, 300);
}

TEST_F(Formats, HostileLabelsGiveValidFiles) {
    std::string bytes;
    for (int c = 0x80; c < 0x100; c++) bytes += static_cast<char>(c);
    write_file("hostile.dat", "0 0 0 \"<script>&amp;\"\n1 0 1 ]]>\n1 1 0 \"a\"b'c\"\n0 1 1 \"" + bytes.substr(0, 60) +
                                  "\"\n0.5 0.5 0.5 \"" + bytes.substr(60) + "\"\n1 1 1 \"\xe2\x82\xac \xc3\xa9 \xed\xa0\x80 \xf4\x90\x80\x80\x01\x1b\"\n");
    ASSERT_EQ(plot(zelksvg, {}, "hostile.dat").status, 0);
    const std::string svg = read_file("hostile.svg");
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find("]]>"), std::string::npos);
    EXPECT_NE(svg.find("&lt;script&gt;&amp;amp;"), std::string::npos);
    EXPECT_NE(svg.find("\xe2\x82\xac \xc3\xa9 "), std::string::npos) << "valid UTF-8 passes through";
    check_svg("hostile.svg");
    ASSERT_EQ(plot(zelkpdf, {}, "hostile.dat").status, 0);
    check_pdf("hostile.pdf");
    ASSERT_EQ(plot(zelkpng, {}, "hostile.dat").status, 0);
    check_png("hostile.png");
}

// A PDF stream's bytes, opened when they are deflated.
std::string opened(const std::string& dict, const std::string& bytes) {
    if (dict.find("/FlateDecode") == std::string::npos) return bytes;
    std::vector<unsigned char> out(1 << 20);
    uLongf n = out.size();
    EXPECT_EQ(uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()), Z_OK);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

// The glyphs' procedures of a PDF's Type 3 fonts (their outlines), opened.
std::vector<std::string> pdf_glyphs(const std::string& pdf) {
    std::vector<std::string> glyphs;
    for (size_t at = pdf.find("/Subtype /Type3"); at != std::string::npos; at = pdf.find("/Subtype /Type3", at + 1)) {
        const size_t procs = pdf.find("/CharProcs << ", at);
        std::istringstream refs(pdf.substr(procs + 14, pdf.find(">>", procs) - procs - 14));
        std::string name, number, zero, r;
        while (refs >> name >> number >> zero >> r) {
            const std::string head = "\n" + number + " 0 obj\n";
            const size_t obj = pdf.find(head) + head.size();
            const size_t stream = pdf.find(">>\nstream\n", obj);
            const std::string dict = pdf.substr(obj, stream - obj);
            glyphs.push_back(opened(dict, pdf.substr(stream + 10, std::stoul(dict.substr(dict.find("/Length ") + 8)))));
        }
    }
    return glyphs;
}

// The page's content, opened.
std::string pdf_content(const std::string& pdf) {
    const size_t start = pdf.find("stream\n") + 7, end = pdf.find("\nendstream");
    std::string content;
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + start));
    z.avail_in = static_cast<uInt>(end - start);
    char piece[1 << 16];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        status = inflate(&z, Z_NO_FLUSH);
        content.append(piece, sizeof piece - z.avail_out);
    }
    inflateEnd(&z);
    return content;
}

// zelkpdf's letters are outlines the file holds once each (the characters
// of Type 3 fonts), shown as text.  A label of eight million letters is drawn, its part on the
// page as a label of three hundred draws it (it silently vanished, after
// taking gigabytes), and three thousand labels define each glyph once.
TEST_F(Formats, PdfLabelsShowGlyphsDefinedOnce) {
    if (zelkpdf.empty()) GTEST_SKIP() << "zelkpdf is not built here";
    auto table = [](const std::string& label) {
        return "x,y,z,name\n0,0,0,a\n1,0,0.5,b\n1,1,1," + label + "\n0,1,0.5,d\n";
    };
    write_file("long.csv", table(std::string(8000000, 'W')));
    write_file("short.csv", table(std::string(300, 'W')));
    write_file("none.csv", table(""));
    // (Without the decorations' layout, which leaves out a label it cannot
    // place clear of the others on the page, every label is drawn at its
    // point; the picture at half the page, so that the labels at its
    // right start well inside.)
    for (const char* name : {"long.csv", "short.csv", "none.csv"}) {
        const run_result r =
            run_program(zelkpdf, {"--batch", "--quiet", "--no-ticks", "-s", "0.5", name}, "", clean_env(), dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << name;
    }
    const std::string long_pdf = read_file("long.pdf");
    // Both labels reach past the page: what shows is the same, and only
    // that is written.
    EXPECT_TRUE(long_pdf == read_file("short.pdf")) << "the long label's visible part differs from the short one's";
    picture with, without;
    check_pdf("long.pdf", &with);
    check_pdf("none.pdf", &without);
    // (At half the page the box's picture ends three quarters across:
    // the label runs from its corner to the page's edge.)
    const int right = with.width * 3 / 4 + 10;
    EXPECT_GT(with.dark(right), without.dark(right) + 1000) << "the long label is not on the page";

    // Three thousand labels of digits: every label shown, each glyph
    // defined once.
    std::string many = "x,y,z,name\n";
    for (int i = 0; i < 3000; i++)
        many += std::to_string(i % 60) + "," + std::to_string(i / 60) + "," + std::to_string(i % 7) + ",p" +
                std::to_string(i) + "\n";
    write_file("many.csv", many);
    ASSERT_EQ(run_program(zelkpdf, {"--batch", "--quiet", "--no-ticks", "-s", "0.7", "many.csv"}, "", clean_env(), dir.path())
                  .status,
              0);
    const std::string pdf = read_file("many.pdf");
    check_pdf("many.pdf");
    std::vector<std::string> glyphs = pdf_glyphs(pdf);
    ASSERT_FALSE(glyphs.empty());
    const size_t count = glyphs.size();
    std::sort(glyphs.begin(), glyphs.end());
    EXPECT_EQ(std::unique(glyphs.begin(), glyphs.end()) - glyphs.begin(), static_cast<long>(count))
        << "a glyph's outline is in the file twice";
    // A label is a text object.
    const std::string content = pdf_content(pdf);
    size_t labels = 0;
    for (size_t at = content.find(" Tj ET\n"); at != std::string::npos; at = content.find(" Tj ET\n", at + 1)) labels++;
    EXPECT_GE(labels, 3000u) << "labels are missing";
    // The text is what the labels say, for a reader that copies or searches it.
    if (!find_tool("pdftotext").empty()) {
        const run_result text = run_program(find_tool("pdftotext"), {"many.pdf", "-"}, "", {}, dir.path());
        ASSERT_EQ(text.status, 0) << text.err;
        for (const char* label : {"p0", "p1234", "p2999"})
            EXPECT_NE(text.out.find(label), std::string::npos) << label << " is not in the text";
    }
}

TEST_F(Formats, ABrowserShowsTheSvg) {
    const std::string chromium = find_tool("chromium");
    REQUIRE_TOOL(chromium, "chromium");
    ASSERT_EQ(plot(zelksvg, {}).status, 0);
    write_file("page.html",
               "<!DOCTYPE html><html><body style=\"margin:0;background:#fff\">"
               "<img src=\"helix.svg\" style=\"position:absolute;left:100px;top:50px;width:640px;height:500px\">"
               "</body></html>");
    run_result r = run_program(
        chromium,
        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + dir.path() + "/profile", "--screenshot=" + dir.path() + "/shot.png",
         "--window-size=1000,700", "file://" + dir.path() + "/page.html"},
        "", {}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    picture shot;
    ASSERT_TRUE(read_png(dir.path() + "/shot.png", shot));
    EXPECT_GT(shot.dark(100, 50, 740, 550), 2000) << "the plot where the page puts it";
    EXPECT_EQ(shot.dark(0, 0, 95, 700) + shot.dark(745, 0, 1000, 700), 0) << "and nothing beside it";
}

}  // namespace

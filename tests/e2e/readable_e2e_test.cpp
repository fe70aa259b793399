// Readable plots, as the files come out: every text inside the page and off
// every other (a PDF's texts by their letters' outlines, an SVG's measured
// glyph by glyph in the font it names), the four classic programs drawing
// their ticks when asked and their old picture when not, and a label with
// a letter beyond ASCII printed as itself.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

struct text_box {
    double x0, y0, x1, y1;
    std::string what;
};

bool overlap(const text_box& a, const text_box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

std::string inflated(const std::string& bytes) {
    z_stream z{};
    inflateInit(&z);
    std::string out;
    char piece[1 << 16];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(piece, sizeof piece - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

// The box of a filled outline's points (on the curve: the ends of m, l and
// c), in the units it is written in; empty (x0 > x1) when it has none.
text_box outline_box(const std::string& content) {
    text_box b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, ""};
    std::istringstream in(content);
    std::string w;
    std::vector<double> numbers;
    while (in >> w) {
        char* e = nullptr;
        const double v = strtod(w.c_str(), &e);
        if (*e == 0) {
            numbers.push_back(v);
            continue;
        }
        if ((w == "m" || w == "l" || w == "c") && numbers.size() >= 2) {
            const double x = numbers[numbers.size() - 2], y = numbers.back();
            b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
            b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
        }
        numbers.clear();
    }
    return b;
}

// Object `n` of a PDF: its dictionary, and its stream opened.
struct pdf_object {
    std::string dict, stream;
};
pdf_object object_of(const std::string& pdf, int n) {
    pdf_object o;
    const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
    const size_t at = pdf.find(head);
    if (at == std::string::npos) return o;
    const size_t body = at + head.size(), end = pdf.find("\nendobj", body);
    const size_t stream = pdf.find(">>\nstream\n", body);
    if (stream == std::string::npos || stream > end) {
        o.dict = pdf.substr(body, end - body);
        return o;
    }
    o.dict = pdf.substr(body, stream + 2 - body);
    const size_t length = std::stoul(o.dict.substr(o.dict.find("/Length ") + 8));
    o.stream = pdf.substr(stream + 10, length);
    if (o.dict.find("/FlateDecode") != std::string::npos) o.stream = inflated(o.stream);
    return o;
}

// The references of a dictionary entry such as /Font << /F0 7 0 R ... >>:
// name to object number.
std::map<std::string, int> references(const std::string& dict, const std::string& entry) {
    std::map<std::string, int> refs;
    const size_t at = dict.find(entry + " << ");
    if (at == std::string::npos) return refs;
    std::istringstream in(dict.substr(at + entry.size() + 4, dict.find(">>", at) - at - entry.size() - 4));
    std::string name, number, zero, r;
    while (in >> name >> number >> zero >> r) refs[name.substr(1)] = std::stoi(number);
    return refs;
}

// The texts of a zelkpdf page, in device units, and the page's size in
// those units.  A label is a text object (BT ... ET) of Type 3 fonts'
// characters, whose procedures hold the letters' outlines; each character
// is its predecessor's width further on.
std::vector<text_box> pdf_texts(const std::string& pdf, double& width, double& height) {
    std::vector<text_box> boxes;
    std::smatch m;
    if (std::regex_search(pdf, m, std::regex("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")))
        width = std::stod(m[1]) / 0.24, height = std::stod(m[2]) / 0.24;
    // Each font's characters: their ink boxes and widths, by code.
    struct character {
        text_box ink;
        double width;
    };
    std::map<std::string, std::vector<character>> fonts;
    const size_t page = pdf.find("/Type /Page ");
    for (const auto& [name, number] : references(pdf.substr(page, pdf.find("endobj", page) - page), "/Font")) {
        const pdf_object font = object_of(pdf, number);
        std::istringstream widths(font.dict.substr(font.dict.find("/Widths [") + 9));
        const std::map<std::string, int> procs = references(font.dict, "/CharProcs");
        std::vector<character>& chars = fonts[name];
        double w;
        for (int code = 0; widths >> w; code++) {
            const pdf_object proc = object_of(pdf, procs.at("c" + std::to_string(code)));
            // (The procedure's first line is its advance: d0.)
            chars.push_back({outline_box(proc.stream.substr(proc.stream.find('\n') + 1)), w});
        }
    }
    const size_t start = pdf.find("stream\n") + 7, end = pdf.find("\nendstream");
    std::istringstream in(inflated(pdf.substr(start, end - start)));
    std::string word, font;
    std::vector<double> numbers;
    text_box label{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, ""};
    double x = 0, y = 0;
    while (in >> word) {
        char* e = nullptr;
        const double v = strtod(word.c_str(), &e);
        if (*e == 0) {
            numbers.push_back(v);
            continue;
        }
        if (word == "Td" && numbers.size() >= 2) {
            x = numbers[numbers.size() - 2], y = numbers.back();
        } else if (word[0] == '/') {
            font = word.substr(1);
        } else if (word[0] == '<' && word.back() == '>') {
            const std::vector<character>& chars = fonts[font];
            for (size_t k = 1; k + 2 < word.size(); k += 2) {
                const character& c = chars.at(std::stoul(word.substr(k, 2), nullptr, 16));
                if (c.ink.x0 <= c.ink.x1) {
                    label.x0 = std::min(label.x0, x + c.ink.x0), label.x1 = std::max(label.x1, x + c.ink.x1);
                    label.y0 = std::min(label.y0, y + c.ink.y0), label.y1 = std::max(label.y1, y + c.ink.y1);
                }
                x += c.width;
            }
        } else if (word == "ET") {
            if (label.x0 <= label.x1) boxes.push_back(label);
            label = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, ""};
        }
        if (word != "Tf") numbers.clear();
    }
    return boxes;
}

// An SVG's texts, each measured glyph by glyph (ink boxes) in DejaVu Sans
// Bold at the file's size; none when the font is not installed.
std::vector<text_box> svg_texts(const std::string& svg, double& width, double& height) {
    std::vector<text_box> boxes;
    std::smatch m;
    if (std::regex_search(svg, m, std::regex("viewBox=\"0 0 ([0-9.]+) ([0-9.]+)\"")))
        width = std::stod(m[1]), height = std::stod(m[2]);
    static FT_Library library = nullptr;
    static FT_Face face = nullptr;
    if (!library) {
        FT_Init_FreeType(&library);
        for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"})
            if (FT_New_Face(library, f, 0, &face) != 0) face = nullptr;
    }
    if (!face) return boxes;
    const double size = 54.3, units = face->units_per_EM;
    const std::regex text("<text x=\"(-?[0-9]+)\" y=\"(-?[0-9]+)\"[^>]*>([^<]*)</text>");
    for (auto i = std::sregex_iterator(svg.begin(), svg.end(), text); i != std::sregex_iterator(); ++i) {
        double x = std::stod((*i)[1]), y = std::stod((*i)[2]);
        std::string s = (*i)[3];
        for (const auto& [entity, c] : {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
            for (size_t at; (at = s.find(entity)) != std::string::npos;) s.replace(at, strlen(entity), c);
        text_box b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, s};
        double pen = x;
        for (size_t k = 0; k < s.size();) {
            // UTF-8 to a code point.
            unsigned char c = s[k];
            uint32_t cp = c;
            int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
            if (extra) cp &= 0x3f >> extra;
            for (int j = 1; j <= extra && k + j < s.size(); j++) cp = (cp << 6) | (s[k + j] & 0x3f);
            k += extra + 1;
            if (FT_Load_Char(face, cp, FT_LOAD_NO_SCALE) != 0) continue;
            const FT_Glyph_Metrics& g = face->glyph->metrics;
            if (g.width > 0) {
                b.x0 = std::min(b.x0, pen + g.horiBearingX * size / units);
                b.x1 = std::max(b.x1, pen + (g.horiBearingX + g.width) * size / units);
                b.y0 = std::min(b.y0, y - g.horiBearingY * size / units);
                b.y1 = std::max(b.y1, y - (g.horiBearingY - g.height) * size / units);
            }
            pen += g.horiAdvance * size / units;
        }
        if (b.x0 <= b.x1) boxes.push_back(b);
    }
    return boxes;
}

class Readable : public ::testing::Test {
protected:
    run_result run(const std::string& program, std::vector<std::string> args) {
        return run_program(path_of(program), args, "", clean_env(), dir.path());
    }
    void write(const std::string& name, const std::string& text) { write_file(dir.path() + "/" + name, text); }
    std::string read(const std::string& name) { return read_file(dir.path() + "/" + name); }
    scratch_dir dir;
};

// Data sets to be read: each with what the reader needs to read it.
struct data_set {
    const char* name;
    std::string data;
    std::vector<std::string> options;
};

std::vector<data_set> data_sets() {
    std::string helix;
    for (int i = 0; i <= 60; i++) {
        char line[80];
        snprintf(line, sizeof line, "%.4f %.4f %.4f\n", std::cos(i * 0.2), std::sin(i * 0.2), i * 0.05);
        helix += line;
    }
    return {
        {"cube", "0 0 0\n1 1 1\n", {}},
        {"helix", helix, {}},
        {"epoch", "1700000000 0 5\n1700000050 0.5 5.5\n1700000100 1 6\n", {"--table", "-s"}},
        {"tiny", "1e-9 2e-9 0\n5e-9 7e-9 1\n", {"--table", "-s"}},
        {"across", "-3 -3 -3\n5 5 5\n", {}},
        {"flat", "0 0 2\n1 1 2\n", {}},
        {"decades", "0 0 1\n0.5 0.5 1000\n1 1 1000000\n", {"--log", "z", "-s"}},
    };
}

// No text over another and all on the page, in the PDF and the SVG, with
// a title and two files (so a key) besides the numbers.
TEST_F(Readable, EveryTextOnThePageAndOffTheOthers) {
    for (const data_set& d : data_sets()) {
        SCOPED_TRACE(d.name);
        write(std::string(d.name) + ".dat", d.data);
        write("other.dat", d.data);
        std::vector<std::string> args = d.options;
        for (const char* a : {"--batch", "--quiet", "--title", "A readable plot"}) args.push_back(a);
        args.push_back(std::string(d.name) + ".dat");
        args.push_back("other.dat");
        ASSERT_EQ(run("zelkpdf", args).status, 0);
        ASSERT_EQ(run("zelksvg", args).status, 0);
        for (const char* ext : {".pdf", ".svg"}) {
            SCOPED_TRACE(ext);
            double width = 0, height = 0;
            const std::string file = read(std::string(d.name) + ext);
            const std::vector<text_box> texts =
                std::string(ext) == ".pdf" ? pdf_texts(file, width, height) : svg_texts(file, width, height);
            if (texts.empty() && std::string(ext) == ".svg") continue;  // (no DejaVu to measure with)
            ASSERT_GE(texts.size(), 8u) << "numbers, titles and the key";
            ASSERT_GT(width, 0);
            for (size_t i = 0; i < texts.size(); i++) {
                const text_box& a = texts[i];
                EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= width && a.y1 <= height)
                    << "\"" << a.what << "\" at " << a.x0 << "," << a.y0 << ".." << a.x1 << "," << a.y1;
                for (size_t j = 0; j < i; j++)
                    EXPECT_FALSE(overlap(a, texts[j]))
                        << "\"" << a.what << "\" (" << i << ") at " << a.x0 << "," << a.y0 << ".." << a.x1 << "," << a.y1
                        << " over \"" << texts[j].what << "\" (" << j << ") at " << texts[j].x0 << "," << texts[j].y0
                        << ".." << texts[j].x1 << "," << texts[j].y1;
            }
        }
    }
}

// The four classic programs: their picture as always without --ticks (no
// number anywhere), and with it, numbers the real readers take.
TEST_F(Readable, TheClassicProgramsDrawTicksWhenAsked) {
    write("cube.dat", "0 0 0\n1 1 1\n");
    for (const char* program : {"zelkps", "zelkhp", "zelkhi", "zelkli"}) {
        SCOPED_TRACE(program);
        const std::string ext = std::string(".") + (std::string(program) == "zelkps"   ? "ps"
                                                    : std::string(program) == "zelkhp" ? "hp"
                                                    : std::string(program) == "zelkhi" ? "hi"
                                                                                         : "li");
        ASSERT_EQ(run(program, {"--batch", "--quiet", "cube.dat"}).status, 0);
        const std::string plain = read("cube" + ext);
        ASSERT_EQ(run(program, {"--batch", "--quiet", "--ticks", "cube.dat"}).status, 0);
        const std::string ticked = read("cube" + ext);
        EXPECT_NE(plain, ticked);
        EXPECT_GT(ticked.size(), plain.size());
        // The numbers 0.2 ... 0.8 appear as texts only with --ticks.
        EXPECT_EQ(plain.find("0.5"), std::string::npos);
        EXPECT_NE(ticked.find("0.5") == std::string::npos && ticked.find("0.4") == std::string::npos, true);
    }
    const std::string gs = find_tool("gs");
    if (!gs.empty()) {
        const run_result r = run_program(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", "cube.ps"},
                                         "", {}, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// Zürich as itself: through Ghostscript from zelkps --utf8 (a font
// reencoded to Latin-1), in the SVG as text, and a character beyond
// Latin-1 as ? with one warning.
TEST_F(Readable, ZurichPrintsAsItself) {
    write("cities.dat", "0 0 0 Zürich\n1 1 1 København\n2 0 1 東京\n");
    run_result r = run("zelkps", {"--batch", "--quiet", "--utf8", "cities.dat"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zelkps: a label has characters this device cannot print; they are printed as ?\n");
    const std::string gs = find_tool("gs");
    REQUIRE_TOOL(gs, "Ghostscript");
    r = run_program(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-sOutputFile=-", "cities.ps"},
                    "", {}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Zürich"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("København"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("??"), std::string::npos) << r.out;
    // Without --utf8, the bytes as they always were.
    ASSERT_EQ(run("zelkps", {"--batch", "--quiet", "cities.dat"}).status, 0);
    EXPECT_NE(read("cities.ps").find("(Z\\303\\274rich)"), std::string::npos);
    ASSERT_EQ(run("zelksvg", {"--batch", "--quiet", "cities.dat"}).status, 0);
    for (const char* city : {"Zürich", "København", "東京"}) EXPECT_NE(read("cities.svg").find(city), std::string::npos);
}

}  // namespace

/*
 * Writes a one-page PDF while it is drawn. begin writes the header and opens object 1, the page's
 * content stream, whose text passes from put into a fixed buffer, then through flush_content's
 * deflate at level 1, then through raw into the file. Path, stroke and fill calls append PDF
 * operators, and colours, width and dashes are written only when they change. Between begin_glyph
 * and end_glyph, put writes into that glyph's own string instead of the stream, and points widen
 * the glyph's box. finish ends the stream, then writes the numbered objects, each glyph's outline,
 * a Type 3 font for every 256 glyphs, the cross-reference table and the trailer.
 */
#include "pdf_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

// deflating_ is true only after begin started the stream and before finish ended it, so the stream
// is ended exactly once.
pdf_file::~pdf_file() {
    if (deflating_) deflateEnd(&z_);
}

// After the first failed write, ok_ stays false, error_ keeps that write's errno, and later writes
// are skipped. offset_ counts every byte handed over, and the object offsets and the stream's
// length are taken from it.
void pdf_file::raw(const char* s, size_t n) {
    if (!ok_) return;
    if (fwrite(s, 1, n, out_) != n) ok_ = false, error_ = errno;
    offset_ += static_cast<long long>(n);
}

void pdf_file::raw(const std::string& s) { raw(s.data(), s.size()); }

// Returns false if zlib cannot start. Every other call needs begin to have been called first.
bool pdf_file::begin(FILE* out, int width, int height, double points_per_unit) {
    out_ = out;
    width_ = width, height_ = height, points_per_unit_ = points_per_unit;
    // Level 1: the numbers of a plot pack to a third of their size at any
    // level, and the higher levels cost several times the time for a few
    // per cent.
    if (deflateInit(&z_, 1) != Z_OK) return ok_ = false;
    deflating_ = true;
    packed_.resize(1 << 16);
    raw("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    // Object 1 is the content stream. Its length is a reference to object 2, because the length is
    // known only once finish has packed the last byte.
    objects_.push_back(offset_);
    raw("1 0 obj\n<< /Length 2 0 R /Filter /FlateDecode >>\nstream\n");
    content_start_ = offset_;
    // Units to points, y upward; round ends and joins, so dots show.
    char head[160];
    // The matrix flips y and scales. With 72/300 points per unit and a height of 1874 units, a
    // unit point (x, y) lands at (0.24x, 449.76 − 0.24y), so y = 0 is the top of the media box.
    snprintf(head, sizeof head, "%.6g 0 0 %.6g 0 %.6g cm 1 J 1 j\n", points_per_unit, -points_per_unit,
             height * points_per_unit);
    put(head);
    // A white sheet, whatever the reader's background.
    snprintf(head, sizeof head, "1 g 0 0 %d %d re f\n", width, height);
    put(head);
    // "1 g" made the fill colour white, so a later white fill_colour writes nothing.
    fill_rgb_[0] = fill_rgb_[1] = fill_rgb_[2] = 1;
    return ok_;
}

// Deflates the buffer's bytes. The loop repeats while deflate fills packed_ completely, since more
// output may still be waiting. put calls this with Z_NO_FLUSH when the buffer is full, and finish
// calls it with Z_FINISH.
void pdf_file::flush_content(int mode) {
    z_.next_in = reinterpret_cast<Bytef*>(buffer_);
    z_.avail_in = static_cast<uInt>(used_);
    do {
        z_.next_out = packed_.data();
        z_.avail_out = static_cast<uInt>(packed_.size());
        deflate(&z_, mode);
        raw(reinterpret_cast<const char*>(packed_.data()), packed_.size() - z_.avail_out);
    } while (z_.avail_out == 0);
    used_ = 0;
}

void pdf_file::put(const char* s, size_t n) {
    // While a glyph is being captured, everything goes into its outline, not into the page stream.
    if (capture_) {
        capture_->append(s, n);
        return;
    }
    while (n) {
        // The buffer is flushed only when full, so a long string is copied across several flushes.
        if (used_ == sizeof buffer_) flush_content(Z_NO_FLUSH);
        const size_t take = std::min(n, sizeof buffer_ - used_);
        memcpy(buffer_ + used_, s, take);
        used_ += take, s += take, n -= take;
    }
}

void pdf_file::put(const char* s) { put(s, strlen(s)); }

// Digits are written backwards from the array's end. The negative case negates in unsigned
// arithmetic, so LONG_MIN has no signed overflow.
void pdf_file::put_int(long v) {
    char digits[24];
    char* p = digits + sizeof digits;
    const bool negative = v < 0;
    unsigned long u = negative ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do *--p = static_cast<char>('0' + u % 10), u /= 10;
    while (u);
    if (negative) *--p = '-';
    put(p, static_cast<size_t>(digits + sizeof digits - p));
}

// Non-finite values become 0, and the clamp keeps v * 100 within long for lround. Trailing zeros
// are dropped: 2.5 gives 250 hundredths, so "2" then ".5"; 3 gives "3"; −0.07 gives "-", "0",
// ".07". The sign is written separately because put_int(0) would lose it.
void pdf_file::put_fixed(double v) {
    if (!std::isfinite(v)) v = 0;
    v = std::clamp(v, -1e9, 1e9);
    const long hundredths = std::lround(v * 100);
    if (hundredths % 100 == 0) return put_int(hundredths / 100);
    if (hundredths < 0) put("-", 1);
    const long a = std::labs(hundredths);
    put_int(a / 100);
    char frac[3] = {'.', static_cast<char>('0' + a % 100 / 10), static_cast<char>('0' + a % 10)};
    put(frac, a % 10 ? 3 : 2);
}

void pdf_file::put_colour(const double rgb[3], const char* op) {
    char s[64];
    snprintf(s, sizeof s, "%.3g %.3g %.3g %s\n", rgb[0], rgb[1], rgb[2], op);
    put(s);
}

// Each setting is compared with the last one written, so a run in the same style adds no
// operators. Widths compare exactly, and dashes compare as their written text.
void pdf_file::stroke_style(const double rgb[3], double width, const double* dashes, int n) {
    if (memcmp(rgb, stroke_rgb_, sizeof stroke_rgb_) != 0) {
        memcpy(stroke_rgb_, rgb, sizeof stroke_rgb_);
        put_colour(rgb, "RG");
    }
    if (width != stroke_width_) {
        stroke_width_ = width;
        put_fixed(width);
        put(" w\n");
    }
    std::string d = "[";
    for (int i = 0; i < n; i++) {
        char s[32];
        snprintf(s, sizeof s, i ? " %.2f" : "%.2f", dashes[i]);
        d += s;
    }
    d += "] 0 d";
    if (d != dashes_) {
        dashes_ = d;
        put(d.c_str());
        put("\n");
    }
}

void pdf_file::move_to(int x, int y) {
    put_int(x);
    put(" ", 1);
    put_int(y);
    put(" m\n", 3);
}

void pdf_file::line_to(int x, int y) {
    put_int(x);
    put(" ", 1);
    put_int(y);
    put(" l\n", 3);
}

void pdf_file::stroke() { put("S\n", 2); }

void pdf_file::fill_colour(const double rgb[3]) {
    if (memcmp(rgb, fill_rgb_, sizeof fill_rgb_) == 0) return;
    memcpy(fill_rgb_, rgb, sizeof fill_rgb_);
    put_colour(rgb, "rg");
}

// Only while capturing: the first point of a glyph starts its box, and later ones widen it.
void pdf_file::take_point(double x, double y) {
    if (!capture_) return;
    if (!capture_inked_) {
        capture_box_[0] = capture_box_[2] = x, capture_box_[1] = capture_box_[3] = y;
        capture_inked_ = true;
    }
    capture_box_[0] = std::min(capture_box_[0], x), capture_box_[2] = std::max(capture_box_[2], x);
    capture_box_[1] = std::min(capture_box_[1], y), capture_box_[3] = std::max(capture_box_[3], y);
}

// These double-valued forms feed the glyph's box and count its subpaths. The integer forms above
// never do.
void pdf_file::move_to(double x, double y) {
    if (capture_) capture_subpaths_++;
    take_point(x, y);
    put_fixed(x);
    put(" ", 1);
    put_fixed(y);
    put(" m\n", 3);
}

void pdf_file::line_to(double x, double y) {
    take_point(x, y);
    put_fixed(x);
    put(" ", 1);
    put_fixed(y);
    put(" l\n", 3);
}

// A Bézier curve lies within the hull of its points, so the control points bound it.
void pdf_file::curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
    // A curve lies within its control points.
    take_point(x1, y1), take_point(x2, y2), take_point(x3, y3);
    for (double v : {x1, y1, x2, y2, x3}) {
        put_fixed(v);
        put(" ", 1);
    }
    put_fixed(y3);
    put(" c\n", 3);
}

void pdf_file::close_path() { put("h\n", 2); }

void pdf_file::fill() { put("f\n", 2); }

// From here until end_glyph, put writes into this new glyph's content.
void pdf_file::begin_glyph() {
    glyphs_.push_back({});
    capture_ = &glyphs_.back().content;
    capture_inked_ = false;
    capture_subpaths_ = 0;
}

// The returned number is the glyph's index in glyphs_. A glyph with no points keeps an empty
// outline and a zero box.
int pdf_file::end_glyph(double advance, uint32_t code_point) {
    capture_ = nullptr;
    glyph& g = glyphs_.back();
    g.advance = advance;
    g.code_point = code_point;
    g.inked = capture_inked_;
    if (!g.inked) {
        g.content.clear();
        g.box[0] = g.box[1] = g.box[2] = g.box[3] = 0;
        return static_cast<int>(glyphs_.size() - 1);
    }
    // A glyph of one subpath (a hyphen, a period: a rectangle) gets a
    // second one of no area: readers snap a lone filled rectangle to the
    // pixel grid ("stroke adjustment"), which the same outline among a
    // label's other letters never was.
    if (capture_subpaths_ == 1 && g.content.size() >= 2 && g.content.compare(g.content.size() - 2, 2, "f\n") == 0) {
        g.content.resize(g.content.size() - 2);
        // The first point's text up to " m", for example "12.5 -3". The added move and line to
        // that same point form the second, arealess subpath.
        const std::string first = g.content.substr(0, g.content.find(" m"));  // the first point, as written
        g.content += first + " m " + first + " l\nf\n";
    }
    // The box as written, a hundredth wider on every side than the points.
    g.box[0] = std::floor(capture_box_[0] * 100 - 1) / 100, g.box[1] = std::floor(capture_box_[1] * 100 - 1) / 100;
    g.box[2] = std::ceil(capture_box_[2] * 100 + 1) / 100, g.box[3] = std::ceil(capture_box_[3] * 100 + 1) / 100;
    return static_cast<int>(glyphs_.size() - 1);
}

// A glyph number splits into a font (number / 256, shown as /F<n>) and a one-byte code (number %
// 256). Glyph 300, for example, is code 2c of /F1. A font is selected only when it differs from
// text_font_, which lasts across text blocks.
void pdf_file::show_glyphs(double x, double y, const int* glyphs, size_t n) {
    static const char hex[] = "0123456789abcdef";
    put("BT ", 3);
    put_fixed(x);
    put(" ", 1);
    put_fixed(y);
    put(" Td", 3);
    for (size_t i = 0; i < n;) {
        // A run of one font's characters.
        const int font = glyphs[i] / 256;
        if (font != text_font_) {
            text_font_ = font;
            put(" /F", 3);
            put_int(font);
            put(" 1 Tf", 5);
        }
        put(" <", 2);
        char codes[512];
        size_t used = 0;
        for (; i < n && glyphs[i] / 256 == font; i++) {
            const int code = glyphs[i] % 256;
            codes[used++] = hex[code >> 4];
            codes[used++] = hex[code & 15];
            // 512 hex characters are 256 codes. The buffer is written out when full, so a long run
            // of one font fits.
            if (used == sizeof codes) put(codes, used), used = 0;
        }
        put(codes, used);
        put("> Tj", 4);
    }
    put(" ET\n", 4);
}

// Objects are numbered 1 content, 2 length, 3 catalog, 4 pages, 5 page, 6 info, 7 to 6+N the N
// glyph outlines, then a font and its ToUnicode map for each font. Each offset is pushed just
// before its object is written, so objects_[k] belongs to object k+1.
bool pdf_file::finish(const std::string& creator, const std::string& date) {
    flush_content(Z_FINISH);
    deflateEnd(&z_);
    deflating_ = false;
    // The packed length alone: content_start_ was taken right after the "stream" line.
    const long long length = offset_ - content_start_;
    raw("\nendstream\nendobj\n");
    char s[400];
    auto object = [&](const char* body) {
        objects_.push_back(offset_);
        snprintf(s, sizeof s, "%zu 0 obj\n%s\nendobj\n", objects_.size(), body);
        raw(s);
    };
    snprintf(s, sizeof s, "%lld", length);
    object(std::string(s).c_str());                                   // 2: the length
    object("<< /Type /Catalog /Pages 4 0 R >>");                      // 3
    object("<< /Type /Pages /Kids [5 0 R] /Count 1 >>");              // 4
    // The glyphs follow the information, from object 7 on: each glyph's
    // outline, then the fonts of 256 glyphs each, each font followed by its
    // characters' meaning.
    const size_t glyph_count = glyphs_.size(), fonts = (glyph_count + 255) / 256;
    std::string resources = "<< ";
    if (fonts) {
        resources += "/Font << ";
        for (size_t f = 0; f < fonts; f++)
            resources += "/F" + std::to_string(f) + " " + std::to_string(7 + glyph_count + 2 * f) + " 0 R ";
        resources += ">> ";
    }
    resources += ">>";
    char page[200];
    snprintf(page, sizeof page, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 %.4g %.4g] /Contents 1 0 R /Resources ",
             width_ * points_per_unit_, height_ * points_per_unit_);
    // The page is written without the object helper, since its resources may run past the 400
    // bytes of s.
    objects_.push_back(offset_);
    raw("5 0 obj\n" + std::string(page) + resources + " >>\nendobj\n");  // 5
    // The creator in a PDF string: only letters, digits, spaces and dots
    // come here, but the brackets and backslash are escaped all the same.
    std::string info = "<< /Creator (";
    for (char c : creator) {
        if (c == '(' || c == ')' || c == '\\') info += '\\';
        info += c;
    }
    info += ") /CreationDate (" + date + ") >>";
    object(info.c_str());  // 6
    // Two decimals with trailing zeros and a bare point removed: 12.50 gives "12.5", and −0.001
    // gives "-0", which becomes "0".
    auto number = [](double v) {
        char t[32];
        snprintf(t, sizeof t, "%.2f", v);
        std::string n = t;
        while (n.back() == '0') n.pop_back();
        if (n.back() == '.') n.pop_back();
        return n == "-0" ? std::string("0") : n;
    };
    for (const glyph& g : glyphs_) {
        // The advance, then the outline in the fill colour of the text
        // (d0: a glyph the reader draws, not caches).
        char advance[64];
        snprintf(advance, sizeof advance, "%.17g 0 d0\n", g.advance);
        const std::string content = advance + g.content;
        // An outline packs to a third or less.
        uLongf packed = compressBound(static_cast<uLong>(content.size()));
        std::vector<unsigned char> bytes(packed);
        const bool deflated = compress2(bytes.data(), &packed, reinterpret_cast<const Bytef*>(content.data()),
                                        static_cast<uLong>(content.size()), 9) == Z_OK;
        snprintf(s, sizeof s, "%zu 0 obj\n<< /Length %lu%s >>\nstream\n", objects_.size() + 1,
                 deflated ? static_cast<unsigned long>(packed) : static_cast<unsigned long>(content.size()),
                 deflated ? " /Filter /FlateDecode" : "");
        objects_.push_back(offset_);
        raw(s);
        if (deflated)
            raw(reinterpret_cast<const char*>(bytes.data()), packed);
        else
            raw(content);
        raw("\nendstream\nendobj\n");
    }
    // The font's box is the union of its inked glyphs' boxes, and any glyph without ink adds
    // nothing. The identity FontMatrix makes glyph units the same as page units, and Widths lists
    // the advances.
    for (size_t f = 0; f < fonts; f++) {
        const size_t first = f * 256, last = std::min(glyph_count, first + 256);
        double box[4] = {0, 0, 0, 0};
        bool any = false;
        std::string procs, names, widths;
        for (size_t g = first; g < last; g++) {
            const std::string name = "/c" + std::to_string(g - first);
            procs += name + " " + std::to_string(7 + g) + " 0 R ";
            names += name + " ";
            char w[32];
            snprintf(w, sizeof w, "%.17g ", glyphs_[g].advance);
            widths += w;
            if (!glyphs_[g].inked) continue;
            const double* b = glyphs_[g].box;
            if (!any) box[0] = b[0], box[1] = b[1], box[2] = b[2], box[3] = b[3], any = true;
            box[0] = std::min(box[0], b[0]), box[1] = std::min(box[1], b[1]);
            box[2] = std::max(box[2], b[2]), box[3] = std::max(box[3], b[3]);
        }
        objects_.push_back(offset_);
        const size_t font_object = objects_.size();
        raw(std::to_string(font_object) + " 0 obj\n<< /Type /Font /Subtype /Type3 /FontBBox [" + number(box[0]) + " " +
            number(box[1]) + " " + number(box[2]) + " " + number(box[3]) +
            "] /FontMatrix [1 0 0 1 0 0] /CharProcs << " + procs + ">> /Encoding << /Type /Encoding /Differences [0 " +
            names + "] >> /FirstChar 0 /LastChar " + std::to_string(last - first - 1) + " /Widths [" + widths +
            "] /Resources << >> /ToUnicode " + std::to_string(font_object + 1) + " 0 R >>\nendobj\n");
        // Each character's code point, in UTF-16 as a ToUnicode map has it.
        std::string map =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<00> <ff>\nendcodespacerange\n";
        // Characters are mapped in blocks of at most 100 entries. A value beyond U+10FFFF or a
        // surrogate becomes U+FFFD. A code point above U+FFFF is written as a pair: 0x1F600 leaves
        // 0xF600, and F600 >> 10 is 3D, giving d83d, while F600 & 3FF is 200, giving de00.
        for (size_t g = first; g < last; g += 100) {
            const size_t end_of_block = std::min(last, g + 100);
            map += std::to_string(end_of_block - g) + " beginbfchar\n";
            for (size_t k = g; k < end_of_block; k++) {
                uint32_t cp = glyphs_[k].code_point;
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
                char line[40];
                if (cp < 0x10000)
                    snprintf(line, sizeof line, "<%02zx> <%04x>\n", k - first, cp);
                else
                    snprintf(line, sizeof line, "<%02zx> <%04x%04x>\n", k - first, 0xD800 + ((cp - 0x10000) >> 10),
                             0xDC00 + ((cp - 0x10000) & 0x3FF));
                map += line;
            }
            map += "endbfchar\n";
        }
        map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        objects_.push_back(offset_);
        raw(std::to_string(objects_.size()) + " 0 obj\n<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map +
            "\nendstream\nendobj\n");
    }
    // Entry 0 is the free head, followed by one entry per object in numbering order. /Size counts
    // both.
    const long long xref = offset_;
    snprintf(s, sizeof s, "xref\n0 %zu\n0000000000 65535 f \n", objects_.size() + 1);
    raw(s);
    for (long long at : objects_) {
        snprintf(s, sizeof s, "%010lld 00000 n \n", at);
        raw(s);
    }
    snprintf(s, sizeof s, "trailer\n<< /Size %zu /Root 3 0 R /Info 6 0 R >>\nstartxref\n%lld\n%%%%EOF\n",
             objects_.size() + 1, xref);
    raw(s);
    return ok_;
}

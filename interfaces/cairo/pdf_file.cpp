/*
 * Writes a one-page PDF in a single pass. begin writes the header and opens object 1, whose
 * content stream is gathered in buffer_, deflated through zlib and written out whenever the buffer
 * fills. The drawing calls append PDF operators to that buffer, skipping colour, width and dash
 * settings equal to the last ones sent. finish ends the stream, then writes objects 2 to 6, the
 * cross-reference table built from objects_ and the trailer. Calls must run begin, then drawing,
 * then finish; after a failed write, later writes are dropped and finish returns false.
 */
#include "pdf_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

// deflating_ keeps deflateEnd from running on a stream that was never set up or that finish
// already ended.
pdf_file::~pdf_file() {
    if (deflating_) deflateEnd(&z_);
}

void pdf_file::raw(const char* s, size_t n) {
    if (!ok_) return;
    if (fwrite(s, 1, n, out_) != n) ok_ = false, error_ = errno;
    // offset_ counts only bytes actually written; the cross-reference entries and the stream's
    // length are taken from it.
    offset_ += static_cast<long long>(n);
}

void pdf_file::raw(const std::string& s) { raw(s.data(), s.size()); }

bool pdf_file::begin(FILE* out, int width, int height, double points_per_unit) {
    out_ = out;
    width_ = width, height_ = height, points_per_unit_ = points_per_unit;
    // Level 1: the numbers of a plot pack to a third of their size at any
    // level, and the higher levels cost several times the time for a few
    // per cent.
    if (deflateInit(&z_, 1) != Z_OK) return ok_ = false;
    // When deflateInit fails, begin returns false with nothing written and deflating_ still false.
    deflating_ = true;
    packed_.resize(1 << 16);
    raw("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    // Object 1's Length is an indirect reference to object 2, since the packed size is known only
    // in finish.
    objects_.push_back(offset_);
    raw("1 0 obj\n<< /Length 2 0 R /Filter /FlateDecode >>\nstream\n");
    content_start_ = offset_;
    // Units to points, y upward; round ends and joins, so dots show.
    char head[160];
    // With 0.24 points a unit and a height of 3000 this gives "0.24 0 0 -0.24 0 720 cm", so unit y
    // 0 lands at the page's top edge.
    snprintf(head, sizeof head, "%.6g 0 0 %.6g 0 %.6g cm 1 J 1 j\n", points_per_unit, -points_per_unit,
             height * points_per_unit);
    put(head);
    // A white sheet, whatever the reader's background.
    snprintf(head, sizeof head, "1 g 0 0 %d %d re f\n", width, height);
    put(head);
    // "1 g" has already set a white fill, so a later white fill_colour sends nothing.
    fill_rgb_[0] = fill_rgb_[1] = fill_rgb_[2] = 1;
    return ok_;
}

void pdf_file::flush_content(int mode) {
    z_.next_in = reinterpret_cast<Bytef*>(buffer_);
    z_.avail_in = static_cast<uInt>(used_);
    // deflate may have more output than packed_ holds, so the loop runs again while the output
    // area comes back full; under Z_FINISH this drains the stream's end.
    do {
        z_.next_out = packed_.data();
        z_.avail_out = static_cast<uInt>(packed_.size());
        deflate(&z_, mode);
        raw(reinterpret_cast<const char*>(packed_.data()), packed_.size() - z_.avail_out);
    } while (z_.avail_out == 0);
    used_ = 0;
}

void pdf_file::put(const char* s, size_t n) {
    while (n) {
        if (used_ == sizeof buffer_) flush_content(Z_NO_FLUSH);
        const size_t take = std::min(n, sizeof buffer_ - used_);
        memcpy(buffer_ + used_, s, take);
        used_ += take, s += take, n -= take;
    }
}

void pdf_file::put(const char* s) { put(s, strlen(s)); }

void pdf_file::put_int(long v) {
    char digits[24];
    char* p = digits + sizeof digits;
    const bool negative = v < 0;
    // Negating in unsigned arithmetic keeps the most negative long from overflowing.
    unsigned long u = negative ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do *--p = static_cast<char>('0' + u % 10), u /= 10;
    while (u);
    if (negative) *--p = '-';
    put(p, static_cast<size_t>(digits + sizeof digits - p));
}

void pdf_file::put_fixed(double v) {
    if (!std::isfinite(v)) v = 0;
    v = std::clamp(v, -1e9, 1e9);
    // For example, 1.25 gives 125 and writes "1.25"; 2.5 gives 250 and writes "2.5"; -0.5 gives
    // -50 and writes "-0.5"; 3 gives 300 and writes "3".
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

void pdf_file::stroke_style(const double rgb[3], double width, const double* dashes, int n) {
    // The doubles are compared byte for byte; the -1 starting values force the first call to send
    // every setting.
    if (memcmp(rgb, stroke_rgb_, sizeof stroke_rgb_) != 0) {
        memcpy(stroke_rgb_, rgb, sizeof stroke_rgb_);
        put_colour(rgb, "RG");
    }
    if (width != stroke_width_) {
        stroke_width_ = width;
        put_fixed(width);
        put(" w\n");
    }
    // The dash array is rebuilt on each call and compared as text; a solid line gives "[] 0 d",
    // the default, so nothing is sent.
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

void pdf_file::move_to(double x, double y) {
    put_fixed(x);
    put(" ", 1);
    put_fixed(y);
    put(" m\n", 3);
}

void pdf_file::line_to(double x, double y) {
    put_fixed(x);
    put(" ", 1);
    put_fixed(y);
    put(" l\n", 3);
}

void pdf_file::curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
    for (double v : {x1, y1, x2, y2, x3}) {
        put_fixed(v);
        put(" ", 1);
    }
    put_fixed(y3);
    put(" c\n", 3);
}

void pdf_file::close_path() { put("h\n", 2); }

void pdf_file::fill() { put("f\n", 2); }

bool pdf_file::finish(const std::string& creator, const std::string& date) {
    flush_content(Z_FINISH);
    deflateEnd(&z_);
    deflating_ = false;
    // This difference is the packed stream's size, counted before "\nendstream" is written.
    const long long length = offset_ - content_start_;
    raw("\nendstream\nendobj\n");
    char s[400];
    // Each object's number is objects_.size() after the push, so these calls must stay in the
    // order 2 to 6 to match the fixed references.
    auto object = [&](const char* body) {
        objects_.push_back(offset_);
        snprintf(s, sizeof s, "%zu 0 obj\n%s\nendobj\n", objects_.size(), body);
        raw(s);
    };
    snprintf(s, sizeof s, "%lld", length);
    object(std::string(s).c_str());                                   // 2: the length
    object("<< /Type /Catalog /Pages 4 0 R >>");                      // 3
    object("<< /Type /Pages /Kids [5 0 R] /Count 1 >>");              // 4
    char page[200];
    snprintf(page, sizeof page,
             "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 %.4g %.4g] /Contents 1 0 R /Resources << >> >>",
             width_ * points_per_unit_, height_ * points_per_unit_);
    object(page);  // 5
    // The creator in a PDF string: only letters, digits, spaces and dots
    // come here, but the brackets and backslash are escaped all the same.
    std::string info = "<< /Creator (";
    for (char c : creator) {
        if (c == '(' || c == ')' || c == '\\') info += '\\';
        info += c;
    }
    info += ") /CreationDate (" + date + ") >>";
    object(info.c_str());  // 6
    const long long xref = offset_;
    // Entry 0 is the free head of the list, hence one more than the objects; each entry is exactly
    // 20 bytes.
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

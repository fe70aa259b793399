// A one-page PDF of strokes and filled outlines, written as it is drawn.
// Text is glyphs' outlines: each glyph's outline is defined once in the
// file, as a character of a Type 3 font, and a label is text that shows
// them, so that a long label, or a million short ones, costs a few bytes a
// letter.
// The page's content stream goes through deflate straight to the file, so a
// plot of a million segments costs a few bytes of arithmetic each, where a
// general PDF library would hold the page and print every number as a
// double.  The coordinates are the device's: whole units, y downward, turned
// into PDF points by the page's first transformation.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class pdf_file {
public:
    pdf_file() = default;
    pdf_file(const pdf_file&) = delete;
    pdf_file& operator=(const pdf_file&) = delete;
    ~pdf_file();

    // Starts the file: a page of `width` by `height` units, `points_per_unit`
    // PDF points each. False when the file refused the bytes.
    bool begin(FILE* out, int width, int height, double points_per_unit);

    // The stroke of the lines that follow: colour, width in units and dashes
    // (n lengths in units; 0 for solid). Sent only when it changes.
    void stroke_style(const double rgb[3], double width, const double* dashes, int n);
    void move_to(int x, int y);
    void line_to(int x, int y);
    void stroke();

    // A filled outline, in units (fractions kept to a hundredth).
    void fill_colour(const double rgb[3]);
    void move_to(double x, double y);
    void line_to(double x, double y);
    void curve_to(double x1, double y1, double x2, double y2, double x3, double y3);
    void close_path();
    void fill();

    // A glyph, given between begin_glyph and end_glyph: its outline with
    // move_to, line_to, curve_to, close_path and fill (in units, relative
    // to its origin, y downward; none for a space), its advance along x,
    // and the character it stands for (for readers that copy or search
    // the text).  It is kept for the end of the file; its number is
    // returned.
    void begin_glyph();
    int end_glyph(double advance, uint32_t code_point);
    bool glyph_inked(int glyph) const { return glyphs_[static_cast<size_t>(glyph)].inked; }
    // The ink box of an inked glyph: x0, y0, x1, y1 relative to its origin.
    const double* glyph_box(int glyph) const { return glyphs_[static_cast<size_t>(glyph)].box; }
    // Text: the first glyph at (x, y), each next one its predecessor's
    // advance further along x, filled in the fill colour in force.
    void show_glyphs(double x, double y, const int* glyphs, size_t n);

    // Ends the page and the file, with `creator` and `date` (PDF's
    // D:YYYYMMDDHHmmSSZ form) in its information. False when a write failed.
    bool finish(const std::string& creator, const std::string& date);
    // The system's reason for the first failed write, or 0.
    int error() const { return error_; }

private:
    void put(const char* s, size_t n);
    void put(const char* s);
    void put_int(long v);
    void put_fixed(double v);  // to a hundredth
    void put_colour(const double rgb[3], const char* op);
    void flush_content(int mode);
    void raw(const std::string& s);
    void raw(const char* s, size_t n);

    FILE* out_ = nullptr;
    bool ok_ = true;
    int error_ = 0;
    bool deflating_ = false;
    z_stream z_{};
    long long offset_ = 0;            // bytes written so far
    std::vector<long long> objects_;  // each object's offset
    long long content_start_ = 0;
    char buffer_[1 << 16];            // content before deflate
    size_t used_ = 0;
    std::vector<unsigned char> packed_;
    int width_ = 0, height_ = 0;
    double points_per_unit_ = 1;
    // What the content stream has set, so that runs of one style say it once.
    double stroke_rgb_[3] = {-1, -1, -1}, fill_rgb_[3] = {-1, -1, -1};
    double stroke_width_ = -1;
    std::string dashes_ = "[] 0 d";
    // The glyphs, written after the page as the characters of Type 3
    // fonts of 256 each.
    struct glyph {
        std::string content;  // the outline, filled
        double box[4];
        bool inked;
        double advance;
        uint32_t code_point;
    };
    std::vector<glyph> glyphs_;
    int text_font_ = -1;  // the font the text state has (Tf)
    std::string* capture_ = nullptr;  // where put writes while a glyph is given
    double capture_box_[4] = {0, 0, 0, 0};
    bool capture_inked_ = false;
    int capture_subpaths_ = 0;
    void take_point(double x, double y);
};

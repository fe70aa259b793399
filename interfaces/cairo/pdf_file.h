// A one-page PDF of strokes and filled outlines, written as it is drawn.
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
};

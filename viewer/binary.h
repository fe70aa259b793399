// Binary input for large data: NumPy .npy files (float32 or float64, N rows
// of 3 or more columns, the first three x, y, z) and raw little-endian
// float32 x, y, z triples (--binary xyz).  The files are mapped into memory,
// never read into it: a hundred million points cost their pages, not a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "density.h"

class zelk_error;
struct plot_data;
struct request;

// Where the values of a binary file lie.
struct binary_layout {
    bool float64 = false;  // else float32
    bool fortran = false;  // column after column (x's, then y's, ...), else row after row
    int64_t rows = 0, cols = 0;
    uint64_t data_offset = 0;  // bytes before the first value
    uint64_t data_bytes() const { return static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) * (float64 ? 8 : 4); }
};

// The layout an .npy file's first `n` bytes announce (its magic, version,
// and the header's dictionary: descr '<f4' or '<f8', fortran_order, shape
// (N, C) with C at least 3).  False with the reason in `why` when they are
// not such a header (or not all of it is in the `n` bytes).
bool parse_npy_header(const unsigned char* p, size_t n, binary_layout& out, std::string& why);

// The layout of raw float32 x, y, z triples filling `size` bytes; false
// with `why` when the size is not a whole number of them.
bool raw_xyz_layout(uint64_t size, binary_layout& out, std::string& why);

// Whether the request reads binary files (--binary xyz, or files named .npy).
bool binary_input(const request& r);

// The ranges, and the points with three finite values, of rows
// first..last - 1 of a binary file, on every core; `inside`: those inside
// the ranges the request gives.
// What a scan of some rows found: each axis's least and greatest finite
// values, the points with three finite values, and those of them inside
// the ranges the request gives.
struct binary_scan {
    double min[3], max[3];
    int64_t points = 0, inside = 0;
    binary_scan();
    void merge(const binary_scan& o);
};

// A binary file mapped into memory (unmapped when the last holder goes).
class binary_file {
public:
    ~binary_file();
    binary_file(const binary_file&) = delete;
    binary_file& operator=(const binary_file&) = delete;
    // Maps the file open on `fd` (named `name` in messages) as an .npy file,
    // or as raw triples: a zelk_error (status 1) where it is not one.
    static std::shared_ptr<binary_file> map(int fd, const char* name, bool raw_xyz);

    const binary_layout& layout() const { return layout_; }
    int64_t rows() const { return layout_.rows; }
    // Rows first..last - 1 counted under a view into counts.
    void count(const density_view& v, int64_t first, int64_t last, uint64_t* counts) const;
    // Point i's coordinates.
    void point(int64_t i, double xyz[3]) const;
    // Rows first..last - 1 scanned into `out`.
    void scan(int64_t first, int64_t last, const request& r, binary_scan& out) const;

private:
    binary_file() = default;
    void* map_ = nullptr;
    size_t map_size_ = 0;
    const unsigned char* values_ = nullptr;
    binary_layout layout_;
};

// The scan of rows first..last - 1 of a mapped file, on every core.
binary_scan scan_binary(const binary_file& f, int64_t first, int64_t last, const request& r);

// Binary files' points, not held: counted where they lie, on every core.
class binary_source : public point_source {
public:
    void add(std::shared_ptr<binary_file> f) { files_.push_back(std::move(f)); }
    void count(const density_view& v, uint64_t* counts) override;

private:
    std::vector<std::shared_ptr<binary_file>> files_;
};

// This process's share of a binary file's rows, read with pread rather than
// mapped (for reading beside other processes: zelkpng-mpi): rows
// rows * rank / ranks up to rows * (rank + 1) / ranks.
class binary_part {
public:
    // The file open on `fd` (kept open, as a copy of it), its header read;
    // a zelk_error where it is not a binary file of points.
    static std::shared_ptr<binary_part> open(int fd, const char* name, bool raw_xyz, int rank, int ranks);
    ~binary_part();
    binary_part(const binary_part&) = delete;
    binary_part& operator=(const binary_part&) = delete;
    // The share's ranges and points; a zelk_error where it cannot be read.
    binary_scan scan(const request& r) const;
    // The share's points counted under a view (read again).
    void count(const density_view& v, uint64_t* counts) const;
    const binary_layout& layout() const { return layout_; }
    int64_t first = 0, last = 0;

private:
    binary_part() = default;
    // Rows first..last - 1 chunk by chunk: f(x, y, z, stride, n) of each.
    template <typename T, typename F>
    void each_chunk(F f) const;
    int fd_ = -1;
    std::string name_;
    binary_layout layout_;
};

// Binary files read by several processes, each its own share of the rows
// (zelkpng-mpi): the reading tells it what each file gave this process, and
// it combines that with what the others found, and gives the points'
// source (which counts this process's points and sums every process's).
class binary_sharing {
public:
    virtual ~binary_sharing() = default;
    int rank = 0, ranks = 1;
    // Every process calls it for each file, in order: this process's scan,
    // or the error that kept it from reading its share (null: none).  The
    // scan becomes every process's; a zelk_error on every process when any
    // could not read its share.
    virtual void combine(binary_scan& s, const zelk_error* failure, const char* name) = 0;
    // This process's share of a file, read.
    virtual void add(std::shared_ptr<binary_part> part) = 0;
    virtual std::shared_ptr<point_source> source() = 0;
};

// One binary file read into the plot's data: mapped and scanned, and with
// --density left where it is (the data's point source), else its points
// copied into the held arrays (a data set of its own).  The scan's figures.
binary_scan read_binary_file(const request& r, int fd, const char* name, plot_data& data);

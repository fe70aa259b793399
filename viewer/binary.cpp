/*
 * Reads point clouds from .npy files or raw float32 x, y, z triples in one of two ways. A lone
 * process maps the whole file and scans or counts its rows over up to eight threads. A process
 * that shares the file with others reads only its own slice of rows, chunk by chunk, with pread.
 * parse_npy_header checks the magic, the version and the header dictionary and produces a
 * binary_layout; both binary_file::map and binary_part::open turn that layout into where the
 * values start. read_binary_file picks the shared path, the density path (the file stays mapped as
 * a point source), or copying every point into plot_data with holes marked.
 */
#include "binary.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "error.h"
#include "plot_data.h"
#include "request.h"
#include "table.h"

namespace {

// ---- the .npy header's dictionary ------------------------------------------------

// A Python literal of the few forms a header holds, read left to right.
struct literal_reader {
    // p is the next unread character and end is one past the header text; fail stores its message
    // in why.
    const char* p;
    const char* end;
    std::string& why;

    // Every reading method calls this first, so whitespace is allowed between any two tokens, and
    // numpy's trailing space padding and newline are skipped.
    void spaces() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) p++;
    }
    // Consumes c only when it is the next non-space character; on false, p is left just after the
    // skipped spaces.
    bool take(char c) {
        spaces();
        if (p < end && *p == c) {
            p++;
            return true;
        }
        return false;
    }
    // Always returns false, so callers can report and stop in one `return fail(...)`.
    bool fail(const char* what) {
        why = what;
        return false;
    }
    // Either quote character opens a name, and the same one must close it; a backslash is refused
    // rather than decoded, so out is the raw text between the quotes.
    bool string(std::string& out) {
        spaces();
        if (p >= end || (*p != '\'' && *p != '"')) return fail("a quoted name was expected in the header");
        const char quote = *p++;
        const char* start = p;
        while (p < end && *p != quote) {
            if (*p == '\\') return fail("the header's names have no escapes");
            p++;
        }
        if (p >= end) return fail("a name in the header is not closed");
        out.assign(start, p);
        p++;
        return true;
    }
    // Matches only the start of the text; anything glued after "True" or "False" is left for the
    // caller's ',' or '}' check to reject.
    bool word(bool& out) {
        spaces();
        for (const char* w : {"True", "False"}) {
            const size_t n = strlen(w);
            if (static_cast<size_t>(end - p) >= n && !memcmp(p, w, n)) {
                p += n;
                out = w[0] == 'T';
                return true;
            }
        }
        return fail("fortran_order must be True or False");
    }
    // The test comes before each new digit: once v exceeds 2^56, any further digit is refused. The
    // largest value accepted is therefore below 10 * 2^56 + 10, well inside int64_t, and it is
    // never negative.
    bool whole(int64_t& out) {
        spaces();
        if (p >= end || *p < '0' || *p > '9') return fail("the shape holds a value that is not a whole number");
        uint64_t v = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            if (v > (uint64_t(1) << 56)) return fail("the shape is too large");
            v = v * 10 + static_cast<uint64_t>(*p++ - '0');
        }
        if (p < end && *p == 'L') p++;  // (written by Python 2)
        out = static_cast<int64_t>(v);
        return true;
    }
    // Accepts "()", "(5,)" and "(5, 3)", a trailing comma included. For "(5,)", 5 is read, ')' is
    // not next, ',' is taken, and the next pass finds ')'. At most 32 values are allowed.
    bool shape(std::vector<int64_t>& out) {
        if (!take('(')) return fail("the shape must be a tuple");
        for (;;) {
            if (take(')')) return true;
            if (out.size() >= 32) return fail("the shape has too many dimensions");
            int64_t v;
            if (!whole(v)) return false;
            out.push_back(v);
            if (take(')')) return true;
            if (!take(',')) return fail("the shape's values must be separated by commas");
        }
    }
};

// The three keys may come in any order, each exactly once, and a trailing comma before '}' is
// allowed. Any other key is refused.
bool parse_dictionary(const char* text, size_t n, binary_layout& out, std::string& why) {
    literal_reader r{text, text + n, why};
    if (!r.take('{')) return r.fail("the header is not a dictionary");
    std::string descr;
    bool fortran = false;
    std::vector<int64_t> shape;
    // Indexed by `which`: 0 is descr, 1 is fortran_order, 2 is shape.
    bool seen[3] = {false, false, false};
    for (;;) {
        if (r.take('}')) break;
        std::string key;
        if (!r.string(key)) return false;
        if (!r.take(':')) return r.fail("a ':' was expected after a name in the header");
        const int which = key == "descr" ? 0 : key == "fortran_order" ? 1 : key == "shape" ? 2 : -1;
        if (which < 0) return r.fail("the header holds a name other than descr, fortran_order and shape");
        if (seen[which]) return r.fail("the header names a key twice");
        seen[which] = true;
        const bool ok = which == 0 ? r.string(descr) : which == 1 ? r.word(fortran) : r.shape(shape);
        if (!ok) return false;
        if (r.take('}')) break;
        if (!r.take(',')) return r.fail("a ',' or '}' was expected in the header");
    }
    r.spaces();
    // Only whitespace may follow the closing brace inside the header's stated length.
    if (r.p != r.end) return r.fail("the header has more after its dictionary");
    if (!seen[0] || !seen[1] || !seen[2]) return r.fail("the header lacks descr, fortran_order or shape");
    if (descr == "<f4" || descr == "<f8") {
        out.float64 = descr == "<f8";
    } else if (descr == ">f4" || descr == ">f8") {
        return r.fail("its values are big-endian ('>f4', '>f8'): only little-endian float32 and float64 are read");
    } else {
        // The descr is cut to 40 characters so that an odd header cannot make the message
        // arbitrarily long.
        why = "its values are of type '" + descr.substr(0, 40) + "': only float32 and float64 ('<f4', '<f8') are read";
        return false;
    }
    out.fortran = fortran;
    // The first three columns are taken as x, y and z; any further columns are skipped over by the
    // layout's stride.
    if (shape.size() != 2 || shape[1] < 3) return r.fail("its shape is not N rows of 3 or more columns");
    out.rows = shape[0], out.cols = shape[1];
    uint64_t bytes;
    // The product rows * cols * element size must not wrap and must stay at or below 2^62, so
    // data_bytes, which multiplies unchecked, stays exact. For example, (1000000, 3) of '<f8'
    // gives 24,000,000 bytes.
    if (__builtin_mul_overflow(static_cast<uint64_t>(out.rows), static_cast<uint64_t>(out.cols), &bytes) ||
        __builtin_mul_overflow(bytes, uint64_t(out.float64 ? 8 : 4), &bytes) || bytes > (uint64_t(1) << 62))
        return r.fail("its shape is too large");
    return true;
}

// A range_given of 1 or more bounds the axis from below; only 2 bounds it from above as well.
// Callers pass only points whose three values are finite.
inline bool inside_ranges(const request& r, const double p[3]) {
    for (int k = 0; k < 3; k++)
        if ((r.range_given[k] >= 1 && p[k] < r.range_min[k]) || (r.range_given[k] == 2 && p[k] > r.range_max[k]))
            return false;
    return true;
}

// hardware_concurrency may return 0; the result is clamped to between 1 and 8 threads.
int cores() { return static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency()))); }

// Rows first..last - 1 in shares, one a thread, each share's work given
// its own rows; `least`: the fewest rows worth a thread.
template <typename F>
void in_shares(int64_t first, int64_t last, int64_t least, F work) {
    // The number of shares is n / least, clamped to 1..cores(). With least 2^20 and n = 3,000,000,
    // that gives 2 shares, 0..1,500,000 and 1,500,000..3,000,000. With n of zero, a single empty
    // share still runs.
    const int64_t n = last - first;
    const int shares = static_cast<int>(std::clamp<int64_t>(n / std::max<int64_t>(least, 1), 1, cores()));
    std::vector<std::thread> threads;
    // Share s receives its own index, which callers use to pick an output slot of their own. The
    // indexes stay below cores(), which sizes those slots.
    for (int s = 1; s < shares; s++)
        threads.emplace_back(work, s, first + n * s / shares, first + n * (s + 1) / shares);
    // Share 0 runs on the calling thread; the join below waits for the rest before the callers
    // merge.
    work(0, first, first + n / shares);
    for (std::thread& t : threads) t.join();
}

// The scan of n points, x, y and z `stride` values apart.
template <typename T>
void scan_values(const T* x, const T* y, const T* z, int64_t stride, int64_t n, const request& r, binary_scan& out) {
    // Adds into `out` without resetting it, so the caller supplies a fresh binary_scan. Every
    // finite value widens its axis's range, even when another value of the same point is not
    // finite. Such a point is not counted in points.
    for (int64_t i = 0; i < n; i++) {
        const double p[3] = {static_cast<double>(x[i * stride]), static_cast<double>(y[i * stride]),
                             static_cast<double>(z[i * stride])};
        bool finite = true;
        for (int k = 0; k < 3; k++) {
            if (!std::isfinite(p[k])) {
                finite = false;
                continue;
            }
            if (p[k] < out.min[k]) out.min[k] = p[k];
            if (p[k] > out.max[k]) out.max[k] = p[k];
        }
        out.points += finite;
        out.inside += finite && inside_ranges(r, p);
    }
}

// pread until `n` bytes are in or the file ends; false at a read error or
// an early end (errno 0 then).
bool read_fully(int fd, void* to, size_t n, uint64_t at) {
    unsigned char* p = static_cast<unsigned char*>(to);
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = 0;
            return false;
        }
        p += got, n -= static_cast<size_t>(got), at += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace

// The header length is read little-endian: 2 bytes at offset 8 for version 1, or 4 bytes for
// versions 2 and 3. For example, version 1 with bytes 0x76, 0x00 gives length 118, so the values
// start at 128.
bool parse_npy_header(const unsigned char* p, size_t n, binary_layout& out, std::string& why) {
    static const unsigned char magic[6] = {0x93, 'N', 'U', 'M', 'P', 'Y'};
    if (n < 6 || memcmp(p, magic, 6) != 0) {
        why = "not an .npy file (it does not start with \\x93NUMPY)";
        return false;
    }
    if (n < 10) {
        why = "the file ends inside its header";
        return false;
    }
    const int major = p[6], minor = p[7];
    uint64_t length, start;
    if (major == 1) {
        length = p[8] | uint64_t(p[9]) << 8;
        start = 10;
    } else if (major == 2 || major == 3) {
        if (n < 12) {
            why = "the file ends inside its header";
            return false;
        }
        length = p[8] | uint64_t(p[9]) << 8 | uint64_t(p[10]) << 16 | uint64_t(p[11]) << 24;
        start = 12;
    } else {
        char text[96];
        snprintf(text, sizeof text, "an .npy file of version %d.%d, which is not read (1.0 to 3.0 are)", major, minor);
        why = text;
        return false;
    }
    // Earlier checks make n at least start, so n - start cannot wrap.
    if (length > n - start) {
        why = "the file ends inside its header";
        return false;
    }
    binary_layout l;
    if (!parse_dictionary(reinterpret_cast<const char*>(p + start), static_cast<size_t>(length), l, why)) return false;
    l.data_offset = start + length;
    // The values start on a multiple of their size (numpy pads the header
    // to 64 bytes), so that they are read in place.
    if (l.data_offset % (l.float64 ? 8 : 4)) {
        why = "its values do not start on a multiple of their size";
        return false;
    }
    out = l;
    return true;
}

// Each point takes 12 bytes: 1200 bytes give 100 rows, and an empty file gives 0 rows.
bool raw_xyz_layout(uint64_t size, binary_layout& out, std::string& why) {
    if (size % 12) {
        why = "its length is not a whole number of points (12 bytes each: x, y, z as float32)";
        return false;
    }
    out = binary_layout{};
    out.rows = static_cast<int64_t>(size / 12), out.cols = 3;
    return true;
}

// The suffix is compared ignoring case, so "A.NPY" counts. A name must be longer than the four
// suffix characters.
bool binary_input(const request& r) {
    if (r.binary_xyz) return true;
    for (const char* name : r.files) {
        const size_t n = strlen(name);
        if (n > 4 && !strcasecmp(name + n - 4, ".npy")) return true;
    }
    return false;
}

binary_file::~binary_file() {
    if (map_) munmap(map_, map_size_);
}

// refuse always throws; its return type only lets it stand in return statements. Because f is
// already a shared_ptr, a throw after mapping still unmaps. An empty file maps nothing: raw
// triples then give 0 rows, and an .npy header fails its magic check.
std::shared_ptr<binary_file> binary_file::map(int fd, const char* name, bool raw_xyz) {
    auto refuse = [name](const std::string& why) -> std::shared_ptr<binary_file> {
        throw zelk_error(EXIT_FAILED, said("%s: %s", name, why.c_str()));
    };
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return refuse("binary data must be a file that can be mapped into memory, not a pipe or a device");
    std::shared_ptr<binary_file> f(new binary_file);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > 0) {
        void* m = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (m == MAP_FAILED) return refuse(std::string("cannot be mapped into memory: ") + strerror(errno));
        f->map_ = m, f->map_size_ = static_cast<size_t>(size);
        madvise(m, static_cast<size_t>(size), MADV_SEQUENTIAL);
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(f->map_);
    std::string why;
    binary_layout& l = f->layout_;
    if (raw_xyz) {
        if (!raw_xyz_layout(size, l, why)) return refuse(why);
    } else {
        if (!parse_npy_header(bytes, static_cast<size_t>(size), l, why)) return refuse(why);
        // data_offset never exceeds size here, since the header parsed within the file's bytes, so
        // the subtraction cannot wrap.
        if (l.data_bytes() > size - l.data_offset) {
            char text[160];
            snprintf(text, sizeof text, "its header announces %lld rows of %lld values, and the file ends before them",
                     static_cast<long long>(l.rows), static_cast<long long>(l.cols));
            return refuse(text);
        }
    }
    // Null only for an empty file, which then has 0 rows and is never indexed.
    f->values_ = bytes ? bytes + l.data_offset : nullptr;
    return f;
}

// For rows = 4 and cols = 5, point 2's y is at 1 * 4 + 2 = 6 when column-major (fortran), or at 2
// * 5 + 1 = 11 when row-major.
void binary_file::point(int64_t i, double xyz[3]) const {
    const binary_layout& l = layout_;
    for (int k = 0; k < 3; k++) {
        const int64_t at = l.fortran ? k * l.rows + i : i * l.cols + k;
        xyz[k] = l.float64 ? reinterpret_cast<const double*>(values_)[at] : reinterpret_cast<const float*>(values_)[at];
    }
}

// The arguments are x of row `first`, y and z `column` values further on, and `stride` values
// between successive rows. These are the same offsets point() uses.
void binary_file::count(const density_view& v, int64_t first, int64_t last, uint64_t* counts) const {
    const binary_layout& l = layout_;
    const int64_t n = last - first;
    if (n <= 0) return;
    const int64_t stride = l.fortran ? 1 : l.cols;
    const int64_t column = l.fortran ? l.rows : 1;  // from x to y, y to z
    const int64_t at = l.fortran ? first : first * l.cols;
    if (l.float64) {
        const double* x = reinterpret_cast<const double*>(values_) + at;
        count_points(v, x, x + column, x + 2 * column, stride, n, counts);
    } else {
        const float* x = reinterpret_cast<const float*>(values_) + at;
        count_points(v, x, x + column, x + 2 * column, stride, n, counts);
    }
}

void binary_file::scan(int64_t first, int64_t last, const request& r, binary_scan& out) const {
    const binary_layout& l = layout_;
    const int64_t n = last - first;
    if (n <= 0) return;
    const int64_t stride = l.fortran ? 1 : l.cols;
    const int64_t column = l.fortran ? l.rows : 1;
    const int64_t at = l.fortran ? first : first * l.cols;
    if (l.float64) {
        const double* x = reinterpret_cast<const double*>(values_) + at;
        scan_values(x, x + column, x + 2 * column, stride, n, r, out);
    } else {
        const float* x = reinterpret_cast<const float*>(values_) + at;
        scan_values(x, x + column, x + 2 * column, stride, n, r, out);
    }
}

// Starting at +HUGE_VAL and -HUGE_VAL lets the first finite value replace both and makes merging
// an empty scan change nothing. A scan with no finite values keeps min above max.
binary_scan::binary_scan() {
    for (int k = 0; k < 3; k++) min[k] = HUGE_VAL, max[k] = -HUGE_VAL;
}

void binary_scan::merge(const binary_scan& o) {
    for (int k = 0; k < 3; k++) min[k] = std::min(min[k], o.min[k]), max[k] = std::max(max[k], o.max[k]);
    points += o.points, inside += o.inside;
}

// One slot per possible share; slots of shares that did not run stay empty and merge as no-ops.
binary_scan scan_binary(const binary_file& f, int64_t first, int64_t last, const request& r) {
    std::vector<binary_scan> parts(static_cast<size_t>(cores()));
    in_shares(first, last, 1 << 20, [&](int s, int64_t a, int64_t b) {
        f.scan(a, b, r, parts[static_cast<size_t>(s)]);
    });
    binary_scan all;
    for (const binary_scan& p : parts) all.merge(p);
    return all;
}

// Share 0 adds straight into counts, and every other share into its own array, so no two threads
// write the same cell. The arrays are allocated on first use, reused across files, and summed into
// counts at the end. counts must hold width * height cells.
void binary_source::count(const density_view& v, uint64_t* counts) {
    const size_t cells = static_cast<size_t>(v.width) * static_cast<size_t>(v.height);
    std::vector<std::vector<uint64_t>> partial(static_cast<size_t>(cores() - 1));
    for (const std::shared_ptr<binary_file>& f : files_) {
        in_shares(0, f->rows(), 1 << 20, [&](int s, int64_t a, int64_t b) {
            if (s == 0) {
                f->count(v, a, b, counts);
                return;
            }
            std::vector<uint64_t>& mine = partial[static_cast<size_t>(s - 1)];
            if (mine.empty()) mine.assign(cells, 0);
            f->count(v, a, b, mine.data());
        });
    }
    for (const std::vector<uint64_t>& p : partial)
        for (size_t i = 0; i < p.size(); i++) counts[i] += p[i];
}

// ---- a share of the rows, read --------------------------------------------------------

binary_part::~binary_part() {
    if (fd_ >= 0) ::close(fd_);
}

// Reads only the header here; the values are read later, by scan and count, one chunk at a time.
std::shared_ptr<binary_part> binary_part::open(int fd, const char* name, bool raw_xyz, int rank, int ranks) {
    auto refuse = [name](const std::string& why) -> std::shared_ptr<binary_part> {
        throw zelk_error(EXIT_FAILED, said("%s: %s", name, why.c_str()));
    };
    auto unreadable = [&]() {
        return refuse(errno ? std::string("cannot be read: ") + strerror(errno) : std::string("the file ends inside its header"));
    };
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse("binary data must be a file, not a pipe or a device");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    std::shared_ptr<binary_part> part(new binary_part);
    part->name_ = name;
    std::string why;
    binary_layout& l = part->layout_;
    if (raw_xyz) {
        if (!raw_xyz_layout(size, l, why)) return refuse(why);
    } else {
        // The header: its fixed start, then as long as it says it is.
        unsigned char start[12];
        const size_t first = static_cast<size_t>(std::min<uint64_t>(size, sizeof start));
        if (!read_fully(fd, start, first, 0)) return unreadable();
        binary_layout probe;
        // Only up to 12 bytes are in, so "ends inside its header" is expected here; any other
        // failure, such as bad magic or an unread version, is refused at once.
        if (!parse_npy_header(start, first, probe, why) && why != "the file ends inside its header") return refuse(why);
        uint64_t length = size;
        // The header's full length comes from its size field (2 bytes for version 1, 4 for the
        // others), capped at the file's size. The parse below then reports a header cut short.
        if (first >= 10 && start[6] == 1) length = std::min<uint64_t>(size, 10 + (start[8] | uint64_t(start[9]) << 8));
        if (first >= 12 && start[6] != 1)
            length = std::min<uint64_t>(size, 12 + (start[8] | uint64_t(start[9]) << 8 | uint64_t(start[10]) << 16 |
                                                    uint64_t(start[11]) << 24));
        std::vector<unsigned char> header(static_cast<size_t>(length));
        if (!read_fully(fd, header.data(), header.size(), 0)) return unreadable();
        if (!parse_npy_header(header.data(), header.size(), l, why)) return refuse(why);
        if (l.data_bytes() > size - l.data_offset) {
            char text[160];
            snprintf(text, sizeof text, "its header announces %lld rows of %lld values, and the file ends before them",
                     static_cast<long long>(l.rows), static_cast<long long>(l.cols));
            return refuse(text);
        }
    }
    // For rows = 10 and ranks = 3, the shares are 0..3, 3..6 and 6..10: every row falls in exactly
    // one share.
    part->first = l.rows * rank / ranks, part->last = l.rows * (rank + 1) / ranks;
    // A descriptor of the part's own, numbered 3 or higher and closed on exec. The destructor
    // closes it, independently of the caller's fd.
    part->fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (part->fd_ < 0) return refuse(std::string("cannot be kept open: ") + strerror(errno));
    return part;
}

template <typename T, typename F>
void binary_part::each_chunk(F f) const {
    const binary_layout& l = layout_;
    // About 8 MiB of values per chunk: for float32 with 3 columns, that is 8388608 / 12 = 699050
    // rows.
    const int64_t chunk_rows = std::max<int64_t>(1, (int64_t(8) << 20) / (l.cols * int64_t(sizeof(T))));
    std::vector<T> buffer;
    for (int64_t a = first; a < last; a += chunk_rows) {
        const int64_t n = std::min(chunk_rows, last - a);
        bool ok = true;
        if (l.fortran) {
            // x's, y's and z's of these rows, one after the other.
            buffer.resize(static_cast<size_t>(3 * n));
            // Column-major data needs three reads per chunk, one per column starting at k * rows +
            // a, so the buffer holds n x's, then n y's, then n z's with stride 1.
            for (int k = 0; k < 3 && ok; k++)
                ok = read_fully(fd_, buffer.data() + k * n, static_cast<size_t>(n) * sizeof(T),
                                l.data_offset + (static_cast<uint64_t>(k) * l.rows + a) * sizeof(T));
            if (ok) f(buffer.data(), buffer.data() + n, buffer.data() + 2 * n, int64_t(1), n);
        } else {
            buffer.resize(static_cast<size_t>(n * l.cols));
            ok = read_fully(fd_, buffer.data(), buffer.size() * sizeof(T),
                            l.data_offset + static_cast<uint64_t>(a) * l.cols * sizeof(T));
            if (ok) f(buffer.data(), buffer.data() + 1, buffer.data() + 2, l.cols, n);
        }
        // errno is 0 when read_fully hit the end of the file, which selects the second wording.
        if (!ok)
            throw zelk_error(EXIT_FAILED, said("%s: its share of the points cannot be read: %s", name_.c_str(),
                                               errno ? strerror(errno) : "the file ends early"));
    }
}

binary_scan binary_part::scan(const request& r) const {
    binary_scan out;
    // A generic lambda, instantiated once for float and once for double chunks.
    auto take = [&](const auto* x, const auto* y, const auto* z, int64_t stride, int64_t n) {
        scan_values(x, y, z, stride, n, r, out);
    };
    if (layout_.float64)
        each_chunk<double>(take);
    else
        each_chunk<float>(take);
    return out;
}

// Reads the share from the file again on each call.
void binary_part::count(const density_view& v, uint64_t* counts) const {
    auto take = [&](const auto* x, const auto* y, const auto* z, int64_t stride, int64_t n) {
        count_points(v, x, y, z, stride, n, counts);
    };
    if (layout_.float64)
        each_chunk<double>(take);
    else
        each_chunk<float>(take);
}

// ---- into the plot's data -----------------------------------------------------------------

// This process's share, combined with the others'.
static binary_scan read_binary_share(const request& r, int fd, const char* name, plot_data& data) {
    binary_sharing& sharing = *r.sharing;
    std::shared_ptr<binary_part> part;
    binary_scan s;
    std::unique_ptr<zelk_error> failure;
    try {
        part = binary_part::open(fd, name, r.binary_xyz, sharing.rank, sharing.ranks);
        s = part->scan(r);
    } catch (const zelk_error& e) {
        failure.reset(new zelk_error(e));
    }
    // (On every process: a zelk_error on each when any failed.)
    sharing.combine(s, failure.get(), name);
    data.data_sets++;
    sharing.add(part);
    data.source = sharing.source();
    return s;
}

// The scan always covers every row, whichever path follows.
binary_scan read_binary_file(const request& r, int fd, const char* name, plot_data& data) {
    if (r.sharing) return read_binary_share(r, fd, name, data);
    const std::shared_ptr<binary_file> f = binary_file::map(fd, name, r.binary_xyz);
    const binary_scan scan = scan_binary(*f, 0, f->rows(), r);
    data.data_sets++;
    if (r.density != density_scale::none) {
        // Counted where they lie, frame after frame.
        if (!data.source) data.source = std::make_shared<binary_source>();
        static_cast<binary_source&>(*data.source).add(f);
        return scan;
    }
    // A point with any non-finite value becomes a hole with all three values set to NaN. Row 0
    // alone carries MARK_SET | MARK_BREAK, starting the file's data set and its one polyline.
    // room_for_point comes before each write at data.n.
    for (int64_t i = 0; i < f->rows(); i++) {
        double p[3];
        f->point(i, p);
        const bool hole = !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]);
        data.room_for_point();
        const size_t at = static_cast<size_t>(data.n);
        data.x[at] = hole ? NAN : p[0], data.y[at] = hole ? NAN : p[1], data.z[at] = hole ? NAN : p[2];
        data.marks[at] = static_cast<uint8_t>((i == 0 ? MARK_SET | MARK_BREAK : 0) | (hole ? MARK_HOLE : 0));
        data.n++;
    }
    return scan;
}

// The data file reader: the data files (or standard input, or a formula)
// become the point arrays, the label table and the data box of a plot.
#include <errno.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "arrays.h"
#include "binary.h"
#include "device.h"
#include "error.h"
#include "function.h"
#include "numbers.h"
#include "plot_data.h"
#include "side_by_side.h"
#include "surface.h"
#include "table.h"

// ---- the data --------------------------------------------------------------------

void held_files::close() {
    for (held_file& h : files) {
        if (h.file) fclose(h.file);
        if (h.reopened) fclose(h.reopened);
    }
    files.clear();
}

held_files& held_files::operator=(held_files&& o) noexcept {
    if (this != &o) {
        close();
        files = std::move(o.files);
        o.files.clear();
    }
    return *this;
}

const char* plot_data::keep_label(const char* s, size_t n) {
    // A label's text in blocks that never move (no allocation a label).
    if (label_block_used + n + 1 > label_block_size) {
        label_block_size = std::max<size_t>(1 << 16, n + 1);
        label_texts.emplace_back(new char[label_block_size]);
        label_block_used = 0;
    }
    char* kept = label_texts.back().get() + label_block_used;
    memcpy(kept, s, n);
    kept[n] = 0;
    label_block_used += n + 1;
    return kept;
}

void plot_data::room_for_point() {
    if (n < static_cast<int64_t>(x.size())) return;
    room_for(x.empty() ? 4096 : 2 * static_cast<int64_t>(x.size()), true);
}

void plot_data::room_for(int64_t count, bool needed) {
    if (count <= static_cast<int64_t>(x.size())) return;
    // The arrays' length is their room: all of them grow, or none does.
    const size_t before = x.size(), capacity = static_cast<size_t>(count);
    try {
        x.resize(capacity), y.resize(capacity), z.resize(capacity);
        if (table) marks.resize(capacity);
    } catch (const std::exception&) {  // (no memory, or more than an array can hold)
        x.resize(before), y.resize(before), z.resize(before);
        if (table) marks.resize(before);
        if (needed) throw zelk_error(EXIT_FAILED, said("%s", strerror(ENOMEM)), "can't allocate buffer\n");
    }
}

namespace {

// A double outside float's range becomes an infinity, as IEEE rounding
// would make it, instead of an undefined conversion.
float to_float(double v) {
    if (v > FLT_MAX) return INFINITY;
    if (v < -FLT_MAX) return -INFINITY;
    return static_cast<float>(v);
}

// The data's ranges as the points come: no point yet is an empty range
// (from +infinity down to -infinity), so that any finite value, however
// large, takes its place in it.
struct running_ranges {
    double min[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double max[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    // Values that are not finite are stored but take no part in the ranges.
    void merge(const running_ranges& o) {
        for (int k = 0; k < 3; k++) {
            if (o.min[k] < min[k]) min[k] = o.min[k];
            if (o.max[k] > max[k]) max[k] = o.max[k];
        }
    }
    void update(double x, double y, double z) {
        const double v[3] = {x, y, z};
        for (int k = 0; k < 3; k++) {
            if (!std::isfinite(v[k])) continue;
            // (Without a branch: a new end comes at no foreseeable point.)
            min[k] = std::min(min[k], v[k]);
            max[k] = std::max(max[k], v[k]);
        }
    }
};

// What the reader had to leave out.  The picture stays as the limits make
// it; the user is told once per kind, on standard error, where it began.
struct data_loss {
    const char* file = nullptr;  // null: nothing of this kind was lost
    long line = 0;
    int count = 0;
    void note(const char* name, long at) {
        if (!file) file = name, line = at;
        count++;
    }
};

void warn_misread(const char* what, const data_loss& loss) {
    if (!loss.file) return;
    fprintf(stderr, "%s: %s, line %ld: %s (%d such line%s)\n", program_invocation_short_name, loss.file, loss.line,
            what, loss.count, loss.count == 1 ? "" : "s");
}

// A data file read in blocks, and given out in pieces of a line as
// fgets(buffer, size, f) gives them, but with the count of bytes read (a NUL
// byte in the data does not hide the line end).
// A source that gives more than this many bytes without a line end (a
// device, or a pipe from one) is not a data file: its reading stops there.
constexpr size_t MAX_LINE_BYTES = size_t(16) << 20;
// Past the limits, the reader looks for one more data line (to say what was
// left out) through at most this many lines.
constexpr long MAX_LINES_PAST_LIMITS = 1000000;

struct piece_reader {
    FILE* file = nullptr;
    int fd = -1;          // a regular file: read at offsets, its position left alone
    uint64_t offset = 0;
    char block[1 << 16];
    size_t at = 0, end = 0;
    size_t since_line_end = 0;  // bytes given since the last line end
    bool endless = false;       // stopped at MAX_LINE_BYTES
    int error = 0;              // a read failed: its errno

    void start(FILE* f) {
        file = f;
        at = end = 0;
        since_line_end = 0;
        endless = false;
        error = 0;
        fd = -1;
        struct stat st;
        const int n = fileno(f);
        if (n >= 0 && fstat(n, &st) == 0 && S_ISREG(st.st_mode)) {
            const off_t here = lseek(n, 0, SEEK_CUR);
            if (here >= 0) fd = n, offset = static_cast<uint64_t>(here);
        }
    }

    // A block; false at the end or at a read error (kept in `error`: a
    // file that cannot be read on is not at its end).
    bool fill() {
        at = 0;
        ssize_t got;
        if (fd >= 0) {
            do got = pread(fd, block, sizeof block, static_cast<off_t>(offset));
            while (got < 0 && errno == EINTR);
            if (got < 0) error = errno ? errno : EIO;
            end = got > 0 ? static_cast<size_t>(got) : 0;
            offset += end;
        } else {
            end = fread_unlocked(block, 1, sizeof block, file);
            if (end == 0 && ferror_unlocked(file)) error = errno ? errno : EIO;
        }
        return end > 0;
    }

    // The next piece in `out` (NUL-terminated); its length, or -1 at the end.
    int next(char* out, int size) {
        int n = 0;
        while (n < size - 1) {
            if (at == end && !fill()) {
                if (error) return -1;
                break;
            }
            const size_t room = std::min(static_cast<size_t>(size - 1 - n), end - at);
            const char* newline = static_cast<const char*>(memchr(block + at, '\n', room));
            const size_t take = newline ? static_cast<size_t>(newline - (block + at)) + 1 : room;
            memcpy(out + n, block + at, take);
            n += static_cast<int>(take);
            at += take;
            since_line_end = newline ? 0 : since_line_end + take;
            if (since_line_end > MAX_LINE_BYTES) {
                endless = true;
                return -1;
            }
            if (newline) break;
        }
        out[n] = 0;
        return n == 0 ? -1 : n;
    }
};

// A read that failed ends the run: a file that cannot be read to its end
// would make a plot of part of it, with nothing to tell it from the whole.
[[noreturn]] void read_failed(const char* name, long lines, int err) {
    throw zelk_error(EXIT_FAILED,
                     said("%s: read error after line %ld: %s; nothing was plotted", name, lines, strerror(err)));
}

[[noreturn]] void changed_meanwhile(const char* name) {
    throw zelk_error(EXIT_FAILED, said("%s changed (or was replaced) after it was first read, and is read again to "
                                       "be drawn; nothing was plotted",
                                       name));
}

// Data come from a regular file, a pipe or a terminal.  Any other device
// (/dev/zero, a disk) would be read for ever.
bool readable_kind(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return true;  // what the reading then says
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd));
}

[[noreturn]] void not_a_data_file(const char* name) {
    throw zelk_error(EXIT_FAILED, said("%s is a device, not a file of data points", name));
}

// The key commands and the set-up questions read the keyboard once the
// data have come through standard input.  Where there is no terminal the
// answers read as empty.  A run without questions reads no console at all.
void reattach_console(const request& r) {
    if (r.options.ask_nothing) return;
    __fpurge(stdin);
    int fd = open("/dev/tty", O_RDONLY);
    if (fd < 0) fd = open("/dev/null", O_RDONLY);
    if (fd >= 0 && fd != 0) {
        dup2(fd, 0);
        close(fd);
    }
    clearerr(stdin);
}

static bool blank_line(const char* s) {
    for (; *s; s++)
        if (!isspace(static_cast<unsigned char>(*s))) return false;
    return true;
}

static inline bool scan_space(char ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');  // isspace in the C locale
}

static inline bool starts_number(const char* p) {
    if (*p == '-') p++;
    return (*p >= '0' && *p <= '9') || *p == '.';
}

}  // namespace

bool scan_numbers(const char* line, double* a, double* b, double* c, int* count) {
    const int want = c ? 3 : 2;
    double value[3];
    int got = 0;
    const char* p = line;
    for (; got < want; got++) {
        while (scan_space(*p)) p++;
        if (*p == 0) break;
        if (!starts_number(p)) goto general;
        const char* stop;
        // (The line ends in a NUL: the digits are read without a bound.)
        if (!plain_decimal_terminated(p, stop, value[got])) {
            const auto result = std::from_chars(p, p + strlen(p), value[got]);
            if (result.ec != std::errc()) goto general;
            stop = result.ptr;
        }
        if (*stop != 0 && !scan_space(*stop)) goto general;
        p = stop;
    }
    if (got > 0) *a = value[0];
    if (got > 1) *b = value[1];
    if (got > 2) *c = value[2];
    if (count) *count = got;
    return *p == 0;
general:
    const int read = c ? sscanf(line, "%lf %lf %lf", a, b, c) : sscanf(line, "%lf %lf", a, b);
    if (count) *count = read > 0 ? read : 0;
    return false;
}

namespace {


// ---- tables read twice ----------------------------------------------------------

size_t most_held() {
    struct rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 512;
    return std::max<size_t>(8, static_cast<size_t>(r.rlim_cur / 2));
}

// The same file, as it was: its size and modification time.  (Not its
// change time: moving a file, or another file taking its name, changes
// that, and the open file still holds the data as they were read.)
bool unchanged(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool still_as_first(const held_file& h, FILE* f) {
    struct stat now;
    return fstat(fileno(f), &now) == 0 && unchanged(now, h.first);
}

// The held files, opened for their second reading.
class held_table_files : public table_files {
public:
    explicit held_table_files(held_files& held) : held_(held.files) {}
    size_t count() const override { return held_.size(); }
    const char* name(size_t k) const override { return held_[k].name; }
    FILE* open(size_t k) override {
        held_file& h = held_[k];
        FILE* f = h.file;
        if (!f) {
            f = fopen(h.name, "r");
            if (!f) return nullptr;
            h.reopened = f;
        }
        if (!still_as_first(h, f)) return h.changed = true, nullptr;
        if (h.file) clearerr(h.file);
        return f;
    }
    void done(size_t k) override {
        held_file& h = held_[k];
        FILE* f = h.file ? h.file : h.reopened;
        if (f && !still_as_first(h, f)) h.changed = true;
        if (h.reopened) fclose(h.reopened);
        h.reopened = nullptr;
    }

private:
    std::vector<held_file>& held_;
};

// What the second reading found against the first: a read error, a file
// that is not what it was, or other counts, end the run.
void check_second_reading(const held_files& held, const std::vector<table_summary>& found, bool complete) {
    for (size_t k = 0; k < found.size(); k++) {
        const held_file& h = held.files[k];
        if (found[k].read_error) read_failed(h.name, found[k].error_line, found[k].read_error);
        if (h.changed || (complete && (found[k].points != h.points || found[k].holes != h.holes)))
            changed_meanwhile(h.name);
    }
    if (found.size() < held.files.size() && complete) changed_meanwhile(held.files[found.size()].name);
}

// The given range ends, for counting the points inside the box while the
// files are read (the ends taken from the data hold all their points).
bool inside_given(const request& r, double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int k = 0; k < 3; k++)
        if ((r.range_given[k] >= 1 && p[k] < r.range_min[k]) || (r.range_given[k] == 2 && p[k] > r.range_max[k]))
            return false;
    return true;
}

void add_table_label(plot_data& data, int64_t point, const char* s, size_t n) {
    try {
        data.labels.push_back({point, data.keep_label(s, n)});
    } catch (const std::bad_alloc&) {
        // the label is dropped, as without memory ever
    }
}

// The first reading of a table: the ranges, the points inside the given
// ends, the first data set's scans, and (unless the points are read again
// for each frame) the points.  A hole (a point with no value) keeps its
// place among the held points as NaN, so that a grid keeps its shape and
// its quadrilaterals there are left out.
class table_collector : public table_sink {
public:
    table_collector(const request& r, plot_data& data, running_ranges& ranges, bool hold,
                    packed_points* packed = nullptr)
        : req_(r), data_(data), ranges_(ranges), hold_(hold), packed_(packed) {
        for (int k = 0; k < 3; k++) ends_given_ |= r.range_given[k] >= 1;
    }
    void point(const table_point& p) override { take(p); }
    void points(const table_point* p, size_t n) override {
        if (hold_) {
            for (size_t k = 0; k < n; k++) take(p[k]);
            return;
        }
        // What take() does for points not held, the counts and ranges kept
        // in registers through the batch.
        running_ranges ranges = ranges_;
        int64_t in = 0, read = 0, missing = 0;
        for (size_t k = 0; k < n; k++) {
            const table_point& q = p[k];
            scans.add(q.marks);
            if (packed_) packed_->add(q);
            if (q.marks & MARK_HOLE) {
                missing++;
                continue;
            }
            ranges.update(q.x, q.y, q.z);
            in += !ends_given_ || inside_given(req_, q.x, q.y, q.z);
            read++;
        }
        ranges_ = ranges;
        inside += in, points_read += read, holes += missing;
    }
    // What a reading of the points that follow these found (`later`, its
    // ranges in `later_ranges`), added to this one's.
    void merge(const table_collector& later, const running_ranges& later_ranges) {
        ranges_.merge(later_ranges);
        scans.join(later.scans);
        inside += later.inside, points_read += later.points_read, holes += later.holes;
    }
    int64_t inside = 0, points_read = 0, holes = 0;
    scan_runs scans;

private:
    void take(const table_point& p) {
        plot_data& v = data_;
        scans.add(p.marks);
        if (packed_) packed_->add(p);
        if (p.marks & MARK_HOLE) {
            holes++;
            if (!hold_) return;
            keep_values(p);
            v.room_for_point();
            v.x[v.n] = v.y[v.n] = v.z[v.n] = NAN;
            v.marks[v.n] = p.marks;
            v.n++;
            return;
        }
        ranges_.update(p.x, p.y, p.z);
        inside += !ends_given_ || inside_given(req_, p.x, p.y, p.z);
        points_read++;
        if (!hold_) return;
        keep_values(p);
        v.room_for_point();
        v.x[v.n] = p.x, v.y[v.n] = p.y, v.z[v.n] = p.z;
        v.marks[v.n] = p.marks;
        if (p.label) add_table_label(v, v.n, p.label, p.label_length);
        v.n++;
    }
    // The value columns' values, where asked for, and their ranges.
    void keep_values(const table_point& p) {
        const std::string* asked[2] = {&req_.colour_column, &req_.size_column};
        for (int k = 0; k < 2; k++) {
            if (asked[k]->empty()) continue;
            const double value = p.values[k];
            data_.values[k].push_back(value);
            if (std::isfinite(value) && !(p.marks & MARK_HOLE)) {
                data_.value_lo[k] = std::min(data_.value_lo[k], value);
                data_.value_hi[k] = std::max(data_.value_hi[k], value);
            }
        }
    }
    const request& req_;
    plot_data& data_;
    running_ranges& ranges_;
    bool hold_;
    packed_points* packed_;  // the points kept for the drawing, when streamed
    bool ends_given_ = false;  // a range end given (else every point is inside)
};

// The points of `tail` (a file's second half, read beside its first)
// after those of `data`, with their labels.
void append_held(plot_data& data, plot_data& tail) {
    const int64_t offset = data.n;
    data.room_for(data.n + tail.n, true);
    const size_t at = static_cast<size_t>(data.n), count = static_cast<size_t>(tail.n);
    std::copy_n(tail.x.begin(), count, data.x.begin() + static_cast<ptrdiff_t>(at));
    std::copy_n(tail.y.begin(), count, data.y.begin() + static_cast<ptrdiff_t>(at));
    std::copy_n(tail.z.begin(), count, data.z.begin() + static_cast<ptrdiff_t>(at));
    std::copy_n(tail.marks.begin(), count, data.marks.begin() + static_cast<ptrdiff_t>(at));
    data.n += tail.n;
    for (const label_entry& l : tail.labels) data.labels.push_back({l.point + offset, l.text});
    // The texts' blocks go with them (before the block still being filled).
    for (std::unique_ptr<char[]>& block : tail.label_texts)
        data.label_texts.insert(data.label_texts.begin(), std::move(block));
    tail.label_texts.clear();
}

// The arrays' points into `collect`.  Streamed, they are only counted and
// measured here (the drawing reads them again): a long run's second half
// beside its first, on a thread of its own, as a large file's is.
void feed_streamed_arrays(const request& req, plot_data& v, const table_options& options,
                          table_collector& collect, table_summary& summary) {
    const int64_t n = array_points(*req.arrays);
    if (!v.streamed || options.max_points || n < (int64_t(1) << 18)) {
        feed_arrays(*req.arrays, options, collect, summary);
        return;
    }
    running_ranges later_ranges;
    table_collector later(req, v, later_ranges, false);
    table_summary later_summary;
    side_by_side([&] { feed_arrays(*req.arrays, options, collect, summary, 0, n / 2); },
                 [&] { feed_arrays(*req.arrays, options, later, later_summary, n / 2, n); });
    collect.merge(later, later_ranges);
    summary.points += later_summary.points;
    summary.holes += later_summary.holes;
    summary.data_sets += later_summary.data_sets;
}

// ---- the reader --------------------------------------------------------------------

// Data from standard input make a plot named after it (stdin.ps): a name
// of its own, never a hidden file of an extension alone.
const char stdin_output_name[] = "stdin";
const char empty_label[] = "";  // the text of every break marker

class reader {
public:
    reader(const request& r, const device& d, plot_data& data) : req(r), dev(d), data(data) {}
    void read();

private:
    const request& req;
    const device& dev;
    plot_data& data;
    running_ranges ranges;
    int64_t inside = 0;  // points inside the given ranges (tables)

    // The classic reader's.
    double abscissa = 0;  // the next automatic abscissa
    // Coordinates a line does not supply keep the previous line's values;
    // the first line's missing ones are 0.
    double last_x = 0, last_y = 0, last_z = 0;
    data_loss lost_points, lost_labels, split_lines;
    // Lines not read as the user wrote them, per file: a line without
    // numbers repeats the previous point, a line with fewer numbers than the
    // mode reads keeps the rest from the line before.  The picture stays as
    // the format makes it; the user is told once per kind and file.
    data_loss no_numbers, few_numbers, not_positive;
    // 64 KB, for every file in turn (its block left as it is: it is filled
    // before it is read).
    std::unique_ptr<piece_reader> pieces{new piece_reader};
    long lines_read = 0;  // of the file being read, at its end

    void note_data_file(const char* name, int fd);
    void set_output_name(const char* file);
    FILE* open_data_file(const char* name);
    void add_label(const char* line, int skip_fields);
    void break_after_file();
    void read_stream(FILE* f, const char* name);
    void read_lines(const char* name);
    void warn_losses();
    void read_files();
    void read_formula(table_collector& collect, table_summary& summary, const table_options& options);
    void read_table_files();
    void read_binary_files();
    void find_the_grid();
    void fix_ranges();
    void scale_into_cube();
    void set_inside_box();
};

// A file the run reads data from: a regular file (only such a file can be
// replaced by a plot) is noted once.
void reader::note_data_file(const char* name, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    for (const data_file& d : data.data_files)
        if (d.name && d.dev == static_cast<unsigned long long>(st.st_dev) &&
            d.ino == static_cast<unsigned long long>(st.st_ino))
            return;
    data.data_files.push_back({static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), name});
}

// The plot goes beside its data: the file name is cut at its first "."
// (trial.1.dat gives trial.f) but the directory part is kept whole, so that
// ../path.dat gives ../path.f and v1.2/run.dat gives v1.2/run.f.
void reader::set_output_name(const char* file) {
    if (!data.output_name.empty()) return;
    const char* slash = strrchr(file, '/');
    const char* base = slash ? slash + 1 : file;
    const char* dot = strchr(base, '.');
    const size_t keep = dot ? static_cast<size_t>(dot - file) : strlen(file);
    data.output_name = std::string(file, keep) + ".f";
}

FILE* reader::open_data_file(const char* name) {
    FILE* f = fopen(name, "r");
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        f = nullptr;
        errno = EISDIR;
    }
    if (!f) {
        // The message the user knows on standard output, the system's
        // reason with the name on standard error.
        const int err = errno;
        throw zelk_error(EXIT_FAILED, said("%s: %s", name, strerror(err)), std::string("file ") + name + " not found\n");
    }
    if (!readable_kind(fileno(f))) {
        fclose(f);
        not_a_data_file(name);
    }
    note_data_file(name, fileno(f));
    return f;
}

// Closes a data file when the reading leaves it (an error included).
struct closing {
    FILE* f;
    ~closing() {
        if (f) fclose(f);
    }
};

void reader::add_label(const char* line, int skip_fields) {
    const char* p = line;
    for (int f = 0; f < skip_fields; f++) {
        while (*p == ' ') p++;
        p = strchrnul(p, ' ');
    }
    while (*p == ' ') p++;
    if (*p == 0 || data.labels.size() >= MAX_LABELS) return;
    const char* start = p;
    const char* end;
    if (*p == '"') {
        start = p + 1;
        end = strchr(start, '"');
    } else {
        end = strchr(start, ' ');
    }
    const size_t len = end ? static_cast<size_t>(end - start) : strlen(start);
    data.labels.push_back({data.n, data.keep_label(start, len)});
}

// Each file's points form their own polylines: a break marker on the last
// point of every file but the last.
void reader::break_after_file() {
    data.break_after_label = true;
    if (data.n >= 1 && data.labels.size() < MAX_LABELS &&
        !(!data.labels.empty() && data.labels.back().point == data.n - 1))
        data.labels.push_back({data.n - 1, empty_label});
}

void reader::read_stream(FILE* f, const char* name) {
    no_numbers = few_numbers = not_positive = data_loss{};
    pieces->start(f);
    read_lines(name);
    if (pieces->error) read_failed(name, lines_read - 1, pieces->error);
    if (pieces->endless)
        fprintf(stderr, "%s: %s, line %ld: more than %zu bytes without a line end; the rest was not read\n",
                program_invocation_short_name, name, lines_read, MAX_LINE_BYTES);
    const int mode_numbers = req.auto_abscissa ? 2 : 3;
    warn_misread("no numbers; the previous point was drawn again", no_numbers);
    char fewer[96];
    snprintf(fewer, sizeof fewer, "fewer than %d numbers; the others were kept from the line before", mode_numbers);
    warn_misread(fewer, few_numbers);
    warn_misread("a coordinate is not above 0, on a logarithmic axis; its point was left out", not_positive);
}

// Reads a file's data lines until the points or the label table are full.
// `name` is only for the warnings.
void reader::read_lines(const char* name) {
    char line[LINE_BUFFER];
    plot_data& v = data;
    piece_reader& reader = *pieces;
    long& line_no = lines_read;  // the line the next piece starts on
    line_no = 1;
    long split_from = 0;  // the line whose first piece filled the buffer
    int got;
    while (v.n < MAX_POINTS && (got = reader.next(line, LINE_BUFFER)) >= 0) {
        const long this_line = line_no;
        const bool whole = line[got - 1] == '\n';
        if (whole) line_no++;
        if (split_from) {
            if (!blank_line(line)) split_lines.note(name, split_from);
            split_from = 0;
        }
        if (!whole && got == LINE_BUFFER - 1) split_from = this_line;
        if (line[0] == ';') continue;
        size_t len = strlen(line);
        while (len > 1 && (line[len - 1] == '\r' || line[len - 1] == '\n')) line[--len] = 0;
        if (blank_line(line)) continue;
        bool numbers_only;
        int numbers;
        if (req.auto_abscissa) {
            last_x = abscissa;
            abscissa += req.abscissa_step;
            numbers_only = scan_numbers(line, &last_y, &last_z, nullptr, &numbers);
        } else {
            numbers_only = scan_numbers(line, &last_x, &last_y, &last_z, &numbers);
        }
        if (numbers == 0)
            no_numbers.note(name, this_line);
        else if (numbers < (req.auto_abscissa ? 2 : 3))
            few_numbers.note(name, this_line);
        double value[3] = {last_x, last_y, last_z};
        bool positive = true;
        for (int k = 0; k < 3; k++)
            if (req.log_axis[k]) {
                if (!(value[k] > 0)) positive = false;
                value[k] = std::log10(value[k]);
            }
        if (!positive) {
            not_positive.note(name, this_line);
            continue;
        }
        v.x[v.n] = to_float(value[0]);
        v.y[v.n] = to_float(value[1]);
        v.z[v.n] = to_float(value[2]);
        // A line that ends with its numbers has no label: blank-separated
        // fields never reach past them.
        if (!numbers_only) add_label(line, req.auto_abscissa ? 2 : 3);
        ranges.update(v.x[v.n], v.y[v.n], v.z[v.n]);
        if (v.labels.size() == MAX_LABELS) {
            lost_labels.note(name, this_line);
            return;
        }
        v.n++;
    }
    if (reader.error || v.n < MAX_POINTS || lost_points.file) return;
    // The points are full: is there a data line that will not be read?  Only
    // as far as the first one, so that an endless input does not hang here.
    // (A read error there costs nothing that would have been drawn.)
    struct forget_error {
        piece_reader& r;
        ~forget_error() { r.error = 0; }
    } forget{reader};
    for (long past = 0; (got = reader.next(line, LINE_BUFFER)) >= 0; past++) {
        if (line[0] != ';' && !blank_line(line)) {
            lost_points.note(name, line_no);
            return;
        }
        if (line[got - 1] == '\n') line_no++;
        if (past == MAX_LINES_PAST_LIMITS) {
            fprintf(stderr,
                    "%s: %s, line %ld: %ld lines past the limit of %d points, none of them data; "
                    "the rest was not read\n",
                    program_invocation_short_name, name, line_no, MAX_LINES_PAST_LIMITS, MAX_POINTS);
            return;
        }
    }
}

void reader::warn_losses() {
    const char* me = program_invocation_short_name;
    if (lost_points.file)
        fprintf(stderr,
                "%s: %s, line %ld: more than %d points; this point and all later ones were "
                "left out\n",
                me, lost_points.file, lost_points.line, MAX_POINTS);
    if (lost_labels.file)
        fprintf(stderr,
                "%s: %s, line %ld: the label table is full (%d entries); this point and all "
                "later ones were left out\n",
                me, lost_labels.file, lost_labels.line, MAX_LABELS);
    if (split_lines.file)
        fprintf(stderr,
                "%s: %s, line %ld: longer than %d characters; its rest was read as a line of "
                "its own (%d such line%s)\n",
                me, split_lines.file, split_lines.line, LINE_BUFFER - 1, split_lines.count,
                split_lines.count == 1 ? "" : "s");
}

// The data files in command-line order, or standard input.
void reader::read_files() {
    plot_data& v = data;
    const std::vector<const char*>& files = req.files;
    // The arrays, allocated once.
    try {
        v.x.resize(MAX_POINTS), v.y.resize(MAX_POINTS), v.z.resize(MAX_POINTS);
        v.labels.reserve(MAX_LABELS);
    } catch (const std::bad_alloc&) {
        throw zelk_error(EXIT_FAILED, said("%s", strerror(ENOMEM)), "can't allocate buffer\n");
    }
    abscissa = req.abscissa_start;
    if (files.empty()) {
        if (v.output_name.empty()) v.output_name = stdin_output_name;
        if (!readable_kind(0)) not_a_data_file("standard input");
        note_data_file("standard input", 0);
        v.file_starts.push_back(v.n);
        read_stream(stdin, "standard input");
        reattach_console(req);
    }
    for (size_t k = 0; k < files.size(); k++) {
        closing f{open_data_file(files[k])};
        set_output_name(files[k]);
        v.file_starts.push_back(v.n);
        read_stream(f.f, files[k]);
        if (k + 1 < files.size()) break_after_file();
    }
    v.last = v.n - 1;
    v.points = v.n;
    warn_losses();
}

// The formula's grid (the surface), before any files' data.
void reader::read_formula(table_collector& collect, table_summary& summary, const table_options& options) {
    set_output_name("function");
    function_surface f = req.function;
    const int first_range = f.parametric ? 2 : 0;
    for (int k = 0; k < 2; k++)
        for (int e = 0; e < 2; e++) f.range[k][e] = req.function_ranges[first_range + k][e];
    bool first = true;
    std::string error;
    int64_t finite = 0, not_positive = 0;
    double first_not_positive[3] = {0, 0, 0};  // the point's x and y, and the value
    int not_positive_axis = 2;
    const bool ok = evaluate_surface(
        f,
        [&](double x, double y, double z, bool row_start) {
            table_point p{x, y, z, static_cast<uint8_t>(first ? MARK_SET : row_start ? MARK_BREAK : 0), nullptr, 0};
            first = false;
            double* c[3] = {&p.x, &p.y, &p.z};
            bool usable = true;
            for (int k = 0; k < 3; k++) usable = usable && std::isfinite(*c[k]);
            if (usable) {
                finite++;
                for (int k = 0; k < 3; k++) {
                    if (!options.log[k]) continue;
                    if (!(*c[k] > 0)) {
                        // Said as a table's are: where first, and how many.
                        if (!not_positive++) {
                            first_not_positive[0] = x, first_not_positive[1] = y;
                            first_not_positive[2] = *c[k], not_positive_axis = k;
                        }
                        usable = false;
                        break;
                    }
                    *c[k] = std::log10(*c[k]);
                }
            }
            if (!usable) {
                p.x = p.y = p.z = NAN;
                p.marks |= MARK_HOLE;
            }
            collect.point(p);
        },
        error);
    const char* option = f.parametric ? "--parametric" : "--function";
    if (!ok) throw zelk_error(EXIT_USAGE, said("%s: %s", option, error.c_str()));
    if (!finite) {
        const double(&r)[2][2] = f.range;
        const char* a = f.parametric ? "u" : "x";
        const char* b = f.parametric ? "v" : "y";
        throw zelk_error(EXIT_FAILED,
                         said("%s: the formula has no finite value for %s in %g..%g and %s in %g..%g; nothing was "
                              "plotted",
                              option, a, r[0][0], r[0][1], b, r[1][0], r[1][1]));
    }
    if (not_positive)
        fprintf(stderr,
                "%s: %s, at x=%g y=%g: %c=%g is not above 0, on a logarithmic axis; its point was left out "
                "(%lld point%s left out in all)\n",
                program_invocation_short_name, option, first_not_positive[0], first_not_positive[1],
                'x' + not_positive_axis, first_not_positive[2], static_cast<long long>(not_positive),
                not_positive == 1 ? "" : "s");
    summary.data_sets = 1;
}

// How many parts a large file is read in (read_table_in_parts): some 2 MB
// each, so that the part one thread may be left to read alone at the end
// is short, from two to sixteen.
size_t reading_parts(FILE* f, int64_t part_bytes) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return 2;
    return static_cast<size_t>(std::clamp<int64_t>(st.st_size / std::max<int64_t>(part_bytes, 1), 2, 16));
}

// The lines a regular file holds, foreseen from its first 64 KB (a tenth
// more, for lines that grow longer); 0 for anything else.
int64_t foreseen_lines(FILE* f) {
    struct stat st;
    const int fd = fileno(f);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
    char sample[65536];
    const ssize_t got = pread(fd, sample, sizeof sample, 0);
    if (got <= 0) return 0;
    const int64_t ends = std::count(sample, sample + got, '\n') + 1;
    const double per_byte = static_cast<double>(ends) / static_cast<double>(got);
    return static_cast<int64_t>(std::min(static_cast<double>(st.st_size) * per_byte * 1.1 + 16,
                                         static_cast<double>(st.st_size) / 2 + 16));
}

// Whether the points may be read again for each frame instead of held: a
// hard copy has one frame, and files (not a pipe) can be read twice.
bool can_stream(const device& d, const std::vector<const char*>& files) {
    if (!d.cls->hardcopy || files.empty()) return false;
    for (const char* name : files) {
        struct stat st;
        if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    }
    return true;
}

// Binary files, mapped: their values are taken as they are (no --log,
// --columns or -a, which a text table's reading applies).
void reader::read_binary_files() {
    plot_data& v = data;
    const char* refused = req.files.empty()             ? "binary data must be files, not standard input"
                          : !req.columns.empty()        ? "--columns is not taken with binary data (x, y, z are its first three columns)"
                          : req.auto_abscissa           ? "-a is not taken with binary data"
                          : req.log_axis[0] || req.log_axis[1] || req.log_axis[2] ? "--log is not taken with binary data"
                          : !req.function.formula.empty() ? "a formula and binary data cannot be drawn together"
                                                          : nullptr;
    if (refused) throw zelk_error(EXIT_USAGE, said("%s", refused));
    for (const char* name : req.files) {
        closing f{open_data_file(name)};
        set_output_name(name);
        const binary_scan s = read_binary_file(req, fileno(f.f), name, v);
        running_ranges found;
        for (int k = 0; k < 3; k++) found.min[k] = s.min[k], found.max[k] = s.max[k];
        ranges.merge(found);
        inside += s.inside;
        v.points += s.points;
    }
    v.last = v.n - 1;
}

void reader::read_table_files() {
    plot_data& v = data;
    const std::vector<const char*>& files = req.files;
    if (binary_input(req)) {
        read_binary_files();
        return;
    }
    // A grid asked for, or hidden lines, need the points at hand.
    const bool formula = !req.function.formula.empty();
    // (Arrays in memory are read where they lie, as often as a file.)
    v.streamed = (can_stream(dev, files) || (req.arrays && dev.cls->hardcopy)) && req.grid_asked.empty() &&
                 !req.hidden && req.colour_by == colour_axis::none && req.density == density_scale::none &&
                 !formula && req.colour_column.empty() && req.size_column.empty();
    // A streamed table's points are packed as they are read, for the
    // drawing, while they fit (else the files are read again).
    // (The budget: 16 bytes for each point a grid may hold.)
    const bool pack = v.streamed && !req.arrays && !files.empty();
    const size_t pack_budget = static_cast<size_t>(std::max<int64_t>(req.hold_budget, 0)) * 16;
    if (pack) v.packed.hold(pack_budget);
    table_collector collect(req, v, ranges, !v.streamed, pack ? &v.packed : nullptr);
    table_summary summary;
    summary.abscissa = req.abscissa_start;
    const table_options options = table_reading(req);
    if (formula) {
        read_formula(collect, summary, options);
    } else if (req.arrays) {
        feed_streamed_arrays(req, v, options, collect, summary);
    } else if (files.empty()) {
        if (v.output_name.empty()) v.output_name = stdin_output_name;
        if (!readable_kind(0)) not_a_data_file("standard input");
        note_data_file("standard input", 0);
        if (!read_table(stdin, "standard input", options, collect, summary, false))
            read_failed("standard input", summary.error_line, summary.read_error);
        reattach_console(req);
    }
    const size_t hold_open = most_held();
    for (const char* name : files) {
        closing f{open_data_file(name)};
        set_output_name(name);
        held_file h{name, f.f, nullptr, {}, 0, 0, false};
        if (v.streamed && fstat(fileno(f.f), &h.first) != 0) h.first = {};
        // A large file: its parts read side by side (the later parts'
        // points, when held, apart until the first part's are in).
        struct later_part {
            running_ranges ranges;
            plot_data tail;
            packed_points packed;
            std::optional<table_collector> collect;
        };
        // (Points held whole are read in halves: a later part's points wait
        // apart until all are read, and the halves keep that to a half.)
        std::vector<later_part> later(v.streamed ? reading_parts(f.f, req.part_bytes) - 1 : 1);
        std::vector<table_sink*> sinks = {&collect};
        for (later_part& part : later) {
            part.tail.table = true;
            if (pack && v.packed.holding()) part.packed.hold(pack_budget);
            part.collect.emplace(req, v.streamed ? v : part.tail, part.ranges, !v.streamed, pack ? &part.packed : nullptr);
            sinks.push_back(&*part.collect);
        }
        if (!v.streamed) {
            // Room for the file's points at once (the later parts' apart,
            // should it be read in parts).
            const int64_t lines = foreseen_lines(f.f);
            v.room_for(v.n + lines, false);
            if (lines >= 2 * 65536) {
                const int64_t share = lines / static_cast<int64_t>(sinks.size());
                for (later_part& part : later) part.tail.room_for(share + share / 8, false);
            }
        }
        if (const int parts = read_table_in_parts(f.f, name, options, sinks, summary)) {
            if (pack) v.packed.finish();
            for (size_t k = 0; k + 1 < static_cast<size_t>(parts); k++) {
                later_part& part = later[k];
                collect.merge(*part.collect, part.ranges);
                if (!v.streamed) append_held(v, part.tail);
                if (pack) {
                    part.packed.finish();
                    v.packed.append(part.packed);
                }
            }
            if (summary.read_error) read_failed(name, summary.error_line, summary.read_error);
        } else if (!read_table(f.f, name, options, collect, summary, false)) {
            read_failed(name, summary.error_line, summary.read_error);
        }
        if (!v.streamed) continue;
        h.points = summary.points, h.holes = summary.holes;
        if (v.held.files.size() >= hold_open) {
            h.file = nullptr;
        } else {
            f.f = nullptr;  // kept open, with the data
        }
        v.held.files.push_back(h);
    }
    v.points = collect.points_read;
    v.packed.finish();
    int64_t rows = 0, cols = 0;
    if (v.streamed && collect.scans.grid(rows, cols) && req.arrays) {
        // A grid of arrays: held (the arrays are held already), quietly.
        v.streamed = false;
        v.n = 0;
        running_ranges again;
        table_collector held(req, v, again, true);
        table_summary running;
        feed_arrays(*req.arrays, options, held, running);
    } else if (v.streamed && collect.scans.grid(rows, cols)) {
        if (collect.points_read + collect.holes <= req.hold_budget) {
            // A grid found while streaming: read again and held, for the
            // mesh's lines across the scans (quietly: the first reading
            // said it all).
            v.streamed = false;
            v.packed.drop();
            v.n = 0;
            running_ranges again;
            table_collector held(req, v, again, true);
            table_summary running;
            running.abscissa = req.abscissa_start;
            held_table_files reading(v.held);
            std::vector<table_summary> found;
            for (size_t k = 0; k < reading.count(); k++) {
                FILE* f = reading.open(k);
                if (!f) break;
                const bool ok = read_table(f, reading.name(k), options, held, running, true);
                reading.done(k);
                found.push_back(running);
                if (!ok) break;
            }
            check_second_reading(v.held, found, true);
        } else {
            fprintf(stderr,
                    "%s: %s: a grid of %lld by %lld points, more than %lld to hold: its scans are drawn without the "
                    "lines across them\n",
                    program_invocation_short_name, files[0], static_cast<long long>(rows),
                    static_cast<long long>(cols), static_cast<long long>(req.hold_budget));
        }
    }
    // (Packed points need no second reading: the files are done with.)
    if (!v.streamed || v.packed.holding()) v.held.close();
    v.last = v.n - 1;
    v.data_sets = summary.data_sets;
    for (int k = 0; k < 3; k++) v.axis_names[k] = summary.axis_names[k];
    inside = collect.inside;
}

// A grid: asked for, or the first data set's scans of one length.
// (--hidden asks for a grid as --grid does: with none it would draw
// nothing different, in silence.)
void reader::find_the_grid() {
    plot_data& v = data;
    const char* why = nullptr;
    const bool needs = req.hidden || req.colour_by != colour_axis::none;
    const char* asked = req.grid_asked.empty() && needs ? "auto" : req.grid_asked.c_str();
    const grid_shape g = v.streamed ? grid_shape{}
                                    : find_grid(v.x.data(), v.y.data(), v.z.data(), v.marks.data(), static_cast<int>(std::min<int64_t>(v.n, INT_MAX)), asked, &why);
    // Unasked, --hidden takes every data set that is a grid (the scene
    // finds them), and with none it hides nothing: said once, and drawn.
    if (why && req.grid_asked.empty() && req.hidden && req.colour_by == colour_axis::none) {
        why = nullptr;
        if (v.streamed || find_grids(v.marks.data(), v.n).empty())
            fprintf(stderr, "%s: --hidden: the data make no surface (no data set is scans of one length); nothing is hidden\n",
                    program_invocation_short_name);
    }
    if (why)
        throw zelk_error(EXIT_USAGE,
                         said("%s: %s", !req.grid_asked.empty() ? "--grid" : req.hidden ? "--hidden" : "--color-by", why));
    v.grid_rows = g.rows, v.grid_cols = g.cols;
}

// The data box: each axis's ends from the command line, else from the data.
void reader::fix_ranges() {
    for (int k = 0; k < 3; k++) {
        const int given = req.range_given[k];
        data.box_min[k] = given == 0 ? ranges.min[k] : req.range_min[k];
        data.box_max[k] = given <= 1 ? ranges.max[k] : req.range_max[k];
        if (given == 1 && data.points >= 2) refuse_inverted_range(k, data.box_min[k], data.box_max[k], 1);
    }
}

[[noreturn]] void cannot_size(const char* what) { throw zelk_error(EXIT_FAILED, "", std::string(what) + "\n"); }

// -s without a number: each axis scaled to length 1 (the origin stays).  A
// table's points keep their values: its factors scale them as they are
// drawn.
void reader::scale_into_cube() {
    plot_data& v = data;
    const double dx = v.box_max[0] - v.box_min[0], dy = v.box_max[1] - v.box_min[1], dz = v.box_max[2] - v.box_min[2];
    double r[3];
    if (req.equal_axes) {
        // One factor for all three: the longest range to 1.
        const double longest = std::max({dx, dy, dz});
        if (!(longest > 0)) cannot_size("can't scale the data to fill a cube: the data box has no extent");
        r[0] = r[1] = r[2] = 1 / longest;
    } else {
        if (dx == 0 || dy == 0 || dz == 0) cannot_size("can't scale the data to fill a cube: an axis range has no extent");
        r[0] = 1 / dx, r[1] = 1 / dy, r[2] = 1 / dz;
    }
    for (int k = 0; k < 3; k++) v.cube[k] = r[k];
    for (int64_t i = 0; i < v.n && !v.table; i++) {
        v.x[i] = to_float(v.x[i] * r[0]);
        v.y[i] = to_float(v.y[i] * r[1]);
        v.z[i] = to_float(v.z[i] * r[2]);
    }
    for (int k = 0; k < 3; k++) v.box_min[k] *= r[k], v.box_max[k] *= r[k];
}

// The range ends as the stored points see them: single precision for the
// classic reader, double for a table (whose points are compared as read,
// before any scaling).
void reader::set_inside_box() {
    for (int k = 0; k < 3; k++) {
        data.inside_lo[k] = data.table ? data.box_min[k] : to_float(data.box_min[k]);
        data.inside_hi[k] = data.table ? data.box_max[k] : to_float(data.box_max[k]);
    }
}

void reader::read() {
    plot_data& v = data;
    v.table = req.table || req.arrays;  // (arrays are read as a table)
    v.files = req.files;
    v.break_after_label = req.break_after_label;
    v.points = 0;
    if (v.table) {
        read_table_files();
        find_the_grid();
    } else {
        read_files();
    }
    v.data_files.push_back({0, 0, nullptr});
    // No point at all: no ranges to size anything by.
    if (v.points == 0) throw zelk_error(EXIT_FAILED, "", "no data points found \n\n" + usage_text(dev));
    fix_ranges();
    for (int k = 0; k < 3; k++) v.cube[k] = 1;
    if (v.table) set_inside_box();  // (on the values as read, before -s)
    if (req.fill_cube) scale_into_cube();
    // Scaled into a cube, each axis has length 1 exactly.
    const bool cube = req.fill_cube && !req.equal_axes;
    double d[3];
    for (int k = 0; k < 3; k++) d[k] = cube ? 1 : v.box_max[k] - v.box_min[k];
    v.box_diagonal = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; k++) v.origin[k] = v.table ? (v.box_min[k] + v.box_max[k]) / 2 : 0;

    if (v.points < 2) throw zelk_error(EXIT_FAILED, "", "no data points found \n\n" + usage_text(dev));
    // A window without size (or with no finite size) cannot be drawn.
    const double window_scale = v.box_diagonal / 2.0 / dev.ndc_height / req.scale_factor;
    if (!(window_scale > 0 && std::isfinite(window_scale)))
        cannot_size("can't size the plot: the data box has no extent or is not finite");

    if (!v.table) {
        set_inside_box();
        for (int64_t i = 0; i < v.n && !inside; i++) inside = v.inside_box(i);
    }
    // (Arrays come from a program of the caller's, which prints nothing.)
    if (!inside && !req.arrays)
        fprintf(stderr, "%s: no data point lies inside the ranges; the plot shows the axes and the frame only\n",
                program_invocation_short_name);
}

}  // namespace

table_options table_reading(const request& r) {
    table_options o;
    o.columns = r.columns;
    o.max_points = r.max_points;
    o.auto_abscissa = r.auto_abscissa;
    o.abscissa_step = r.abscissa_step;
    for (int k = 0; k < 3; k++) o.log[k] = r.log_axis[k];
    o.value_columns[0] = r.colour_column;
    o.value_columns[1] = r.size_column;
    o.halves_from = r.halves_from;
    return o;
}

void read_tables_again(const request& r, plot_data& data, table_sink& sink) {
    if (data.packed.holding()) {
        data.packed.replay(sink);
        return;
    }
    if (r.arrays) {
        table_summary again;
        feed_arrays(*r.arrays, table_reading(r), sink, again);
        return;
    }
    held_table_files files(data.held);
    table_summary start;
    start.abscissa = r.abscissa_start;
    const std::vector<table_summary> found = read_tables_alongside(files, table_reading(r), start, sink);
    check_second_reading(data.held, found, !sink.stop());  // (a screen's key stops a frame early)
}

void read_data(const request& r, device& d, plot_data& data) {
    reader(r, d, data).read();
}

// The data file reader: command line and data files become the point
// arrays, the label table, the data box and the view quantities.
#include <errno.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core.h"
#include "device.h"
#include "numbers.h"
#include "program_exit.h"
#include "function.h"
#include "surface.h"
#include "table.h"
#include "viewer.h"
#include "viewer_testing.h"

// The data files the run reads, as the files themselves: the device
// refuses an output that would replace one (ended by a null name once the
// reading is done).
static std::vector<data_file> data_ids;

// A file the run reads data from: a regular file (only such a file can be
// replaced by a plot) is noted once.
static void note_data_file(const char* name, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    for (const data_file& d : data_ids)
        if (d.name && d.dev == static_cast<unsigned long long>(st.st_dev) &&
            d.ino == static_cast<unsigned long long>(st.st_ino))
            return;
    data_ids.push_back({static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), name});
}

// The device learns the data files once they are all open.
static void give_device_the_data_files() {
    data_ids.push_back({0, 0, nullptr});
    viewer.dev->data_files = data_ids.data();
}

static char empty_label[1] = "";     // the text of every break marker
static char* made_output_name = nullptr;
// Data from standard input make a plot named after it (stdin.ps): a name
// of its own, never a hidden file of an extension alone.
static const char stdin_output_name[] = "stdin";

// A table's label texts, in blocks that never move (no allocation a label).
static std::vector<std::unique_ptr<char[]>> label_blocks;
static size_t block_used = 0, block_size = 0;

static char* keep_label(const char* s, size_t n) {
    if (block_used + n + 1 > block_size) {
        block_size = std::max<size_t>(1 << 16, n + 1);
        label_blocks.emplace_back(new char[block_size]);
        block_used = 0;
    }
    char* kept = label_blocks.back().get() + block_used;
    memcpy(kept, s, n);
    kept[n] = 0;
    block_used += n + 1;
    return kept;
}

static void close_held_files();

void release_data() {
    viewer_state& v = viewer;
    free(v.x);
    free(v.y);
    free(v.z);
    free(v.marks);
    v.x = v.y = v.z = nullptr;
    v.marks = nullptr;
    if (!v.table)
        for (int i = 0; i < v.label_count; i++)
            if (v.labels && v.labels[i].text != empty_label) free(v.labels[i].text);
    label_blocks.clear();
    block_used = block_size = 0;
    free(v.labels);
    v.labels = nullptr;
    v.label_count = v.label_capacity = 0;
    v.capacity = 0;
    if (v.dev) {
        v.dev->output_name = "";
        v.dev->data_files = nullptr;
    }
    data_ids.clear();
    close_held_files();
    free(made_output_name);
    made_output_name = nullptr;
}

// A double outside float's range becomes an infinity, as IEEE rounding
// would make it, instead of an undefined conversion.
static float to_float(double v) {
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
            if (v[k] < min[k]) min[k] = v[k];
            if (v[k] > max[k]) max[k] = v[k];
        }
    }
};

// The plot goes beside its data: the file name is cut at its first "."
// (trial.1.dat gives trial.f) but the directory part is kept whole, so that
// ../path.dat gives ../path.f and v1.2/run.dat gives v1.2/run.f.
static void set_output_name(const char* file) {
    const char* slash = strrchr(file, '/');
    const char* base = slash ? slash + 1 : file;
    const char* dot = strchr(base, '.');
    size_t keep = dot ? static_cast<size_t>(dot - file) : strlen(file);
    char* name = static_cast<char*>(malloc(keep + 3));
    if (!name) return;
    memcpy(name, file, keep);
    memcpy(name + keep, ".f", 3);
    viewer.dev->output_name = made_output_name = name;
}

static void add_label(const char* line, int skip_fields) {
    const char* p = line;
    for (int f = 0; f < skip_fields; f++) {
        while (*p == ' ') p++;
        p = strchrnul(p, ' ');
    }
    while (*p == ' ') p++;
    if (*p == 0 || viewer.label_count >= MAX_LABELS) return;
    const char* start = p;
    const char* end;
    if (*p == '"') {
        start = p + 1;
        end = strchr(start, '"');
    } else {
        end = strchr(start, ' ');
    }
    size_t len = end ? static_cast<size_t>(end - start) : strlen(start);
    char* text = static_cast<char*>(malloc(len + 1));
    if (!text) return;
    memcpy(text, start, len);
    text[len] = 0;
    viewer.labels[viewer.label_count].point = viewer.n;
    viewer.labels[viewer.label_count].text = text;
    viewer.label_count++;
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
        if (!plain_decimal(p, p + strlen(p), stop, value[got])) {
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

// Coordinates a line does not supply keep the previous line's values; the
// first line's missing ones are 0.
static double last_x = 0, last_y = 0, last_z = 0;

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
static data_loss lost_points, lost_labels, split_lines;

// Lines not read as the user wrote them, per file: a line without numbers
// repeats the previous point, a line with fewer numbers than the mode reads
// keeps the rest from the line before.  The picture stays as the format
// makes it; the user is told once per kind and file.
static data_loss no_numbers, few_numbers, not_positive;

static void warn_misread(const char* what, const data_loss& loss) {
    if (!loss.file) return;
    fprintf(stderr, "%s: %s, line %ld: %s (%d such line%s)\n", program_invocation_short_name,
            loss.file, loss.line, what, loss.count, loss.count == 1 ? "" : "s");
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

// Reads a file's data lines until the points or the label table are full.
// `name` is only for the warnings.
static void read_lines(FILE* f, const char* name, running_ranges& ranges);

static piece_reader reader;  // 64 KB, for every file in turn
static long lines_read;      // of the file being read, at its end

// A read that failed ends the run: a file that cannot be read to its end
// would make a plot of part of it, with nothing to tell it from the whole.
[[noreturn]] static void read_failed(const char* name, long lines, int err) {
    flush_stdout();
    fprintf(stderr, "%s: %s: read error after line %ld: %s; nothing was plotted\n", program_invocation_short_name,
            name, lines, strerror(err));
    zelk_exit(EXIT_FAILED);
}

static void read_stream(FILE* f, const char* name, running_ranges& ranges) {
    no_numbers = few_numbers = not_positive = data_loss{};
    reader.start(f);
    read_lines(f, name, ranges);
    if (reader.error) read_failed(name, lines_read - 1, reader.error);
    if (reader.endless)
        fprintf(stderr, "%s: %s, line %ld: more than %zu bytes without a line end; the rest was not read\n",
                program_invocation_short_name, name, lines_read, MAX_LINE_BYTES);
    const int mode_numbers = viewer.auto_abscissa ? 2 : 3;
    warn_misread("no numbers; the previous point was drawn again", no_numbers);
    char fewer[96];
    snprintf(fewer, sizeof fewer, "fewer than %d numbers; the others were kept from the line before",
             mode_numbers);
    warn_misread(fewer, few_numbers);
    warn_misread("a coordinate is not above 0, on a logarithmic axis; its point was left out", not_positive);
}

static void read_lines(FILE* f, const char* name, running_ranges& ranges) {
    char line[LINE_BUFFER];
    (void)f;
    viewer_state& v = viewer;
    long& line_no = lines_read;  // the line the next piece starts on
    line_no = 1;
    long split_from = 0;    // the line whose first piece filled the buffer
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
        if (v.auto_abscissa) {
            last_x = v.abscissa_start;
            v.abscissa_start += v.abscissa_step;
            numbers_only = scan_numbers(line, &last_y, &last_z, nullptr, &numbers);
        } else {
            numbers_only = scan_numbers(line, &last_x, &last_y, &last_z, &numbers);
        }
        if (numbers == 0)
            no_numbers.note(name, this_line);
        else if (numbers < (v.auto_abscissa ? 2 : 3))
            few_numbers.note(name, this_line);
        double value[3] = {last_x, last_y, last_z};
        bool positive = true;
        for (int k = 0; k < 3; k++)
            if (v.log_axis[k]) {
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
        if (!numbers_only) add_label(line, v.auto_abscissa ? 2 : 3);
        ranges.update(v.x[v.n], v.y[v.n], v.z[v.n]);
        if (v.label_count == MAX_LABELS) {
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
        ~forget_error() { reader.error = 0; }
    } forget;
    for (long past = 0; (got = reader.next(line, LINE_BUFFER)) >= 0; past++) {
        if (line[0] != ';' && !blank_line(line)) {
            lost_points.note(name, line_no);
            return;
        }
        if (line[got - 1] == '\n') line_no++;
        if (past == MAX_LINES_PAST_LIMITS) {
            fprintf(stderr, "%s: %s, line %ld: %ld lines past the limit of %d points, none of them data; "
                    "the rest was not read\n", program_invocation_short_name, name, line_no,
                    MAX_LINES_PAST_LIMITS, MAX_POINTS);
            return;
        }
    }
}

static void warn_losses() {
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

// With --output -, standard output is the plot's alone: everything else
// the program prints from here on goes to standard error.
static void give_standard_output_to_the_plot() {
    device_options& o = viewer.options;
    if (!o.output || strcmp(o.output, "-") != 0 || o.plot_fd >= 0) return;
    flush_stdout();
    o.plot_fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
    dup2(2, 1);
}

// The key commands read the keyboard once the data have come through
// standard input.  Where there is no terminal the answers read as empty.
// A run without questions reads no console at all.
static void reattach_console() {
    if (viewer.options.ask_nothing) return;
    __fpurge(stdin);
    int fd = open("/dev/tty", O_RDONLY);
    if (fd < 0) fd = open("/dev/null", O_RDONLY);
    if (fd >= 0 && fd != 0) {
        dup2(fd, 0);
        close(fd);
    }
    clearerr(stdin);
}

// Ends the run after a failed system call: the message the user knows on
// standard output, the system's reason with the name on standard error.
[[noreturn]] static void failed(const char* message, const char* name, int err) {
    printf(message, name);
    flush_stdout();
    fprintf(stderr, "%s: %s%s%s\n", program_invocation_short_name, name, *name ? ": " : "",
            strerror(err));
    zelk_exit(1);
}

// Data come from a regular file, a pipe or a terminal.  Any other device
// (/dev/zero, a disk) would be read for ever.
static bool readable_kind(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return true;  // what the reading then says
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd));
}

[[noreturn]] static void not_a_data_file(const char* name) {
    fprintf(stderr, "%s: %s is a device, not a file of data points\n", program_invocation_short_name, name);
    zelk_exit(EXIT_FAILED);
}

static FILE* open_data_file(const char* name) {
    FILE* f = fopen(name, "r");
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        f = nullptr;
        errno = EISDIR;
    }
    if (!f) failed("file %s not found\n", name, errno);
    if (!readable_kind(fileno(f))) not_a_data_file(name);
    note_data_file(name, fileno(f));
    return f;
}

[[noreturn]] static void cannot_size(const char* what) {
    printf("%s\n", what);
    zelk_exit(EXIT_FAILED);
}

static const char axis_names[3] = {'x', 'y', 'z'};

// A range whose minimum is above its maximum draws an empty box: it is a
// wrong command line.  With both ends given that is known before the data
// are read; with one, once they are.
static void refuse_inverted_range(int axis, double lo, double hi, int given) {
    if (given == 0) return;
    const char a = axis_names[axis];
    const double ends[2] = {lo, hi};
    for (int k = 0; k < given; k++)
        if (!std::isfinite(ends[k])) {
            fprintf(stderr, "%s: -%c: the %c range end %g is not finite\n", program_invocation_short_name,
                    a, a, ends[k]);
            zelk_exit(EXIT_USAGE);
        }
    if (!(lo > hi)) return;
    if (given == 2)
        fprintf(stderr, "%s: -%c %g %g: the %c range is inverted (its minimum %g is above its maximum %g)\n",
                program_invocation_short_name, a, lo, hi, a, lo, hi);
    else
        fprintf(stderr,
                "%s: -%c %g: the %c range is inverted (its minimum %g is above its maximum %g, the "
                "data's largest %c)\n",
                program_invocation_short_name, a, lo, a, lo, hi, a);
    zelk_exit(EXIT_USAGE);
}

// Whether a point lies inside the data box, as the precision in which the
// points are stored sees the box: a point written in the file at a range
// end is drawn.
bool inside_box(int i) {
    const viewer_state& v = viewer;
    const double p[3] = {v.x[i], v.y[i], v.z[i]};
    for (int k = 0; k < 3; k++)
        if (!std::isfinite(p[k]) || p[k] < v.inside_lo[k] || p[k] > v.inside_hi[k]) return false;
    return true;
}

// The range ends as the stored points see them: single precision for the
// classic reader, double for a table (whose points are compared as read,
// before any scaling).
static void set_inside_box() {
    viewer_state& v = viewer;
    const double lo[3] = {v.x_min, v.y_min, v.z_min}, hi[3] = {v.x_max, v.y_max, v.z_max};
    for (int k = 0; k < 3; k++) {
        v.inside_lo[k] = v.table ? lo[k] : to_float(lo[k]);
        v.inside_hi[k] = v.table ? hi[k] : to_float(hi[k]);
    }
}

// The arrays, allocated once.
static void allocate_points() {
    viewer_state& v = viewer;
    v.x = static_cast<double*>(malloc(MAX_POINTS * sizeof(double)));
    v.y = static_cast<double*>(malloc(MAX_POINTS * sizeof(double)));
    v.z = static_cast<double*>(malloc(MAX_POINTS * sizeof(double)));
    v.labels = static_cast<label_entry*>(calloc(MAX_LABELS, sizeof(label_entry)));
    if (!v.x || !v.y || !v.z || !v.labels) failed("can't allocate buffer\n%s", "", ENOMEM);
    v.capacity = MAX_POINTS;
    v.label_capacity = MAX_LABELS;
}

// Each file's points form their own polylines: a break marker on the last
// point of every file but the last.
static void break_after_file() {
    viewer_state& v = viewer;
    v.break_after_label = 1;
    if (v.n >= 1 && v.label_count < MAX_LABELS &&
        !(v.label_count > 0 && v.labels[v.label_count - 1].point == v.n - 1)) {
        v.labels[v.label_count].point = v.n - 1;
        v.labels[v.label_count].text = empty_label;
        v.label_count++;
    }
}

// ---- tables ------------------------------------------------------------------

// The given range ends, for counting the points inside the box while the
// files are read (the ends taken from the data hold all their points).
static bool inside_given(double x, double y, double z) {
    const viewer_state& v = viewer;
    const double p[3] = {x, y, z};
    const double lo[3] = {v.x_min, v.y_min, v.z_min}, hi[3] = {v.x_max, v.y_max, v.z_max};
    const int given[3] = {v.x_given, v.y_given, v.z_given};
    for (int k = 0; k < 3; k++)
        if ((given[k] >= 1 && p[k] < lo[k]) || (given[k] == 2 && p[k] > hi[k])) return false;
    return true;
}

// Room for one more point (the arrays double when full: no allocation a point).
static void room_for_point() {
    viewer_state& v = viewer;
    if (v.n < v.capacity) return;
    if (v.capacity >= (1 << 30)) failed("can't allocate buffer\n%s", "", ENOMEM);
    const int capacity = v.capacity ? 2 * v.capacity : 4096;
    double* x = static_cast<double*>(realloc(v.x, capacity * sizeof(double)));
    if (x) v.x = x;
    double* y = static_cast<double*>(realloc(v.y, capacity * sizeof(double)));
    if (y) v.y = y;
    double* z = static_cast<double*>(realloc(v.z, capacity * sizeof(double)));
    if (z) v.z = z;
    uint8_t* m = static_cast<uint8_t*>(realloc(v.marks, capacity));
    if (m) v.marks = m;
    if (!x || !y || !z || !m) failed("can't allocate buffer\n%s", "", ENOMEM);
    v.capacity = capacity;
}

static void add_table_label(int point, const char* s, size_t n) {
    viewer_state& v = viewer;
    if (v.label_count == v.label_capacity) {
        const int capacity = v.label_capacity ? 2 * v.label_capacity : 256;
        label_entry* grown = static_cast<label_entry*>(realloc(v.labels, capacity * sizeof(label_entry)));
        if (!grown) return;  // the label is dropped, as without memory ever
        v.labels = grown;
        v.label_capacity = capacity;
    }
    v.labels[v.label_count++] = {point, keep_label(s, n)};
}

// The first reading of a table: the ranges, the points inside the given
// ends, the first data set's scans, and (unless the points are read again
// for each frame) the points.  A hole (a point with no value) keeps its
// place among the held points as NaN, so that a grid keeps its shape and
// its quadrilaterals there are left out.
class table_collector : public table_sink {
public:
    table_collector(running_ranges& ranges, bool hold) : ranges_(ranges), hold_(hold) {}
    void point(const table_point& p) override {
        viewer_state& v = viewer;
        scans.add(p.marks);
        if (p.marks & MARK_HOLE) {
            holes++;
            if (!hold_) return;
            room_for_point();
            v.x[v.n] = v.y[v.n] = v.z[v.n] = NAN;
            v.marks[v.n] = p.marks;
            v.n++;
            return;
        }
        ranges_.update(p.x, p.y, p.z);
        inside += inside_given(p.x, p.y, p.z);
        points++;
        if (!hold_) return;
        room_for_point();
        v.x[v.n] = p.x, v.y[v.n] = p.y, v.z[v.n] = p.z;
        v.marks[v.n] = p.marks;
        if (p.label) add_table_label(v.n, p.label, p.label_length);
        v.n++;
    }
    int64_t inside = 0, points = 0, holes = 0;
    scan_runs scans;

private:
    running_ranges& ranges_;
    bool hold_;
};

// Whether the points may be read again for each frame instead of held: a
// hard copy has one frame, and files (not a pipe) can be read twice.
static bool can_stream(const std::vector<const char*>& files) {
    if (!viewer.dev->cls->hardcopy || files.empty()) return false;
    for (const char* name : files) {
        struct stat st;
        if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    }
    return true;
}

static int64_t halves_from = int64_t(8) << 20;
void set_halves_from(int64_t bytes) { halves_from = bytes; }

table_options table_reading() {
    const viewer_state& v = viewer;
    table_options o{v.columns, v.max_points, v.auto_abscissa != 0, v.abscissa_step};
    for (int k = 0; k < 3; k++) o.log[k] = v.log_axis[k];
    o.halves_from = halves_from;
    return o;
}

// ---- tables read twice ----------------------------------------------------------

// A table file that a hard copy reads twice (once for the ranges, once
// while drawing) rather than hold its points: kept open, so that the second
// reading reads the same file whatever has become of its name, with what
// the file was when first opened, to see a change in between.  Beyond a
// share of the process's open files a file is closed, and opened again by
// its name for the second reading: it must then be the same file, unchanged.
struct held_file {
    const char* name;
    FILE* file;           // null: closed (opened again by name)
    FILE* reopened;       // the second reading's, while it lasts
    struct stat first;    // when first opened
    int64_t points, holes;  // the counts as they stood after its first reading (all files so far)
    bool changed;         // seen by the second reading
};
static std::vector<held_file> held_files;

static void close_held_files() {
    for (held_file& h : held_files) {
        if (h.file) fclose(h.file);
        if (h.reopened) fclose(h.reopened);
    }
    held_files.clear();
}

static size_t most_held() {
    struct rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 512;
    return std::max<size_t>(8, static_cast<size_t>(r.rlim_cur / 2));
}

// The same file, as it was: its size and modification time.  (Not its
// change time: moving a file, or another file taking its name, changes
// that, and the open file still holds the data as they were read.)
static bool unchanged(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

static bool still_as_first(const held_file& h, FILE* f) {
    struct stat now;
    return fstat(fileno(f), &now) == 0 && unchanged(now, h.first);
}

[[noreturn]] static void changed_meanwhile(const char* name) {
    flush_stdout();
    fprintf(stderr,
            "%s: %s changed (or was replaced) after it was first read, and is read again to be drawn; nothing was "
            "plotted\n",
            program_invocation_short_name, name);
    zelk_exit(EXIT_FAILED);
}

// The held files, opened for their second reading.
class held_table_files : public table_files {
public:
    size_t count() const override { return held_files.size(); }
    const char* name(size_t k) const override { return held_files[k].name; }
    FILE* open(size_t k) override {
        held_file& h = held_files[k];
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
        held_file& h = held_files[k];
        FILE* f = h.file ? h.file : h.reopened;
        if (f && !still_as_first(h, f)) h.changed = true;
        if (h.reopened) fclose(h.reopened);
        h.reopened = nullptr;
    }
};

// What the second reading found against the first: a read error, a file
// that is not what it was, or other counts, end the run.
static void check_second_reading(const std::vector<table_summary>& found, bool complete) {
    for (size_t k = 0; k < found.size(); k++) {
        const held_file& h = held_files[k];
        if (found[k].read_error) read_failed(h.name, found[k].error_line, found[k].read_error);
        if (h.changed || (complete && (found[k].points != h.points || found[k].holes != h.holes)))
            changed_meanwhile(h.name);
    }
    if (found.size() < held_files.size() && complete) changed_meanwhile(held_files[found.size()].name);
}

void read_tables_again(table_sink& sink) {
    held_table_files files;
    table_summary start;
    start.abscissa = viewer.abscissa_start;
    const std::vector<table_summary> found = read_tables_alongside(files, table_reading(), start, sink);
    check_second_reading(found, !sink.stop());  // (a screen's key stops a frame early)
}

// Points past this many are not read a second time to be held for a
// grid's lines across its scans (a hard copy reads a large file twice
// rather than hold it).
static int64_t hold_budget = 4000000;
void set_hold_budget(int64_t points) { hold_budget = points; }

static void read_table_files(const std::vector<const char*>& files, running_ranges& ranges, int64_t& inside) {
    viewer_state& v = viewer;
    device& d = *v.dev;
    free(v.x), free(v.y), free(v.z), free(v.labels);
    v.x = v.y = v.z = nullptr;
    v.labels = nullptr;
    v.capacity = v.label_capacity = 0;
    // A grid asked for, or hidden lines, need the points at hand.
    const bool formula = !v.function.formula.empty();
    v.streamed = can_stream(files) && v.grid_asked.empty() && !v.hidden && !v.colour_by && !formula;
    table_collector collect(ranges, !v.streamed);
    table_summary summary;
    summary.abscissa = v.abscissa_start;
    const table_options options = table_reading();
    if (formula) {
        // The formula's grid first (the surface), then any files' data.
        if (d.output_name[0] == 0) set_output_name("function");
        const int first_range = v.function.parametric ? 2 : 0;
        for (int k = 0; k < 2; k++)
            for (int e = 0; e < 2; e++) v.function.range[k][e] = v.function_ranges[first_range + k][e];
        bool first = true;
        std::string error;
        int64_t finite = 0, not_positive = 0;
        double first_not_positive[3] = {0, 0, 0};  // the point's x and y, and the value
        int not_positive_axis = 2;
        const bool ok = evaluate_surface(
            v.function,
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
        const char* option = v.function.parametric ? "--parametric" : "--function";
        if (!ok) {
            fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, option, error.c_str());
            zelk_exit(EXIT_USAGE);
        }
        if (!finite) {
            const double(&r)[2][2] = v.function.range;
            const char* a = v.function.parametric ? "u" : "x";
            const char* b = v.function.parametric ? "v" : "y";
            fprintf(stderr, "%s: %s: the formula has no finite value for %s in %g..%g and %s in %g..%g; nothing was plotted\n",
                    program_invocation_short_name, option, a, r[0][0], r[0][1], b, r[1][0], r[1][1]);
            zelk_exit(EXIT_FAILED);
        }
        if (not_positive)
            fprintf(stderr,
                    "%s: %s, at x=%g y=%g: %c=%g is not above 0, on a logarithmic axis; its point was left out "
                    "(%lld point%s left out in all)\n",
                    program_invocation_short_name, option, first_not_positive[0], first_not_positive[1],
                    'x' + not_positive_axis, first_not_positive[2], static_cast<long long>(not_positive),
                    not_positive == 1 ? "" : "s");
        summary.data_sets = 1;
    } else if (files.empty()) {
        if (d.output_name[0] == 0) d.output_name = stdin_output_name;
        if (!readable_kind(0)) not_a_data_file("standard input");
        note_data_file("standard input", 0);
        if (!read_table(stdin, "standard input", options, collect, summary, false))
            read_failed("standard input", summary.error_line, summary.read_error);
        reattach_console();
    }
    const size_t hold_open = most_held();
    for (const char* name : files) {
        FILE* f = open_data_file(name);
        if (d.output_name[0] == 0) set_output_name(name);
        held_file h{name, f, nullptr, {}, 0, 0, false};
        if (v.streamed && fstat(fileno(f), &h.first) != 0) h.first = {};
        // A large file not held: its halves read side by side.
        running_ranges later_ranges;
        table_collector later(later_ranges, false);
        if (v.streamed && read_table_in_halves(f, name, options, collect, later, summary)) {
            ranges.merge(later_ranges);
            collect.scans.join(later.scans);
            collect.inside += later.inside;
            collect.points += later.points;
            collect.holes += later.holes;
            if (summary.read_error) read_failed(name, summary.error_line, summary.read_error);
        } else if (!read_table(f, name, options, collect, summary, false)) {
            read_failed(name, summary.error_line, summary.read_error);
        }
        if (!v.streamed) {
            fclose(f);
            continue;
        }
        h.points = summary.points, h.holes = summary.holes;
        if (held_files.size() >= hold_open) {
            fclose(f);
            h.file = nullptr;
        }
        held_files.push_back(h);
    }
    v.points = collect.points;
    int64_t rows = 0, cols = 0;
    if (v.streamed && collect.scans.grid(rows, cols)) {
        if (collect.points + collect.holes <= hold_budget) {
            // A grid found while streaming: read again and held, for the
            // mesh's lines across the scans (quietly: the first reading
            // said it all).
            v.streamed = false;
            v.n = 0;
            running_ranges again;
            table_collector held(again, true);
            table_summary running;
            running.abscissa = v.abscissa_start;
            held_table_files reading;
            std::vector<table_summary> found;
            for (size_t k = 0; k < reading.count(); k++) {
                FILE* f = reading.open(k);
                if (!f) break;
                const bool ok = read_table(f, reading.name(k), options, held, running, true);
                reading.done(k);
                found.push_back(running);
                if (!ok) break;
            }
            check_second_reading(found, true);
        } else {
            fprintf(stderr,
                    "%s: %s: a grid of %lld by %lld points, more than %lld to hold: its scans are drawn without the "
                    "lines across them\n",
                    program_invocation_short_name, files[0], static_cast<long long>(rows),
                    static_cast<long long>(cols), static_cast<long long>(hold_budget));
        }
    }
    if (!v.streamed) close_held_files();
    v.files = files;
    v.last = v.n - 1;
    v.data_sets = static_cast<int>(std::min<int64_t>(summary.data_sets, INT_MAX));
    for (int k = 0; k < 3; k++) v.axis_names[k] = summary.axis_names[k];
    inside = collect.inside;
}

// The data files in command-line order, or standard input.
static void read_files(const std::vector<const char*>& files, running_ranges& ranges) {
    viewer_state& v = viewer;
    device& d = *v.dev;
    last_x = last_y = last_z = 0;
    lost_points = lost_labels = split_lines = data_loss{};
    if (files.empty()) {
        if (d.output_name[0] == 0) d.output_name = stdin_output_name;
        if (!readable_kind(0)) not_a_data_file("standard input");
        note_data_file("standard input", 0);
        v.file_starts.push_back(v.n);
        read_stream(stdin, "standard input", ranges);
        reattach_console();
    }
    for (size_t k = 0; k < files.size(); k++) {
        FILE* f = open_data_file(files[k]);
        if (d.output_name[0] == 0) set_output_name(files[k]);
        v.file_starts.push_back(v.n);
        read_stream(f, files[k], ranges);
        fclose(f);
        if (k + 1 < files.size()) break_after_file();
    }
    v.last = v.n - 1;
    v.points = v.n;
    warn_losses();
    v.files = files;
}

// The data box: each axis's ends from the command line, else from the data.
static void fix_ranges(const running_ranges& ranges) {
    viewer_state& v = viewer;
    double* mins[3] = {&v.x_min, &v.y_min, &v.z_min};
    double* maxs[3] = {&v.x_max, &v.y_max, &v.z_max};
    const int given[3] = {v.x_given, v.y_given, v.z_given};
    for (int k = 0; k < 3; k++) {
        if (given[k] == 0) *mins[k] = ranges.min[k];
        if (given[k] <= 1) *maxs[k] = ranges.max[k];
        if (given[k] == 1 && v.points >= 2) refuse_inverted_range(k, *mins[k], *maxs[k], 1);
    }
}

// -s without a number: each axis scaled to length 1 (the origin stays).  A
// table's points keep their values: its factors scale them as they are
// drawn.
static void scale_into_cube() {
    viewer_state& v = viewer;
    const double dx = v.x_max - v.x_min, dy = v.y_max - v.y_min, dz = v.z_max - v.z_min;
    double rx, ry, rz;
    if (v.equal_axes) {
        // One factor for all three: the longest range to 1.
        const double longest = std::max({dx, dy, dz});
        if (!(longest > 0)) cannot_size("can't scale the data to fill a cube: the data box has no extent");
        rx = ry = rz = 1 / longest;
    } else {
        if (dx == 0 || dy == 0 || dz == 0)
            cannot_size("can't scale the data to fill a cube: an axis range has no extent");
        rx = 1 / dx, ry = 1 / dy, rz = 1 / dz;
    }
    v.cube[0] = rx, v.cube[1] = ry, v.cube[2] = rz;
    for (int i = 0; i < v.n && !v.table; i++) {
        v.x[i] = to_float(v.x[i] * rx);
        v.y[i] = to_float(v.y[i] * ry);
        v.z[i] = to_float(v.z[i] * rz);
    }
    v.x_min *= rx, v.x_max *= rx;
    v.y_min *= ry, v.y_max *= ry;
    v.z_min *= rz, v.z_max *= rz;
}

// The view from the data box: its centre the view reference point, its
// diagonal the window, and the default observer.
static void view_from_box() {
    viewer_state& v = viewer;
    // Scaled into a cube, each axis has length 1 exactly.
    const bool cube = v.fill_cube && !v.equal_axes;
    const double dx = cube ? 1 : v.x_max - v.x_min;
    const double dy = cube ? 1 : v.y_max - v.y_min;
    const double dz = cube ? 1 : v.z_max - v.z_min;
    v.box_diagonal = sqrt(dx * dx + dy * dy + dz * dz);
    // The window from the device's static extents (the set-up answers may
    // give the plot area another shape: start_core fits it again).
    fit_window();
    const double centre[3] = {(v.x_min + v.x_max) / 2, (v.y_min + v.y_max) / 2, (v.z_min + v.z_max) / 2};
    for (int k = 0; k < 3; k++) v.origin[k] = v.table ? centre[k] : 0;
    set_view_reference_point(centre[0] - v.origin[0], centre[1] - v.origin[1], centre[2] - v.origin[2]);
    v.height_step = v.window_scale;
    const double s = v.height_step;
    switch (v.observer_given) {
        case 0: v.ox = 2.0 * s; [[fallthrough]];
        case 1: v.oy = sqrt(3.0) * (-2.0) * s; [[fallthrough]];
        case 2: v.oz = s; break;
        default: break;
    }
    if (v.view_given) {
        // gnuplot's set view: from above (0) turned about x by the first
        // angle, then the scene about z by the second; as far away as the
        // default observer.  Straight down is a hair off it, so that the
        // picture keeps y upward as gnuplot's does.
        const double to_radians = 3.14159265358979323846 / 180;
        double rx = v.view_angles[0] * to_radians;
        const double rz = v.view_angles[1] * to_radians;
        if (std::fabs(std::sin(rx)) < 1e-4) rx += std::cos(rx) > 0 ? 1e-4 : -1e-4;
        const double distance = s * sqrt(17.0);
        v.ox = distance * std::sin(rx) * std::sin(rz);
        v.oy = -distance * std::sin(rx) * std::cos(rz);
        v.oz = distance * std::cos(rx);
    }
}

void read_data(int argc, char** argv) {
    viewer_state& v = viewer;
    allocate_points();
    if (argc > 1 && argv[1][0] == '?') print_usage(0);
    v.labels[0].point = -1;
    std::vector<const char*> files = parse_command_line(argc, argv);
    if (v.colour_by) {
        // Faces need a device that fills them (zelkps: in colour).
        const device_class& c = *v.dev->cls;
        const char* why = !c.fill ? "this program draws no filled faces (zelksvg, zelkpdf, zelkpng, zelk and zelkps do)"
                          : (c.setup & SETUP_COLOUR) && !v.options.colour ? "it needs --color here"
                                                                          : nullptr;
        if (why) {
            fprintf(stderr, "%s: --color-by: %s\n", program_invocation_short_name, why);
            zelk_exit(EXIT_USAGE);
        }
    }
    give_standard_output_to_the_plot();
    // A logarithmic axis's ends as the points will be held: their log10.
    {
        double* ends[3][2] = {{&v.x_min, &v.x_max}, {&v.y_min, &v.y_max}, {&v.z_min, &v.z_max}};
        const int given[3] = {v.x_given, v.y_given, v.z_given};
        for (int k = 0; k < 3; k++)
            for (int e = 0; e < given[k] && e < 2 && v.log_axis[k]; e++) {
                if (!(*ends[k][e] > 0)) {
                    fprintf(stderr, "%s: -%c: %g is not above 0, and the axis is logarithmic (--log)\n",
                            program_invocation_short_name, 'x' + k, *ends[k][e]);
                    zelk_exit(EXIT_USAGE);
                }
                *ends[k][e] = std::log10(*ends[k][e]);
            }
    }
    refuse_inverted_range(0, v.x_min, v.x_max, v.x_given == 2 ? 2 : 0);
    refuse_inverted_range(1, v.y_min, v.y_max, v.y_given == 2 ? 2 : 0);
    refuse_inverted_range(2, v.z_min, v.z_max, v.z_given == 2 ? 2 : 0);
    refuse_scale_not_positive();
    // A screen shows the hint on its status line.
    if (!v.dev->cls->hardcopy) v.dev->message = "after data is plotted, type 'Q' to exit or '?' for help display";
    if (v.auto_abscissa && v.abscissa_given == 0 && v.x_given >= 1) v.abscissa_start = v.x_min;

    // Tables: asked for, or files named .csv or .tsv.
    auto named_as_table = [](const char* name) {
        const size_t n = strlen(name);
        return n > 4 && (strcasecmp(name + n - 4, ".csv") == 0 || strcasecmp(name + n - 4, ".tsv") == 0);
    };
    if (!files.empty() && named_as_table(files[0])) v.table = true;
    running_ranges ranges;
    int64_t table_inside = 0;
    v.points = 0;
    if (v.table)
    {
        read_table_files(files, ranges, table_inside);
        // A grid: asked for, or the first data set's scans of one length.
        // (--hidden asks for a grid as --grid does: with none it would draw
        // nothing different, in silence.)
        const char* why = nullptr;
        const bool needs = v.hidden || v.colour_by;
        const char* asked = v.grid_asked.empty() && needs ? "auto" : v.grid_asked.c_str();
        const grid_shape g = v.streamed ? grid_shape{} : find_grid(v.x, v.y, v.z, v.marks, v.n, asked, &why);
        if (why) {
            fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name,
                    !v.grid_asked.empty() ? "--grid" : v.hidden ? "--hidden" : "--color-by", why);
            zelk_exit(EXIT_USAGE);
        }
        v.grid_rows = g.rows, v.grid_cols = g.cols;
    } else
        read_files(files, ranges);
    give_device_the_data_files();
    // No point at all: no ranges to size anything by.
    if (v.points == 0) {
        puts("no data points found \n");
        print_usage(EXIT_FAILED);
    }
    fix_ranges(ranges);
    v.cube[0] = v.cube[1] = v.cube[2] = 1;
    if (v.table) set_inside_box();  // (on the values as read, before -s)
    if (v.fill_cube) scale_into_cube();
    view_from_box();

    if (v.points < 2) {
        puts("no data points found \n");
        print_usage(EXIT_FAILED);
    }
    // A window without size (or with no finite size) cannot be drawn.
    if (!(v.window_scale > 0 && std::isfinite(v.window_scale)))
        cannot_size("can't size the plot: the data box has no extent or is not finite");

    int64_t inside = table_inside;
    if (!v.table) {
        set_inside_box();
        for (int i = 0; i < v.n && !inside; i++) inside = inside_box(i);
    }
    if (!inside)
        fprintf(stderr, "%s: no data point lies inside the ranges; the plot shows the axes and the frame only\n",
                program_invocation_short_name);
}

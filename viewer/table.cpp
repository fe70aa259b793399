#include "table.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstring>
#include <string_view>

#include "fast_float/fast_float.h"
#include "numbers.h"
#include "side_by_side.h"
#include "error.h"

namespace {

// A source that gives more than this many bytes without a line end is not a
// data file: its reading stops there (as the classic reader's does).
constexpr size_t MAX_LINE_BYTES = size_t(16) << 20;

// The lines of a source, read in large blocks; a line is handed out where it
// lies in the block, and only one that crosses a block's end is copied.
// A regular file is read through its descriptor at offsets (pread), so
// that the file's halves can be read at once through one descriptor, and
// the same file again later, whatever has become of its name; any other
// source (a pipe, a terminal, a file in memory) through stdio.  A read
// error ends the lines, and is kept in `error`.
class line_source {
public:
    // Every line handed out has PADDING readable bytes after it, the first
    // of them its line end (or a NUL).
    static constexpr size_t PADDING = 16;
    // From `start` in a regular file (-1: where the descriptor is), or on
    // from where the stream is.  `line_end` the file's, when known.
    // `spare`: a block to read into, if of the size, given back when done
    // (a thread that reads one part of a file after another reuses one);
    // `most`: the largest block.
    explicit line_source(FILE* f, int64_t start = -1, char line_end = 0, std::vector<char>* spare = nullptr,
                         uint64_t most = uint64_t(1) << 20)
        : file_(f), eol_(line_end), spare_(spare) {
        const int fd = fileno(f);
        struct stat st;
        // Blocks of a megabyte, or the whole of a smaller file (a small
        // file costs no megabyte); from a stream what a pipe holds.
        size_t block = size_t(64) << 10;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<uint64_t>(st.st_size);
            const off_t here = start >= 0 ? static_cast<off_t>(start) : lseek(fd, 0, SEEK_CUR);
            if (here >= 0) fd_ = fd, offset_ = static_cast<uint64_t>(here);
            at_file_start = here == 0;
            block = static_cast<size_t>(std::min<uint64_t>(most, std::max<uint64_t>(size_, 4096)));
        }
        if (spare_ && spare_->size() == block + PADDING)
            block_.swap(*spare_);
        else
            block_.resize(block + PADDING);
    }
    ~line_source() {
        if (spare_) spare_->swap(block_);
    }
    line_source(const line_source&) = delete;
    line_source& operator=(const line_source&) = delete;
    // The next line without its line end (and without a \r before it);
    // false at the end of the source, or at a read error.
    bool next(std::string_view& line) {
        joined_.clear();
        if (skip_lf_) {
            // A \r ended the last block's last line: a \n after it is part
            // of that line end.
            if (at_ == end_ && !fill()) return false;
            skip_lf_ = false;
            if (block_[at_] == '\n') at_++, given_++;
        }
        if (limit_ >= 0 && given_ >= limit_) return false;
        for (;;) {
            if (at_ == end_) {
                if (!fill()) {
                    if (error || joined_.empty()) return false;
                    line = padded(joined_);
                    number_++;
                    given_ += static_cast<long>(joined_.size());  // (a last line with no line end)
                    return true;
                }
            }
            const char* start = block_.data() + at_;
            const char eol = eol_ ? eol_ : decide_line_end();
            const char* newline = eol ? static_cast<const char*>(memchr(start, eol, end_ - at_)) : nullptr;
            if (newline) {
                const size_t n = static_cast<size_t>(newline - start);
                at_ += n + 1;
                number_++;
                given_ += static_cast<long>(joined_.size() + n + 1);
                if (eol == '\r') {
                    // \r\n in a file of \r line ends: one line end.
                    if (at_ < end_) {
                        if (block_[at_] == '\n') at_++, given_++;
                    } else {
                        skip_lf_ = true;
                    }
                }
                if (joined_.empty()) {
                    line = trimmed(std::string_view(start, n));
                } else {
                    joined_.append(start, n);
                    line = padded(joined_);
                }
                return true;
            }
            joined_.append(start, end_ - at_);
            at_ = end_;
            if (joined_.size() > MAX_LINE_BYTES) {
                endless = true;
                return false;
            }
        }
    }
    long number() const { return number_; }
    // The whole lines left in the block, in place, for a reader that takes
    // many at once: from the next line's start to just past the block's
    // last line end, each line followed by its \n.  Empty where the next
    // line is not plainly there (a file of \r line ends, a \n to skip, no
    // whole line left).  `room`: the lines that start this many bytes on
    // or later are not to be taken (a limit set by stop_after).
    std::string_view whole_lines(long& room) const {
        room = limit_ >= 0 ? limit_ - given_ : LONG_MAX;
        if (eol_ != '\n' || skip_lf_ || room <= 0 || at_ == end_) return {};
        const char* start = block_.data() + at_;
        const void* last = memrchr(start, '\n', end_ - at_);
        if (!last) return {};
        return std::string_view(start, static_cast<size_t>(static_cast<const char*>(last) - start) + 1);
    }
    // The next `bytes` of whole_lines(), `count` lines, taken.
    void took(size_t bytes, long count) {
        at_ += bytes;
        given_ += static_cast<long>(bytes);
        number_ += count;
    }
    // The bytes given as lines so far, from where reading began.
    long given() const { return given_; }
    // Lines are given only as far as `bytes` from where reading began.
    void stop_after(long bytes) { limit_ = bytes; }
    uint64_t done() const { return read_; }
    uint64_t size() const { return size_; }
    // The file's line end, once a line has ended ('\n' or '\r'; 0 before).
    char line_end() const { return eol_; }
    bool endless = false;
    int error = 0;  // the errno of a failed read
    // The lines start at the file's start (a byte-order mark can be there
    // only); a stream is taken to start there.
    bool at_file_start = true;

private:
    bool fill() {
        const size_t room = block_.size() - PADDING;
        ssize_t got;
        if (fd_ >= 0) {
            do got = pread(fd_, block_.data(), room, static_cast<off_t>(offset_));
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                error = errno ? errno : EIO;
                got = 0;
            }
            offset_ += static_cast<uint64_t>(got);
        } else {
            got = static_cast<ssize_t>(fread_unlocked(block_.data(), 1, room, file_));
            if (got == 0 && ferror_unlocked(file_)) error = errno ? errno : EIO;
        }
        at_ = 0;
        end_ = static_cast<size_t>(got);
        read_ += static_cast<uint64_t>(got);
        return got > 0;
    }
    // A file's line end from its first one: a \r that comes before any \n
    // and is not followed by one makes \r the line end (a file of old Mac
    // line ends); else \n (with \r\n taken as it comes).  0 while the
    // block holds neither.  (What follows a \r at the block's end is looked
    // at, so that the choice depends on the file alone, not on its blocks.)
    char decide_line_end() {
        const char* start = block_.data() + at_;
        const size_t n = end_ - at_;
        const char* lf = static_cast<const char*>(memchr(start, '\n', n));
        const char* cr = static_cast<const char*>(memchr(start, '\r', lf ? static_cast<size_t>(lf - start) : n));
        if (cr) {
            const int after = cr + 1 < block_.data() + end_ ? static_cast<unsigned char>(cr[1]) : peek();
            return eol_ = after == '\n' ? '\n' : '\r';
        }
        if (lf) return eol_ = '\n';
        return 0;
    }
    // The byte after the block, left to be read; -1 at the end (or at an
    // error, which the next block meets).
    int peek() {
        if (fd_ >= 0) {
            unsigned char c;
            ssize_t got;
            do got = pread(fd_, &c, 1, static_cast<off_t>(offset_));
            while (got < 0 && errno == EINTR);
            return got == 1 ? c : -1;
        }
        const int c = getc_unlocked(file_);
        if (c != EOF) ungetc(c, file_);
        return c == EOF ? -1 : c;
    }
    static std::string_view trimmed(std::string_view s) {
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        return s;
    }
    // A line made of pieces of blocks, with its padding.
    std::string_view padded(std::string& s) {
        const size_t n = s.size();
        s.append(PADDING, '\0');
        return trimmed(std::string_view(s.data(), n));
    }
    FILE* file_;
    int fd_ = -1;
    uint64_t offset_ = 0;
    std::vector<char> block_;
    size_t at_ = 0, end_ = 0;
    std::string joined_;
    long number_ = 0;
    long given_ = 0, limit_ = -1;
    uint64_t read_ = 0, size_ = 0;
    char eol_;
    std::vector<char>* spare_;
    bool skip_lf_ = false;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The separator of a file, from its first data line: a tab, else a
// semicolon (decimal commas then stay in the numbers), else a comma, else
// white space.
char find_separator(std::string_view line) {
    bool quoted = false, comma = false, semicolon = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '#') break;
        if (c == '\t') return '\t';
        semicolon |= c == ';';
        comma |= c == ',';
    }
    return semicolon ? ';' : comma ? ',' : ' ';
}

// The fields of a line.  A quoted field runs to its closing quote, with ""
// for a quote within it; outside quotes a # ends the line.  Unquoted
// fields lie in the line; quoted ones with "" are made in `scratch`, which
// is reserved for the whole line first so that none of them moves.
void split(std::string_view line, char sep, std::vector<std::string_view>& fields, std::string& scratch) {
    fields.clear();
    scratch.clear();
    scratch.reserve(line.size());
    size_t i = 0;
    const size_t n = line.size();
    auto quoted_field = [&](size_t& at) {
        // at is just past the opening quote
        const size_t start = at;
        size_t close = line.find('"', at);
        if (close == std::string_view::npos || close + 1 >= n || line[close + 1] != '"') {
            const size_t stop = close == std::string_view::npos ? n : close;
            at = stop == n ? n : stop + 1;
            return line.substr(start, stop - start);
        }
        // With "" in it: made in scratch.
        const size_t from = scratch.size();
        while (at < n) {
            if (line[at] == '"') {
                if (at + 1 < n && line[at + 1] == '"') {
                    scratch.push_back('"');
                    at += 2;
                    continue;
                }
                at++;
                break;
            }
            scratch.push_back(line[at++]);
        }
        return std::string_view(scratch.data() + from, scratch.size() - from);
    };
    if (sep == ' ') {
        for (;;) {
            while (i < n && blank(line[i])) i++;
            if (i >= n || line[i] == '#') return;
            if (line[i] == '"') {
                i++;
                fields.push_back(quoted_field(i));
                continue;
            }
            const size_t start = i;
            while (i < n && !blank(line[i]) && line[i] != '#') i++;
            fields.push_back(line.substr(start, i - start));
        }
    }
    for (;;) {
        while (i < n && blank(line[i])) i++;
        if (i < n && line[i] == '#') return;
        std::string_view field;
        if (i < n && line[i] == '"') {
            i++;
            field = quoted_field(i);
            while (i < n && line[i] != sep && line[i] != '#') i++;
        } else {
            const size_t start = i;
            while (i < n && line[i] != sep && line[i] != '#') i++;
            field = trim(line.substr(start, i - start));
        }
        fields.push_back(field);
        if (i >= n || line[i] == '#') return;
        i++;  // the separator
    }
}

enum class value_kind { number, missing, not_a_number };

// A coordinate: a number as strtod reads one (fast_float, correctly
// rounded), the whole field; empty, NaN or an infinity is a missing value.
// A number at p (before end): where it stops, or null when there is none.
// `terminated`: the byte at end can be no part of a number (a line of
// line_source, trimmed or not, is followed by its line end, a blank or a
// NUL).
const char* read_number(const char* p, const char* end, double& value, bool terminated = false) {
    if (p < end && *p == '+') p++;
    const char* stop;
    if (terminated ? plain_decimal_terminated(p, stop, value) : plain_decimal(p, end, stop, value)) return stop;
    const auto r = fast_float::from_chars(p, end, value);
    return r.ec == std::errc() ? r.ptr : nullptr;
}

// `decimal_comma`: the file's fields are not separated by commas (tabs or
// semicolons), so a comma in a number is a decimal comma, as European
// spreadsheets write 1,5 for 1.5.
// A field with one comma and no point, read with the comma as the point.
// (Out of line: the common reading stays small enough to be inlined.)
[[gnu::noinline, gnu::cold]] bool read_decimal_comma(std::string_view field, double& value) {
    const size_t comma = field.find(',');
    char text[80];
    if (comma == std::string_view::npos || field.size() >= sizeof text ||
        field.find(',', comma + 1) != std::string_view::npos || field.find('.') != std::string_view::npos)
        return false;
    memcpy(text, field.data(), field.size());
    text[comma] = '.';
    return read_number(text, text + field.size(), value) == text + field.size();
}

value_kind parse_value(std::string_view field, double& value, bool decimal_comma = false) {
    if (field.empty()) return value_kind::missing;
    const char* e = field.data() + field.size();
    if (read_number(field.data(), e, value) != e && !(decimal_comma && read_decimal_comma(field, value)))
        return value_kind::not_a_number;
    return std::isfinite(value) ? value_kind::number : value_kind::missing;
}

bool decimal_comma(char sep) { return sep == ';' || sep == '\t'; }

// The common line, read without splitting it: white space between three
// (two with automatic abscissas) finite numbers and nothing after them.
// False for any other line, which the general reading then takes.
bool plain_line(std::string_view line, int count, double* v) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (int k = 0; k < count; k++) {
        while (p < end && blank(*p)) p++;
        const char* stop = read_number(p, end, v[k], true);
        if (!stop || stop == p || (stop < end && !blank(*stop)) || !std::isfinite(v[k])) return false;
        p = stop;
    }
    while (p < end && blank(*p)) p++;
    return p == end;
}

// What the reading of one file says when it ends.
struct warning {
    long line = 0;
    int column = 0;
    std::string text;
    int64_t count = 0;
};

void say_warnings(const char* name, const warning& not_numbers, long stopped_at, int64_t max_points, bool endless,
                  long endless_line, const warning& not_positive) {
    const char* me = program_invocation_short_name;
    if (not_positive.count)
        fprintf(stderr,
                "%s: %s, line %ld: %s is not above 0, on a logarithmic axis; its point was left out (%lld point%s left "
                "out in all)\n",
                me, name, not_positive.line, not_positive.text.c_str(), static_cast<long long>(not_positive.count),
                not_positive.count == 1 ? "" : "s");
    if (not_numbers.count)
        fprintf(stderr,
                "%s: %s, line %ld, column %d: \"%s\" is not a number; its point was left out (%lld point%s left out in "
                "all)\n",
                me, name, not_numbers.line, not_numbers.column, not_numbers.text.c_str(),
                static_cast<long long>(not_numbers.count), not_numbers.count == 1 ? "" : "s");
    if (stopped_at)
        fprintf(stderr,
                "%s: %s, line %ld: more than %lld point%s (--max-points); this point and all later ones were left out\n",
                me, name, stopped_at, static_cast<long long>(max_points), max_points == 1 ? "" : "s");
    if (endless)
        fprintf(stderr, "%s: %s, line %ld: more than %zu bytes without a line end; the rest was not read\n", me, name,
                endless_line, MAX_LINE_BYTES);
}

// The columns: x, y, z and the label's (-1: none; for x with automatic
// abscissas, none).
struct columns_t {
    int index[4] = {0, 1, 2, -1};
    bool label_given = false;
    int values[2] = {-1, -1};  // the value columns' (-1: none)
};

[[noreturn]] void columns_error(const char* name, const std::string& item, const char* why) {
    throw zelk_error(EXIT_USAGE,
                     said("--columns: \"%s\": %s%s%s", item.c_str(), why, name ? " in " : "", name ? name : ""));
}

// --columns X,Y,Z[,LABEL] (Y,Z[,LABEL] with automatic abscissas), by number
// from 1 or by the header's name.
columns_t resolve_columns(const table_options& o, const std::vector<std::string>& header, const char* name) {
    columns_t c;
    const int coordinates = o.auto_abscissa ? 2 : 3;
    if (o.auto_abscissa) c.index[0] = -1, c.index[1] = 0, c.index[2] = 1;
    for (int k = 0; k < 2; k++) {
        const std::string& item = o.value_columns[k];
        if (item.empty()) continue;
        const char* option = k == 0 ? "--color-by" : "--size-by";
        char* end = nullptr;
        const long number = strtol(item.c_str(), &end, 10);
        if (*end == 0) {
            if (number < 1 || number > 100000)
                throw zelk_error(EXIT_USAGE, said("%s: \"%s\": columns count from 1", option, item.c_str()));
            c.values[k] = static_cast<int>(number - 1);
            continue;
        }
        const auto found = std::find(header.begin(), header.end(), item);
        if (found == header.end())
            throw zelk_error(EXIT_USAGE, said("%s: \"%s\": %s in %s", option, item.c_str(),
                                              header.empty() ? "a name, and the file has no header line"
                                                             : "no column of that name in the header",
                                              name ? name : "the data"));
        c.values[k] = static_cast<int>(found - header.begin());
    }
    if (o.columns.empty()) return c;
    std::vector<std::string> items;
    size_t at = 0;
    for (;;) {
        const size_t comma = o.columns.find(',', at);
        items.push_back(o.columns.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (static_cast<int>(items.size()) != coordinates && static_cast<int>(items.size()) != coordinates + 1)
        columns_error(nullptr, o.columns,
                      o.auto_abscissa ? "two columns (y,z) and a label's, by number or header name"
                                      : "three columns (x,y,z) and a label's, by number or header name");
    for (size_t k = 0; k < items.size(); k++) {
        const std::string& item = items[k];
        int index = -1;
        char* end = nullptr;
        const long number = strtol(item.c_str(), &end, 10);
        if (!item.empty() && *end == 0) {
            if (number < 1 || number > 100000) columns_error(nullptr, item, "columns count from 1");
            index = static_cast<int>(number - 1);
        } else {
            if (header.empty()) columns_error(name, item, "a name, and the file has no header line");
            const auto found = std::find(header.begin(), header.end(), item);
            if (found == header.end()) columns_error(name, item, "no column of that name in the header");
            index = static_cast<int>(found - header.begin());
        }
        c.index[o.auto_abscissa ? k + 1 : k] = index;
        if (static_cast<int>(k) == coordinates) c.label_given = true;
    }
    return c;
}

// Whether --columns names a column by the header's name (a whole number
// counts from 1; anything else is a name).
bool names_columns(const std::string& columns) {
    size_t at = 0;
    for (;;) {
        const size_t comma = columns.find(',', at);
        const std::string item = columns.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        strtol(item.c_str(), &end, 10);
        if (item.empty() || *end) return true;
        if (comma == std::string::npos) return false;
        at = comma + 1;
    }
}

// Whether a file's first data line is a header: more of the fields the
// coordinates are read from are text than are numbers.  A line of numbers
// with a typo is data, its typo said as any line's is, so that a data line
// never becomes a header in silence; a header may still name a column by a
// number (time,2019,level).  Columns chosen by name need a header: the
// first line is one.
bool is_header(const std::vector<std::string_view>& fields, const table_options& options, const char* name,
               bool comma_decimal) {
    if (!options.columns.empty() && names_columns(options.columns)) return true;
    for (const std::string& v : options.value_columns)
        if (!v.empty() && names_columns(v)) return true;
    table_options coordinates = options;  // (the value columns may need the header)
    coordinates.value_columns[0].clear(), coordinates.value_columns[1].clear();
    const columns_t c = resolve_columns(coordinates, {}, name);
    int numbers = 0, text = 0;
    for (int k = 0; k < 3; k++) {
        const int at = c.index[k];
        if (at < 0 || at >= static_cast<int>(fields.size())) continue;
        double value;
        const value_kind kind = parse_value(fields[static_cast<size_t>(at)], value, comma_decimal);
        numbers += kind == value_kind::number;
        text += kind == value_kind::not_a_number;
    }
    return text > numbers;
}

// Progress on a terminal, when reading takes long.
class progress {
public:
    explicit progress(const char* name) : name_(name), shown_(false) {
        clock_gettime(CLOCK_MONOTONIC, &start_);
        on_terminal_ = isatty(2);
    }
    ~progress() {
        if (shown_) fputs("\r\033[K", stderr);
    }
    // The reading that follows starts this far into the file (a part of it).
    void from(uint64_t offset) { base_ = offset; }
    void at(uint64_t done, uint64_t size) {
        if (!on_terminal_ || !size) return;
        done += base_;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double seconds = static_cast<double>(now.tv_sec - start_.tv_sec) + (now.tv_nsec - start_.tv_nsec) / 1e9;
        if (seconds < 1) return;
        fprintf(stderr, "\r%s: reading %s %3d%%", program_invocation_short_name, name_,
                static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(size)));
        shown_ = true;
    }

private:
    const char* name_;
    bool shown_, on_terminal_;
    timespec start_;
    uint64_t base_ = 0;
};

}  // namespace

namespace {

// How a file's lines are read, from its first data line on.
struct file_format {
    char sep = 0;
    columns_t columns;
    bool plain = false;  // the lines may take plain_line
    bool known = false;  // the first data line has been read
    char line_end = 0;   // '\n' or '\r', once a line has ended
};

// What a reading found to say.
struct read_result {
    warning not_numbers;
    warning not_positive;  // on a logarithmic axis
    long stopped_at = 0;
    bool endless = false;
    long lines = 0;
    int widest = 0;  // the most fields a data line had
};

// A point's coordinates on the logarithmic axes as their log10; false (the
// point a hole, and noted) when one is not above 0.
bool take_logs(const table_options& o, table_point& p, long line, warning& not_positive) {
    double* c[3] = {&p.x, &p.y, &p.z};
    for (int k = 0; k < 3; k++) {
        if (!o.log[k]) continue;
        if (!(*c[k] > 0)) {
            if (!not_positive.count) {
                not_positive.line = line;
                char text[40];
                snprintf(text, sizeof text, "%.6g", *c[k]);
                not_positive.text = text;
            }
            not_positive.count++;
            return false;
        }
        *c[k] = std::log10(*c[k]);
    }
    return true;
}

// The common lines read in place, many at once, while they are plain: white
// space, two or three finite numbers (as plain_line takes them), blanks, a
// line end.  Stops before the first other line, before a line whose number
// is a multiple of 16384 (where the reading looks at its progress and its
// sink), and before the point past --max-points, all of which read_lines
// takes one line at a time.
void plain_lines(line_source& lines, const table_options& options, int count, table_sink& sink,
                 table_summary& summary, uint8_t& next_marks, read_result& result) {
    long room;
    const std::string_view block = lines.whole_lines(room);
    if (block.empty()) return;
    const char* const begin = block.data();
    const char* const end = begin + block.size();
    const char* p = begin;
    const char* given = begin;  // the lines handed to the sink end here
    // (Counts kept here, out of memory the sink might write to, and settled
    // with each batch.)
    long taken = 0, handed = 0;
    const long first = lines.number() + 1;
    const int64_t points_before = summary.points;
    int64_t left = options.max_points ? options.max_points - summary.points : INT64_MAX;
    int64_t sets = 0;
    double abscissa = summary.abscissa;
    uint8_t marks = next_marks;
    double v[3];
    // The first point of a reading goes alone: a sink may ask where its line
    // ends (format_probe).
    constexpr size_t BATCH = 128;
    table_point batch[BATCH];
    size_t held = 0, most = summary.points == 0 ? 1 : BATCH;
    auto hand_over = [&] {
        lines.took(static_cast<size_t>(p - given), taken - handed);
        given = p, handed = taken;
        summary.points = points_before + taken, summary.data_sets += sets, summary.abscissa = abscissa;
        sets = 0;
        next_marks = marks;
        sink.points(batch, held);
        held = 0, most = BATCH;
    };
    while (p < end && p - begin < room && ((first + taken) & 16383) != 0 && left > 0) {
        const char* q = p;
        bool plain = true;
        for (int k = 0; k < count && plain; k++) {
            while (blank(*q)) q++;
            if (*q == '+') q++;
            const char* stop;
            // (A line ends in \n, so no number runs past the block.)
            plain = plain_decimal_terminated(q, stop, v[k]) && (blank(*stop) || *stop == '\n' || *stop == '\r');
            q = stop;
        }
        if (!plain) break;
        while (blank(*q)) q++;
        if (*q == '\r') q++;
        if (*q != '\n') break;
        table_point& pt = batch[held++];
        pt = table_point{0, 0, 0, marks, nullptr, 0};
        if (count == 2) {
            pt.x = abscissa, pt.y = v[0], pt.z = v[1];
            abscissa += options.abscissa_step;
        } else {
            pt.x = v[0], pt.y = v[1], pt.z = v[2];
        }
        sets += (marks & MARK_SET) != 0;
        marks = 0;
        left--;
        p = q + 1;
        taken++;
        if (held == most) hand_over();
    }
    if (held) hand_over();
    if (taken) result.widest = std::max(result.widest, count);
}

void read_lines(line_source& lines, const char* name, const table_options& options, table_sink& sink,
                table_summary& summary, file_format& format, uint8_t next_marks, read_result& result,
                progress* shown) {
    std::vector<std::string_view> fields;
    std::string scratch;
    std::vector<std::string> header;
    columns_t& columns = format.columns;
    double fast[3];
    int blank_run = 0;
    double& abscissa = summary.abscissa;
    warning& not_numbers = result.not_numbers;
    const bool logs = options.log[0] || options.log[1] || options.log[2];
    const int count = options.auto_abscissa ? 2 : 3;
    auto full = [&] { return options.max_points && summary.points >= options.max_points; };
    // A line with no value where a coordinate should be: a hole in its
    // place (a grid keeps its shape; the polyline breaks there).
    auto hole = [&] {
        table_point h{NAN, NAN, NAN, static_cast<uint8_t>(next_marks | MARK_HOLE), nullptr, 0};
        if (next_marks & MARK_SET) summary.data_sets++;
        next_marks = 0;
        summary.holes++;
        sink.point(h);
    };
    std::string_view line;
    for (;;) {
        if (format.known && format.plain && !logs && blank_run == 0)
            plain_lines(lines, options, count, sink, summary, next_marks, result);
        if (!lines.next(line)) break;
        if ((lines.number() & 16383) == 0) {
            if (shown) shown->at(lines.done(), lines.size());
            if (sink.stop()) break;
        }
        if (lines.number() == 1 && lines.at_file_start && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);  // a byte-order mark
        std::string_view content = trim(line);
        if (content.empty()) {
            blank_run++;
            continue;
        }
        if (content.front() == '#' || content.front() == ';') continue;  // a comment line
        if (blank_run >= 2)
            next_marks |= MARK_SET | MARK_BREAK;
        else if (blank_run == 1)
            next_marks |= MARK_BREAK;
        blank_run = 0;
        if (!format.sep) format.sep = find_separator(content);
        if (format.known && format.plain && plain_line(content, count, fast)) {
            if (full()) {
                result.stopped_at = lines.number();
                break;
            }
            result.widest = std::max(result.widest, count);
            table_point p{0, 0, 0, next_marks, nullptr, 0};
            if (options.auto_abscissa) {
                p.x = abscissa, p.y = fast[0], p.z = fast[1];
                abscissa += options.abscissa_step;
            } else {
                p.x = fast[0], p.y = fast[1], p.z = fast[2];
            }
            if (logs && !take_logs(options, p, lines.number(), result.not_positive)) {
                hole();
                continue;
            }
            if (next_marks & MARK_SET) summary.data_sets++;
            next_marks = 0;
            summary.points++;
            sink.point(p);
            continue;
        }
        split(content, format.sep, fields, scratch);
        if (fields.empty()) continue;  // only a comment after all
        const bool comma_decimal = decimal_comma(format.sep);

        if (!format.known) {
            format.known = true;
            const bool is_header_line = is_header(fields, options, name, comma_decimal);
            if (is_header_line) header.assign(fields.begin(), fields.end());
            columns = resolve_columns(options, header, name);
            // The plain reading serves white space and the first columns in order.
            format.plain = format.sep == ' ' && columns.index[0] == (options.auto_abscissa ? -1 : 0) &&
                           columns.index[1] == (options.auto_abscissa ? 0 : 1) &&
                           columns.index[2] == (options.auto_abscissa ? 1 : 2) && !columns.label_given &&
                           columns.values[0] < 0 && columns.values[1] < 0;
            for (int k = 0; k < 3; k++)
                if (columns.index[k] >= 0 && columns.index[k] < static_cast<int>(header.size()) &&
                    summary.axis_names[k].empty())
                    summary.axis_names[k] = header[static_cast<size_t>(columns.index[k])];
            if (is_header_line) continue;
        }
        result.widest = std::max(result.widest, static_cast<int>(fields.size()));

        double v[3] = {0, 0, 0};
        bool missing = false, bad = false;
        if (options.auto_abscissa) {
            v[0] = abscissa;
            abscissa += options.abscissa_step;
        }
        for (int k = 0; k < 3 && !bad; k++) {
            const int c = columns.index[k];
            if (c < 0) continue;
            const value_kind kind = c < static_cast<int>(fields.size())
                                        ? parse_value(fields[static_cast<size_t>(c)], v[k], comma_decimal)
                                        : value_kind::missing;
            if (kind == value_kind::missing) missing = true;
            if (kind == value_kind::not_a_number) {
                bad = true;
                if (!not_numbers.count) {
                    not_numbers.line = lines.number();
                    not_numbers.column = c + 1;
                    not_numbers.text.assign(fields[static_cast<size_t>(c)].substr(0, 40));
                }
                not_numbers.count++;
            }
        }
        if (missing || bad) {
            hole();
            continue;
        }
        if (full()) {
            result.stopped_at = lines.number();
            break;
        }
        table_point p{v[0], v[1], v[2], next_marks, nullptr, 0};
        if (logs && !take_logs(options, p, lines.number(), result.not_positive)) {
            hole();
            continue;
        }
        // The label: the column given, else the field after the coordinates
        // when it is not a number.
        int label = columns.index[3];
        if (!columns.label_given) {
            const int after = std::max(std::max(columns.index[0], columns.index[1]), columns.index[2]) + 1;
            double ignored;
            if (after < static_cast<int>(fields.size()) &&
                parse_value(fields[static_cast<size_t>(after)], ignored, comma_decimal) == value_kind::not_a_number)
                label = after;
        }
        if (label >= 0 && label < static_cast<int>(fields.size()) && !fields[static_cast<size_t>(label)].empty()) {
            p.label = fields[static_cast<size_t>(label)].data();
            p.label_length = fields[static_cast<size_t>(label)].size();
        }
        for (int k = 0; k < 2; k++) {
            const int c = columns.values[k];
            double value;
            if (c >= 0 && c < static_cast<int>(fields.size()) &&
                parse_value(fields[static_cast<size_t>(c)], value, comma_decimal) == value_kind::number)
                p.values[k] = value;
        }
        if (next_marks & MARK_SET) summary.data_sets++;
        next_marks = 0;
        summary.points++;
        sink.point(p);
    }
    result.endless = lines.endless;
    result.lines = lines.number();
    if (!format.line_end) format.line_end = lines.line_end();
    if (lines.error && !summary.read_error) {
        summary.read_error = lines.error;
        summary.error_line = lines.number();
    }
}

void say(const char* name, const table_options& options, const read_result& r) {
    say_warnings(name, r.not_numbers, r.stopped_at, options.max_points, r.endless, r.lines + 1, r.not_positive);
}

// A coordinate column that no data line of the file reaches is a wrong
// --columns (every point would be a hole): said with the column's number.
void check_columns_reached(const char* name, const file_format& format, const read_result& r) {
    if (!format.known || r.widest == 0) return;
    for (int k = 0; k < 3; k++) {
        const int c = format.columns.index[k];
        if (c < r.widest) continue;
        char why[160];
        snprintf(why, sizeof why, "column %d is past the last field of every data line (%d field%s)", c + 1, r.widest,
                 r.widest == 1 ? "" : "s");
        columns_error(name, std::to_string(c + 1), why);
    }
}

// A sink that takes nothing and stops at once: for reading a file's format.
class format_probe : public table_sink {
public:
    explicit format_probe(const line_source& lines) : lines_(lines) {}
    void point(const table_point&) override {
        if (!seen) first_end = lines_.given();
        seen = true;
    }
    bool stop() override { return seen; }
    bool seen = false;
    long first_end = -1;  // where the first point's line ends

private:
    const line_source& lines_;
};

// Where a part of a file may start near `middle`: the start of a line after
// a data line at or after it (so that no run of blank lines, and no header,
// is cut in two).  -1 when there is none near it.
long part_start(int fd, long middle, char line_end) {
    std::string window(1 << 16, '\0');
    ssize_t got;
    do got = pread(fd, window.data(), window.size(), middle);
    while (got < 0 && errno == EINTR);
    if (got <= 0) return -1;
    window.resize(static_cast<size_t>(got));
    // Just past the line end at `at` (\r\n is one line end in a file of \r's).
    auto past = [&](size_t at) {
        size_t p = at + 1;
        if (line_end == '\r' && p < window.size() && window[p] == '\n') p++;
        return p;
    };
    size_t at = window.find(line_end);
    while (at != std::string::npos) {
        const size_t from = past(at);
        const size_t next = window.find(line_end, from);
        if (next == std::string::npos) return -1;
        std::string_view line = std::string_view(window).substr(from, next - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // (as the lines are read: \r\n)
        line = trim(line);
        if (!line.empty() && line.front() != '#' && line.front() != ';' && past(next) < window.size())
            return middle + static_cast<long>(past(next));
        at = next;
    }
    return -1;
}

}  // namespace

bool read_table(FILE* f, const char* name, const table_options& options, table_sink& sink, table_summary& summary,
                bool quiet) {
    line_source lines(f);
    progress shown(quiet ? "" : name);
    file_format format;
    read_result result;
    read_lines(lines, name, options, sink, summary, format, MARK_SET | MARK_BREAK, result, quiet ? nullptr : &shown);
    if (summary.read_error) return false;
    if (!quiet) {
        say(name, options, result);
        check_columns_reached(name, format, result);
    }
    return true;
}

int read_table_in_parts(FILE* f, const char* name, const table_options& options, const std::vector<table_sink*>& sinks,
                        table_summary& summary) {
    struct stat st;
    const int fd = fileno(f);
    if (sinks.size() < 2 || options.max_points || options.auto_abscissa || !options.value_columns[0].empty() ||
        !options.value_columns[1].empty() || fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < options.halves_from)
        return 0;
    const off_t start = lseek(fd, 0, SEEK_CUR);
    if (start != 0) return 0;  // (the parts are the whole file's)
    // The file's format (and line end), from its first data line.
    file_format format;
    long first_point_end = -1;
    {
        line_source lines(f, 0);
        format_probe probe(lines);
        table_summary ignored;
        read_result none;
        read_lines(lines, name, options, probe, ignored, format, MARK_SET | MARK_BREAK, none, nullptr);
        if (ignored.read_error) {
            summary.read_error = ignored.read_error;
            summary.error_line = ignored.error_line;
            return 1;
        }
        first_point_end = probe.first_end;
    }
    if (!format.known || !format.line_end) return 0;
    // Where the parts start: near equal shares of the file, each after the
    // one before (a share whose start falls in the next is left out).
    const long size = static_cast<long>(st.st_size);
    std::vector<long> starts = {0};
    for (size_t k = 1; k < sinks.size(); k++) {
        const long at = part_start(fd, static_cast<long>(static_cast<int64_t>(size) * static_cast<int64_t>(k) /
                                                         static_cast<int64_t>(sinks.size())),
                                   format.line_end);
        if (at > starts.back() && at < size) starts.push_back(at);
    }
    const size_t parts = starts.size();
    if (parts < 2) return 0;
    starts.push_back(size);
    // Each part from its line on, in the format of the first, through the
    // same descriptor; the two threads take the parts in turn as they come
    // free, so that neither waits long for the other whatever slows one of
    // them.  A part with no point before it (a long header before) starts
    // the data, its first set, as it does read whole.
    std::vector<table_summary> counted(parts);
    std::vector<read_result> results(parts);
    file_format own;
    std::atomic<size_t> next{2};
    // (Blocks of a quarter of a megabyte: the two threads keep theirs to
    // the end, while the points packed so far grow.)
    constexpr uint64_t block = uint64_t(1) << 18;
    auto read_part = [&](size_t k, progress* shown, std::vector<char>& spare) {
        if (k == 0) {
            line_source lines(f, 0, 0, &spare, block);
            lines.stop_after(starts[1]);
            read_lines(lines, name, options, *sinks[0], summary, own, MARK_SET | MARK_BREAK, results[0], shown);
            return;
        }
        line_source lines(f, starts[k], format.line_end, &spare, block);
        if (k + 1 < parts) lines.stop_after(starts[k + 1] - starts[k]);
        file_format known = format;
        const uint8_t marks = first_point_end < 0 || first_point_end > starts[k] ? MARK_SET | MARK_BREAK : 0;
        if (shown) shown->from(static_cast<uint64_t>(starts[k]));
        read_lines(lines, name, options, *sinks[k], counted[k], known, marks, results[k], shown);
    };
    // (Should one part fail, the others end at their own ends: they are
    // not long; once this thread fails, the other takes no new part.)
    side_by_side(
        [&] {
            progress shown(name);
            std::vector<char> spare;
            read_part(0, &shown, spare);
            for (size_t k; (k = next.fetch_add(1)) < parts;) read_part(k, &shown, spare);
        },
        [&] {
            std::vector<char> spare;
            read_part(1, nullptr, spare);
            for (size_t k; (k = next.fetch_add(1)) < parts;) read_part(k, nullptr, spare);
        },
        [&] { next = parts; });
    // What each part found, counted on from the parts before it.
    read_result& result = results[0];
    for (size_t k = 1; k < parts; k++) {
        const table_summary& later = counted[k];
        const read_result& r = results[k];
        summary.points += later.points;
        summary.holes += later.holes;
        summary.data_sets += later.data_sets;
        if (!summary.read_error && later.read_error) {
            summary.read_error = later.read_error;
            summary.error_line = result.lines + later.error_line;
        }
        if (!result.not_numbers.count && r.not_numbers.count) {
            result.not_numbers = r.not_numbers;
            result.not_numbers.line += result.lines;
        } else {
            result.not_numbers.count += r.not_numbers.count;
        }
        if (!result.not_positive.count && r.not_positive.count) {
            result.not_positive = r.not_positive;
            result.not_positive.line += result.lines;
        } else {
            result.not_positive.count += r.not_positive.count;
        }
        result.lines += r.lines;
        result.widest = std::max(result.widest, r.widest);
    }
    if (summary.read_error) return static_cast<int>(parts);
    say(name, options, result);
    check_columns_reached(name, own, result);
    return static_cast<int>(parts);
}

bool read_table_in_halves(FILE* f, const char* name, const table_options& options, table_sink& first,
                          table_sink& second, table_summary& summary) {
    return read_table_in_parts(f, name, options, {&first, &second}, summary) != 0;
}

// ---- the scans of a grid --------------------------------------------------------

void scan_runs::push(int64_t length, int64_t times) {
    if (times <= 0 || length <= 0 || irregular_) return;
    if (!runs_.empty() && runs_.back().first == length) {
        runs_.back().second += times;
        return;
    }
    runs_.push_back({length, times});
    if (runs_.size() > 4) {
        // Scans of many lengths: no grid, whatever follows.
        irregular_ = true;
        runs_.clear();
    }
}

void scan_runs::add(uint8_t marks) {
    if (over_) return;
    if (seen_ == 0) {
        first_marks_ = marks;
    } else if (marks & MARK_SET) {
        push(run_, 1);
        run_ = 0;
        over_ = true;
        return;
    } else if (marks & MARK_BREAK) {
        push(run_, 1);
        run_ = 0;
    }
    seen_++;
    run_++;
}

void scan_runs::join(const scan_runs& later) {
    if (over_ || later.seen_ == 0) return;
    if (seen_ == 0) {
        *this = later;
        return;
    }
    if (later.first_marks_ & MARK_SET) {
        push(run_, 1);
        run_ = 0;
        over_ = true;
        return;
    }
    if (later.irregular_) irregular_ = true;
    if (later.first_marks_ & MARK_BREAK) {
        push(run_, 1);
        run_ = 0;
    }
    // The later reading's first run continues this one's last.
    if (later.runs_.empty() || later.irregular_) {
        run_ += later.run_;  // (irregular: no grid anyway)
    } else {
        push(run_ + later.runs_[0].first, 1);
        push(later.runs_[0].first, later.runs_[0].second - 1);
        for (size_t i = 1; i < later.runs_.size(); i++) push(later.runs_[i].first, later.runs_[i].second);
        run_ = later.run_;
    }
    seen_ += later.seen_;
    over_ = later.over_;
}

bool scan_runs::grid(int64_t& rows, int64_t& cols) const {
    if (irregular_) return false;
    std::vector<std::pair<int64_t, int64_t>> all = runs_;
    if (run_ > 0) {
        if (!all.empty() && all.back().first == run_)
            all.back().second++;
        else
            all.push_back({run_, 1});
    }
    if (all.size() != 1 || all[0].second < 2 || all[0].first < 2) return false;
    rows = all[0].second, cols = all[0].first;
    return true;
}

namespace {

// Points handed from the reading thread to the drawing one, a block at a
// time.  A label lies in the block's own text; its point carries the
// offset (plus one) until the drawing side makes it a pointer again.
struct point_block {
    static constexpr size_t SIZE = 8192;
    std::vector<table_point> points;
    std::string labels;
    point_block() { points.reserve(SIZE); }
};

class block_queue {
public:
    block_queue() {
        for (auto& b : blocks_) spare_.push_back(&b);
    }
    point_block* take_spare() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !spare_.empty() || stopped_; });
        if (stopped_) return nullptr;
        point_block* b = spare_.back();
        spare_.pop_back();
        b->points.clear();
        b->labels.clear();
        return b;
    }
    void give_full(point_block* b) {
        std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back(b);
        changed_.notify_all();
    }
    void finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    // The next full block in order, or null when the reading is done.
    point_block* take_full() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !full_.empty() || done_; });
        if (full_.empty()) return nullptr;
        point_block* b = full_.front();
        full_.erase(full_.begin());
        return b;
    }
    void give_spare(point_block* b) {
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(b);
        changed_.notify_all();
    }
    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // (Asked for every point: no lock.)
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

private:
    point_block blocks_[4];
    std::vector<point_block*> spare_, full_;
    bool done_ = false;
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

class block_sink : public table_sink {
public:
    explicit block_sink(block_queue& q) : queue_(q) {}
    void point(const table_point& p) override {
        if (!block_ && !(block_ = queue_.take_spare())) return;
        table_point kept = p;
        if (p.label) {
            kept.label = reinterpret_cast<const char*>(block_->labels.size() + 1);
            block_->labels.append(p.label, p.label_length);
        }
        block_->points.push_back(kept);
        if (block_->points.size() == point_block::SIZE) flush();
    }
    void points(const table_point* p, size_t n) override {
        for (size_t k = 0; k < n; k++)
            if (p[k].label) return table_sink::points(p, n);
        while (n) {
            if (!block_ && !(block_ = queue_.take_spare())) return;
            const size_t room = point_block::SIZE - block_->points.size(), now = std::min(room, n);
            block_->points.insert(block_->points.end(), p, p + now);
            p += now, n -= now;
            if (block_->points.size() == point_block::SIZE) flush();
        }
    }
    bool stop() override { return queue_.stopped(); }
    void flush() {
        if (block_) queue_.give_full(block_);
        block_ = nullptr;
    }

private:
    block_queue& queue_;
    point_block* block_ = nullptr;
};

}  // namespace

std::vector<table_summary> read_tables_alongside(table_files& files, const table_options& options,
                                                 const table_summary& start, table_sink& sink) {
    block_queue queue;
    std::exception_ptr failure;
    std::vector<table_summary> found;
    std::thread reader([&] {
        try {
            block_sink blocks(queue);
            table_summary running = start;
            for (size_t k = 0; k < files.count(); k++) {
                FILE* f = files.open(k);
                if (!f) break;
                table_summary summary;
                summary.points = running.points, summary.holes = running.holes;
                summary.data_sets = running.data_sets, summary.abscissa = running.abscissa;
                const bool ok = read_table(f, files.name(k), options, blocks, summary, true);
                files.done(k);
                found.push_back(summary);
                running = summary;
                if (!ok || blocks.stop()) break;
            }
            blocks.flush();
        } catch (...) {
            failure = std::current_exception();  // (a fuzzer's end of the program)
        }
        queue.finish();
    });
    try {
        while (point_block* b = queue.take_full()) {
            if (!queue.stopped()) {
                for (table_point& p : b->points)
                    if (p.label) p.label = b->labels.data() + (reinterpret_cast<uintptr_t>(p.label) - 1);
                sink.points(b->points.data(), b->points.size());
            }
            if (sink.stop()) queue.stop();
            queue.give_spare(b);
        }
    } catch (...) {
        // The drawing could not go on (its output failed): the reading
        // stops too, and the error goes on once it has.
        queue.stop();
        reader.join();
        throw;
    }
    reader.join();
    if (failure) std::rethrow_exception(failure);
    return found;
}

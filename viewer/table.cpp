#include "table.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "fast_float/fast_float.h"
#include "numbers.h"
#include "program_exit.h"
#include "viewer.h"

namespace {

// A source that gives more than this many bytes without a line end is not a
// data file: its reading stops there (as the classic reader's does).
constexpr size_t MAX_LINE_BYTES = size_t(16) << 20;

// The lines of a source, read in large blocks; a line is handed out where it
// lies in the block, and only one that crosses a block's end is copied.
class line_source {
public:
    // Every line handed out has PADDING readable bytes after it.
    static constexpr size_t PADDING = 16;
    explicit line_source(FILE* f) : file_(f), block_((1 << 20) + PADDING) {
        struct stat st;
        if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
    }
    // The next line without its line end (and without a \r before it);
    // false at the end of the source.
    bool next(std::string_view& line) {
        joined_.clear();
        for (;;) {
            if (at_ == end_) {
                if (!fill()) {
                    if (joined_.empty()) return false;
                    line = padded(joined_);
                    number_++;
                    return true;
                }
            }
            const char* start = block_.data() + at_;
            const char* newline = static_cast<const char*>(memchr(start, '\n', end_ - at_));
            if (newline) {
                const size_t n = static_cast<size_t>(newline - start);
                at_ += n + 1;
                number_++;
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
    uint64_t done() const { return read_; }
    uint64_t size() const { return size_; }
    bool endless = false;

private:
    bool fill() {
        const size_t got = fread_unlocked(block_.data(), 1, block_.size() - PADDING, file_);
        at_ = 0;
        end_ = got;
        read_ += got;
        return got > 0;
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
    std::vector<char> block_;
    size_t at_ = 0, end_ = 0;
    std::string joined_;
    long number_ = 0;
    uint64_t read_ = 0, size_ = 0;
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
// `padded`: the bytes after end may be read (a line of line_source).
const char* read_number(const char* p, const char* end, double& value, bool padded = false) {
    if (p < end && *p == '+') p++;
    const char* stop;
    if (padded ? plain_decimal_padded(p, end, stop, value) : plain_decimal(p, end, stop, value)) return stop;
    const auto r = fast_float::from_chars(p, end, value);
    return r.ec == std::errc() ? r.ptr : nullptr;
}

value_kind parse_value(std::string_view field, double& value) {
    if (field.empty()) return value_kind::missing;
    const char* e = field.data() + field.size();
    if (read_number(field.data(), e, value) != e) return value_kind::not_a_number;
    return std::isfinite(value) ? value_kind::number : value_kind::missing;
}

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
    int count = 0;
};

void say_warnings(const char* name, const warning& not_numbers, long stopped_at, long max_points, bool endless,
                  long endless_line) {
    const char* me = program_invocation_short_name;
    if (not_numbers.count)
        fprintf(stderr, "%s: %s, line %ld, column %d: \"%s\" is not a number; its point was left out (%d such field%s)\n",
                me, name, not_numbers.line, not_numbers.column, not_numbers.text.c_str(), not_numbers.count,
                not_numbers.count == 1 ? "" : "s");
    if (stopped_at)
        fprintf(stderr, "%s: %s, line %ld: more than %ld points (--max-points); this point and all later ones were left out\n",
                me, name, stopped_at, max_points);
    if (endless)
        fprintf(stderr, "%s: %s, line %ld: more than %zu bytes without a line end; the rest was not read\n", me, name,
                endless_line, MAX_LINE_BYTES);
}

// The columns: x, y, z and the label's (-1: none; for x with automatic
// abscissas, none).
struct columns_t {
    int index[4] = {0, 1, 2, -1};
    bool label_given = false;
};

[[noreturn]] void columns_error(const char* name, const std::string& item, const char* why) {
    fprintf(stderr, "%s: --columns: \"%s\": %s%s%s\n", program_invocation_short_name, item.c_str(), why,
            name ? " in " : "", name ? name : "");
    zelk_exit(EXIT_USAGE);
}

// --columns X,Y,Z[,LABEL] (Y,Z[,LABEL] with automatic abscissas), by number
// from 1 or by the header's name.
columns_t resolve_columns(const table_options& o, const std::vector<std::string>& header, const char* name) {
    columns_t c;
    const int coordinates = o.auto_abscissa ? 2 : 3;
    if (o.auto_abscissa) c.index[0] = -1, c.index[1] = 0, c.index[2] = 1;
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
    void at(uint64_t done, uint64_t size) {
        if (!on_terminal_ || !size) return;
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
};

}  // namespace

bool read_table(FILE* f, const char* name, const table_options& options, table_sink& sink, table_summary& summary,
                bool quiet) {
    line_source lines(f);
    progress shown(quiet ? "" : name);
    std::vector<std::string_view> fields;
    std::string scratch;
    std::vector<std::string> header;
    columns_t columns;
    char sep = 0;
    bool first_data_line = true;
    bool plain = false;  // the file's lines may take plain_line
    double fast[3];
    int blank_run = 0;
    uint8_t next_marks = MARK_SET | MARK_BREAK;  // each file is a data set of its own
    double& abscissa = summary.abscissa;
    warning not_numbers;
    long stopped_at = 0;
    std::string_view line;
    while (lines.next(line)) {
        if ((lines.number() & 16383) == 0) {
            if (!quiet) shown.at(lines.done(), lines.size());
            if (sink.stop()) return true;
        }
        if (lines.number() == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // a byte-order mark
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
        if (!sep) sep = find_separator(content);
        const int count = options.auto_abscissa ? 2 : 3;
        if (!first_data_line && plain && plain_line(content, count, fast)) {
            table_point p{0, 0, 0, next_marks, nullptr, 0};
            if (options.auto_abscissa) {
                p.x = abscissa, p.y = fast[0], p.z = fast[1];
                abscissa += options.abscissa_step;
            } else {
                p.x = fast[0], p.y = fast[1], p.z = fast[2];
            }
            if (options.max_points && summary.points >= options.max_points) {
                stopped_at = lines.number();
                break;
            }
            if (next_marks & MARK_SET) summary.data_sets++;
            next_marks = 0;
            summary.points++;
            sink.point(p);
            continue;
        }
        split(content, sep, fields, scratch);
        if (fields.empty()) continue;  // only a comment after all

        if (first_data_line) {
            first_data_line = false;
            // A header: a coordinate field of the first line that is not a
            // number (nor empty nor NaN).
            columns_t defaults = resolve_columns(table_options{"", 0, options.auto_abscissa, 1}, {}, name);
            bool is_header = false;
            double value;
            for (int k = 0; k < 3; k++) {
                const int c = defaults.index[k];
                if (c >= 0 && c < static_cast<int>(fields.size()) &&
                    parse_value(fields[c], value) == value_kind::not_a_number)
                    is_header = true;
            }
            if (is_header) header.assign(fields.begin(), fields.end());
            columns = resolve_columns(options, header, name);
            // The plain reading serves white space and the first columns in order.
            plain = sep == ' ' && columns.index[0] == (options.auto_abscissa ? -1 : 0) &&
                    columns.index[1] == (options.auto_abscissa ? 0 : 1) &&
                    columns.index[2] == (options.auto_abscissa ? 1 : 2) && !columns.label_given;
            for (int k = 0; k < 3; k++)
                if (columns.index[k] >= 0 && columns.index[k] < static_cast<int>(header.size()) &&
                    summary.axis_names[k].empty())
                    summary.axis_names[k] = header[columns.index[k]];
            if (is_header) continue;
        }

        double v[3] = {0, 0, 0};
        bool missing = false, bad = false;
        if (options.auto_abscissa) {
            v[0] = abscissa;
            abscissa += options.abscissa_step;
        }
        for (int k = 0; k < 3 && !bad; k++) {
            const int c = columns.index[k];
            if (c < 0) continue;
            const value_kind kind =
                c < static_cast<int>(fields.size()) ? parse_value(fields[c], v[k]) : value_kind::missing;
            if (kind == value_kind::missing) missing = true;
            if (kind == value_kind::not_a_number) {
                bad = true;
                if (!not_numbers.count) {
                    not_numbers.line = lines.number();
                    not_numbers.column = c + 1;
                    not_numbers.text.assign(fields[c].substr(0, 40));
                }
                not_numbers.count++;
            }
        }
        if (missing || bad) {
            next_marks |= MARK_BREAK;  // the polyline breaks here
            continue;
        }
        if (options.max_points && summary.points >= options.max_points) {
            stopped_at = lines.number();
            break;
        }
        table_point p{v[0], v[1], v[2], next_marks, nullptr, 0};
        // The label: the column given, else the field after the coordinates
        // when it is not a number.
        int label = columns.index[3];
        if (!columns.label_given) {
            const int after = std::max(std::max(columns.index[0], columns.index[1]), columns.index[2]) + 1;
            double ignored;
            if (after < static_cast<int>(fields.size()) && parse_value(fields[after], ignored) == value_kind::not_a_number)
                label = after;
        }
        if (label >= 0 && label < static_cast<int>(fields.size()) && !fields[label].empty()) {
            p.label = fields[label].data();
            p.label_length = fields[label].size();
        }
        if (next_marks & MARK_SET) summary.data_sets++;
        next_marks = 0;
        summary.points++;
        sink.point(p);
    }
    if (!quiet) say_warnings(name, not_numbers, stopped_at, options.max_points, lines.endless, lines.number() + 1);
    return true;
}

// The table reader: data files as people write them today (CSV and TSV
// exports, gnuplot's data files, logs of measurements), read in double
// precision, of any length.
//   - comment lines start with # or ; and a # ends the data on a line;
//   - a blank line breaks the polyline, two blank lines in a row end a data
//     set (each data set, and each file, is a piece of its own for -m and
//     the key);
//   - fields are separated by white space, commas, tabs or semicolons,
//     found from each file's first data line, with quoted fields as in
//     RFC 4180; with tabs or semicolons a decimal comma reads as a point
//     (1,5 is 1.5), as European spreadsheets write numbers;
//   - a first line none of whose coordinate fields is a number is a header:
//     its names title the axes and can choose the columns (--columns); a
//     first line with numbers is data, a typo in it said as in any line;
//   - an empty, NaN or missing value is a hole: the point keeps its place
//     (a grid stays a grid) with no value, and the polyline breaks there; a
//     field that is not a number is said (file, line, column) and its point
//     is a hole too;
//   - lines end in \n, \r\n or \r alone (old Mac files), whichever the
//     file's first line end is; a UTF-8 byte-order mark is taken as it comes;
//   - a read error is no end of the file: the reading stops and says so.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// What a table gives, point by point.
constexpr uint8_t MARK_BREAK = 1;  // the polyline breaks before this point
constexpr uint8_t MARK_SET = 2;    // a data set (a piece of its own) starts here
constexpr uint8_t MARK_HOLE = 4;   // no value here: the coordinates are NaN

struct table_point {
    double x, y, z;
    uint8_t marks;
    const char* label;  // null: none (valid until the next point)
    size_t label_length;
    // The values of the columns asked for besides the coordinates
    // (table_options::value_columns: --color-by, --size-by); NaN where
    // the field is missing or no number.
    double values[2] = {NAN, NAN};
};

class table_sink {
public:
    virtual ~table_sink() = default;
    virtual void point(const table_point& p) = 0;
    // Many points in a row, as point() takes them one by one (plain lines
    // come this way, in batches, where a call per point would cost more than
    // the point).
    virtual void points(const table_point* p, size_t n) {
        for (size_t k = 0; k < n; k++) point(p[k]);
    }
    // The reading of a file stops when this says so (a key waiting on a screen).
    virtual bool stop() { return false; }
};

struct table_options {
    std::string columns;      // --columns: X,Y,Z[,LABEL] by number or header name; "" the default
    int64_t max_points = 0;   // --max-points: 0 for no limit
    bool auto_abscissa = false;
    double abscissa_step = 1;
    bool log[3] = {false, false, false};  // --log: these coordinates as their log10
    // Files from this size on are read in halves (read_table_in_halves);
    // tests make it small.
    int64_t halves_from = int64_t(8) << 20;
    // Columns read besides the coordinates, into each point's values
    // (--color-by, --size-by), by number from 1 or by the header's name;
    // "" none.  A file is then read whole, not in halves.
    std::string value_columns[2];
};

// What the first reading learnt: the header's names for the axes (empty
// where there is none), the data sets, the points.  Counts are 64-bit: a
// file may hold more points than an int counts.
struct table_summary {
    std::string axis_names[3];
    int64_t points = 0;  // with values
    int64_t holes = 0;
    int64_t data_sets = 0;
    double abscissa = 0;  // the next automatic abscissa: files continue each other's
    int read_error = 0;   // the errno of a read that failed (the reading stopped there), else 0
    long error_line = 0;  // the lines read before it
};

// The first data set's scans (runs of points between single blank lines),
// as far as a reading has seen them: whether they make a grid.  A file
// read in two halves joins the halves' scans, the second's first run
// continuing the first's last.
class scan_runs {
public:
    void add(uint8_t marks);
    // The runs of `later` (read after these, from the point after the last
    // one added here) appended.
    void join(const scan_runs& later);
    // Scans of one length, at least two of at least two points: rows x cols.
    bool grid(int64_t& rows, int64_t& cols) const;

private:
    // The runs, run-length coded: (length, how many in a row).  More than a
    // few different lengths in a row is no grid, and is only noted.
    std::vector<std::pair<int64_t, int64_t>> runs_;
    int64_t run_ = 0;         // the run going on
    int64_t seen_ = 0;
    uint8_t first_marks_ = 0;  // the first point's: whether it continues a run before it
    bool over_ = false;        // the first data set has ended
    bool irregular_ = false;   // too many different lengths
    void push(int64_t length, int64_t times);
};

// Reads one source (`name` for the messages), from its current position.
// A regular file is read at offsets through its descriptor, which is left
// where it was: the same FILE can be read again.  With `quiet` nothing is
// said (a second reading, for drawing).  False when a read failed
// (summary.read_error says why): the caller says it, quiet or not.
bool read_table(FILE* f, const char* name, const table_options& options, table_sink& sink, table_summary& summary,
                bool quiet);

// The first reading of a large file, when its points are not held: its two
// halves on two threads through the one descriptor, each with a sink of
// its own (summary: the whole file's).  False, with nothing read, where
// the file does not allow it (--max-points or -a, whose points depend on
// those before them; a small file or not a regular one; no line to start
// the second half at).  A read error is in summary.read_error.
bool read_table_in_halves(FILE* f, const char* name, const table_options& options, table_sink& first,
                          table_sink& second, table_summary& summary);
// The same in up to sinks.size() parts of about equal size, each into its
// sink, the two threads taking the parts in turn as they come free (so
// that a thread slowed by the machine holds the other up for no more than
// a part).  How many parts were read (the first sinks, as many), or 0 with
// nothing read where read_table_in_halves would refuse.
int read_table_in_parts(FILE* f, const char* name, const table_options& options, const std::vector<table_sink*>& sinks,
                        table_summary& summary);

// Files to read one after the other (a second reading): their names, and
// each opened when its turn comes, so that no more than one need be open
// at a time.
class table_files {
public:
    virtual ~table_files() = default;
    virtual size_t count() const = 0;
    virtual const char* name(size_t k) const = 0;
    // File k, to be read from its start; null when it cannot be (the
    // reading stops there; the caller knows why).
    virtual FILE* open(size_t k) = 0;
    // File k has been read.
    virtual void done(size_t k) { (void)k; }
};

// The files, read on a thread of their own while `sink` takes their points
// on the caller's, so that reading and drawing overlap (a hard copy's
// second reading).  Quiet: the first reading said what there was to say.
// What each file's reading found, in order, up to the first that could not
// be opened or whose reading failed; the counts and the automatic abscissa
// run on from `start` (what the readings before found) through the files,
// as in the first reading.
std::vector<table_summary> read_tables_alongside(table_files& files, const table_options& options,
                                                 const table_summary& start, table_sink& sink);

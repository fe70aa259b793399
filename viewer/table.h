// The table reader: data files as people write them today (CSV and TSV
// exports, gnuplot's data files, logs of measurements), read in double
// precision, of any length.
//   - comment lines start with # or ; and a # ends the data on a line;
//   - a blank line breaks the polyline, two blank lines in a row end a data
//     set (each data set, and each file, is a piece of its own for -m and
//     the key);
//   - fields are separated by white space, commas, tabs or semicolons,
//     found from each file's first data line, with quoted fields as in
//     RFC 4180;
//   - a first line whose coordinate fields are not numbers is a header: its
//     names title the axes and can choose the columns (--columns);
//   - an empty, NaN or missing value breaks the polyline at that point; a
//     field that is not a number is said (file, line, column) and its point
//     left out;
//   - a UTF-8 byte-order mark and \r\n line ends are taken as they come.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a table gives, point by point.
constexpr uint8_t MARK_BREAK = 1;  // the polyline breaks before this point
constexpr uint8_t MARK_SET = 2;    // a data set (a piece of its own) starts here

struct table_point {
    double x, y, z;
    uint8_t marks;
    const char* label;  // null: none (valid until the next point)
    size_t label_length;
};

class table_sink {
public:
    virtual ~table_sink() = default;
    virtual void point(const table_point& p) = 0;
    // The reading of a file stops when this says so (a key waiting on a screen).
    virtual bool stop() { return false; }
};

struct table_options {
    std::string columns;      // --columns: X,Y,Z[,LABEL] by number or header name; "" the default
    long max_points = 0;      // --max-points: 0 for no limit
    bool auto_abscissa = false;
    double abscissa_step = 1;
    bool log[3] = {false, false, false};  // --log: these coordinates as their log10
};

// What the first reading learnt: the header's names for the axes (empty
// where there is none), the data sets, the points.
struct table_summary {
    std::string axis_names[3];
    long points = 0;
    int data_sets = 0;
    double abscissa = 0;  // the next automatic abscissa: files continue each other's
};

// The reading the viewer's settings ask for (--columns, --max-points, -a).
table_options table_reading();

// Reads one source (`name` for the messages; `first_file` starts a data set
// anyway, as every file does).  With `quiet` nothing is said (a second
// reading, for drawing).  False when the source could not be read to its
// end for a reason already said.
bool read_table(FILE* f, const char* name, const table_options& options, table_sink& sink, table_summary& summary,
                bool quiet);

// The first reading of a large file, when its points are not held: its two
// halves on two threads, each with a sink of its own (summary: the whole
// file's).  False, with nothing read, where the file does not allow it
// (--max-points or -a, whose points depend on those before them; a small
// file; no line to start the second half at).
bool read_table_in_halves(FILE* f, const char* name, const table_options& options, table_sink& first,
                          table_sink& second, table_summary& summary);

// The same for a list of files, read on a thread of their own while `sink`
// takes their points on the caller's, so that reading and drawing overlap
// (a hard copy's second reading).  Quiet: the first reading said what
// there was to say.
void read_tables_alongside(const std::vector<const char*>& files, const table_options& options,
                           table_summary& summary, table_sink& sink);

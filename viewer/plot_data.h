// The data of a plot: the points as read, the breaks and labels among
// them, the data sets and files they came from, and the data box.  Filled
// once by read_data; read by the scene drawing (and, for a table a hard
// copy does not hold, read again from the files it keeps open).
#pragma once

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device.h"
#include "packed_points.h"
#include "request.h"

class point_source;

// The points' arrays grow without writing zeros first: every element is
// set before it is read.
template <typename T>
struct uninitialised_allocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = uninitialised_allocator<U>;
    };
    uninitialised_allocator() = default;
    template <typename U>
    uninitialised_allocator(const uninitialised_allocator<U>&) {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using point_array = std::vector<double, uninitialised_allocator<double>>;

struct label_entry {
    int64_t point;
    const char* text;  // "" for a break marker; kept in plot_data::label_texts
};

// A table file that a hard copy reads twice (once for the ranges, once
// while drawing) rather than hold its points: kept open, so that the second
// reading reads the same file whatever has become of its name, with what
// the file was when first opened, to see a change in between.  Beyond a
// share of the process's open files a file is closed, and opened again by
// its name for the second reading: it must then be the same file, unchanged.
struct held_file {
    const char* name;
    FILE* file = nullptr;      // null: closed (opened again by name)
    FILE* reopened = nullptr;  // the second reading's, while it lasts
    struct stat first = {};    // when first opened
    int64_t points = 0, holes = 0;  // the counts as they stood after its first reading (all files so far)
    bool changed = false;      // seen by the second reading
};

// The held files, closed with the data.
struct held_files {
    held_files() = default;
    held_files(const held_files&) = delete;
    held_files& operator=(const held_files&) = delete;
    held_files(held_files&& o) noexcept : files(std::move(o.files)) { o.files.clear(); }
    held_files& operator=(held_files&& o) noexcept;
    ~held_files() { close(); }
    void close();
    std::vector<held_file> files;
};

struct plot_data {
    // The coordinates as read: the classic reader's in single precision
    // (held as doubles), the table reader's in double.  A table's hole is
    // NaN in its place.
    point_array x, y, z;
    std::vector<uint8_t, uninitialised_allocator<uint8_t>> marks;  // the table reader's MARK_BREAK, MARK_SET, MARK_HOLE; empty for the classic
    int64_t n = 0;          // points held (a table's holes among them)
    int64_t points = 0;     // points with values read, held or not
    int64_t last = -1;      // n - 1
    std::vector<label_entry> labels;  // in increasing point order (and break markers)
    std::vector<std::unique_ptr<char[]>> label_texts;  // what the labels point into
    size_t label_block_used = 0, label_block_size = 0;

    bool table = false;     // the data were read as tables
    bool streamed = false;  // the points are not held: a frame reads the files (or arrays) again
    held_files held;        // the files read again, when streamed
    // A streamed table's points as the first reading found them, when they
    // fit its budget: drawn from here instead of reading the files again.
    packed_points packed;
    std::vector<const char*> files;      // the data files
    int64_t data_sets = 0;
    std::vector<int64_t> file_starts;    // the classic reader's: each file's first point
    std::string axis_names[3];           // the header's names of the axes ("" where none)
    // Points not held in the arrays (a binary file's, counted as a
    // density where they lie): null when the arrays hold them all.
    std::shared_ptr<point_source> source;
    // Every file's polylines end at its end (more than one file), as -b
    // breaks them after every label.
    bool break_after_label = false;

    // The data box: each axis's ends from the command line, else from the
    // data (a table's scaled by -s), and its ends as the stored points see
    // them (a point is drawn when it lies inside, ends included).
    double box_min[3] = {0, 0, 0}, box_max[3] = {0, 0, 0};
    double inside_lo[3] = {0, 0, 0}, inside_hi[3] = {0, 0, 0};
    double box_diagonal = 0;  // of the data box (after cube scaling)
    // What every coordinate handed to the core has subtracted: the centre
    // of the data box for a table, so that values far from 0 (epoch
    // seconds) are drawn as finely as values near it; 0 for the classic
    // reader, whose pictures stay as they are.
    double origin[3] = {0, 0, 0};
    double cube[3] = {1, 1, 1};  // a table's factors of -s (each axis to length 1), else 1

    // The values of --color-by's and --size-by's columns, point by point
    // (NaN where none), and their ranges (lo > hi: no value); empty when
    // not asked for.
    std::vector<double> values[2];
    double value_lo[2] = {INFINITY, INFINITY}, value_hi[2] = {-INFINITY, -INFINITY};

    // The grid the points make (the first rows * cols points), else 0.
    int64_t grid_rows = 0, grid_cols = 0;

    // The names the device learns: the output's name from the first data
    // file, and the data files as files (an output never replaces one).
    std::string output_name;
    std::vector<std::string> data_file_names;
    std::vector<data_file> data_files;  // ended by a null name once the reading is done

    // Whether point i lies inside the data box, ends included, compared in
    // the precision the points are stored in.
    // (The box's ends are finite: a coordinate that is not is outside.)
    bool inside_box(int64_t i) const {
        const double px = x[static_cast<size_t>(i)], py = y[static_cast<size_t>(i)], pz = z[static_cast<size_t>(i)];
        return px >= inside_lo[0] && px <= inside_hi[0] && py >= inside_lo[1] && py <= inside_hi[1] &&
               pz >= inside_lo[2] && pz <= inside_hi[2];
    }
    // A label's text kept with the data.
    const char* keep_label(const char* s, size_t n);
    // Room for one more point (the arrays grow by doubling: no allocation a point).
    void room_for_point();
    // Room for `count` points in all, made at once: where the number of
    // points to come is known or foreseen, the arrays are not copied as
    // they double (and the room not yet written takes no memory).  Past
    // what memory allows: an error when `needed`, else left to doubling.
    void room_for(int64_t count, bool needed);
};

// Reads the data the request names (data files, standard input, or a
// formula) for a device of this kind: the points, the labels, the data box.
// The device learns the output's name and the data files.  Throws
// zelk_error where the data cannot be read, or there are fewer than two
// points.
void read_data(const request& r, device& d, plot_data& data);

// Reads numbers exactly as sscanf(line, "%lf %lf %lf") (c null: "%lf %lf").
// True when the line was read to its end by the plain path, with nothing
// after the numbers (it then has no label).
// `count`, when given, receives how many numbers were read.
bool scan_numbers(const char* line, double* a, double* b, double* c, int* count = nullptr);

class table_sink;
struct table_options;
// The table reading the request asks for (--columns, --max-points, -a, --log).
table_options table_reading(const request& r);
// The files of a table not held, read again into `sink` (on a thread beside
// the caller's), from the descriptors the first reading kept: a read error,
// or a file that is not as it was then, ends the run (nothing is plotted).
// Arrays (request::arrays) are read again where they lie.
void read_tables_again(const request& r, plot_data& data, table_sink& sink);

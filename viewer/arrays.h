// Points handed over as arrays in memory (the Python module's numpy
// arrays) instead of data files: read as a table of one file would be
// read, so that the same numbers give the same plot, point for point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table.h"

// One coordinate's values: float or double elements, a row and a column
// apart by these many bytes (the arrays are read where they lie).
struct array_values {
    const void* data = nullptr;
    bool single = false;  // float elements (else double)
    ptrdiff_t row_step = 0, col_step = 0;
    double at(int64_t r, int64_t c) const {
        const char* p = static_cast<const char*>(data) + r * row_step + c * col_step;
        if (single) {
            float f;
            __builtin_memcpy(&f, p, sizeof f);
            return f;
        }
        double d;
        __builtin_memcpy(&d, p, sizeof d);
        return d;
    }
};

// A piece of the plot (a data set of its own, for the key and -m): a line
// through rows * cols points row after row, each row a polyline of its own
// (a curve is one row).  With `columns`, the columns follow as polylines
// too, in the same piece: a mesh drawn as lines.
struct array_piece {
    array_values x, y, z;
    int64_t rows = 0, cols = 0;
    bool columns = false;
};

struct array_data {
    const array_piece* pieces = nullptr;
    size_t count = 0;
};

// The pieces' points into `sink` with the table reader's marks: each piece
// starts a data set, each row (and column) breaks the polyline, and a value
// that is not finite (or not above 0 on a logarithmic axis) is a hole in
// its place.  The counts, data sets and the --max-points limit as a table
// of the same numbers gives them.  With `from` and `to`, only the points at
// those places in that order (from .. to - 1), marked as they are in the
// whole: two such readings that meet give what one reading gives (with no
// --max-points, which counts from the first).
void feed_arrays(const array_data& arrays, const table_options& options, table_sink& sink, table_summary& summary,
                 int64_t from = 0, int64_t to = INT64_MAX);

// How many points feed_arrays hands over in all (a mesh's twice).
int64_t array_points(const array_data& arrays);

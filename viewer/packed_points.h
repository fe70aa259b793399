// A hard copy's table points held between the first reading (the data box)
// and the drawing, so that each number is parsed once.  Held as doubles
// they would take 24 bytes a point; most tables write their numbers with a
// fixed count of decimals, so a block of points keeps each coordinate as a
// 32-bit integer over a power of ten, 12 bytes a point, where that gives
// back every value bit for bit (checked as the block is packed; a block
// where it does not keeps its doubles).  Past a budget, or at a point with
// a label, nothing is held and the files are read again as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "table.h"

class packed_points {
public:
    // Starts holding, up to `budget` bytes of packed points (besides a
    // block's worth of doubles as they come); forgets what was held.
    void hold(size_t budget);
    bool holding() const { return holding_; }
    // The next point as read (a label ends the holding: its text would
    // have to be kept as well).
    void add(const table_point& p) {
        if (!holding_) return;
        if (p.label) {
            drop();
            return;
        }
        const size_t k = pending_;
        if (k == 0 && !pending_x_ && !make_pending()) return;
        pending_x_[k] = p.x, pending_y_[k] = p.y, pending_z_[k] = p.z;
        pending_marks_[k] = p.marks;
        if (++pending_ == BLOCK) pack();
    }
    // A reading is over: its last points packed (more may follow; the
    // arrays they wait in are made again then).
    void finish();
    // `later`'s points after these (a file's second half, read beside its
    // first); both finished.  Either not holding (or the two over the
    // budget): nothing is held.
    void append(packed_points& later);
    // Holds nothing, and frees what it held.
    void drop();
    // The points, as they were added, into `sink` in batches; stops early
    // when the sink says so.
    void replay(table_sink& sink) const;
    int64_t points() const { return count_; }
    size_t bytes() const { return bytes_; }

private:
    static constexpr size_t BLOCK = 4096;
    struct block {
        uint32_t count = 0;
        // Per coordinate: the power of ten its integers are divided by, or
        // -1 where the block keeps doubles.
        int8_t power[3] = {-1, -1, -1};
        bool marked = false;  // marks follow the coordinates (else all 0)
        std::unique_ptr<unsigned char[]> bytes;
    };
    void pack();
    // The arrays points wait in until a block is packed, made when the
    // first point comes (each part of a file read in parts holds points,
    // but only two parts are read at a time); false, holding nothing, when
    // they cannot be.
    bool make_pending();
    bool holding_ = false;
    size_t budget_ = 0, bytes_ = 0;
    int64_t count_ = 0;
    std::vector<block> blocks_;
    size_t pending_ = 0;
    std::unique_ptr<double[]> pending_x_, pending_y_, pending_z_;
    std::unique_ptr<uint8_t[]> pending_marks_;
};

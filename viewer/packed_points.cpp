#include "packed_points.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr double TEN[10] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The integer that gives v back as m / 10^k, bit for bit (the sign of a
// zero included), if there is one in 32 bits.
bool as_integer(double v, int k, int32_t& m) {
    const double s = v * TEN[k];
    if (!(s > -2147483647.5 && s < 2147483647.5)) return false;  // (NaN fails too)
    m = static_cast<int32_t>(s < 0 ? s - 0.5 : s + 0.5);
    return std::bit_cast<uint64_t>(static_cast<double>(m) / TEN[k]) == std::bit_cast<uint64_t>(v);
}

// The fewest decimals that give v back, or -1.
int decimals(double v) {
    int32_t m;
    for (int k = 0; k < 10; k++)
        if (as_integer(v, k, m)) return k;
    return -1;
}

}  // namespace

void packed_points::hold(size_t budget) {
    drop();
    holding_ = true;
    budget_ = budget;
    pack();  // the pending arrays
}

void packed_points::drop() {
    holding_ = false;
    blocks_.clear();
    blocks_.shrink_to_fit();
    pending_x_.reset(), pending_y_.reset(), pending_z_.reset();
    pending_marks_.reset();
    pending_ = 0;
    bytes_ = 0;
    count_ = 0;
}

// The pending points become a block.  (Called with none pending, it makes
// the pending arrays: add() then writes into them.)
void packed_points::pack() {
    try {
        if (!pending_x_) {
            pending_x_.reset(new double[BLOCK]), pending_y_.reset(new double[BLOCK]);
            pending_z_.reset(new double[BLOCK]), pending_marks_.reset(new uint8_t[BLOCK]);
        }
        const size_t n = pending_;
        if (n == 0) return;
        pending_ = 0;
        block b;
        b.count = static_cast<uint32_t>(n);
        const uint8_t* marks = pending_marks_.get();
        b.marked = std::any_of(marks, marks + n, [](uint8_t m) { return m != 0; });
        const double* axis[3] = {pending_x_.get(), pending_y_.get(), pending_z_.get()};
        // Each coordinate's power of ten: the most decimals any of the
        // block's first values needs (a value like 2.5 needs fewer than its
        // neighbours), then checked on every value.
        size_t size = b.marked ? n : 0;
        for (int a = 0; a < 3; a++) {
            int power = 0;
            for (size_t i = 0, seen = 0; i < n && seen < 16 && power >= 0; i++) {
                if (marks[i] & MARK_HOLE) continue;
                const int d = decimals(axis[a][i]);
                power = d < 0 ? -1 : std::max(power, d);
                seen++;
            }
            b.power[a] = static_cast<int8_t>(power);
            size += n * (power >= 0 ? sizeof(int32_t) : sizeof(double));
        }
        b.bytes.reset(new unsigned char[size]);
        unsigned char* out = b.bytes.get();
        for (int a = 0; a < 3; a++) {
            if (b.power[a] >= 0) {
                int32_t* m = reinterpret_cast<int32_t*>(out);  // (new[] aligns for any type)
                bool exact = true;
                for (size_t i = 0; i < n; i++) {
                    if (marks[i] & MARK_HOLE)
                        m[i] = 0;
                    else
                        exact &= as_integer(axis[a][i], b.power[a], m[i]);
                }
                if (exact) {
                    out += n * sizeof(int32_t);
                    continue;
                }
                // A value the power does not give back: the block keeps
                // this coordinate's doubles, in a larger buffer.
                b.power[a] = -1;
                const size_t done = static_cast<size_t>(out - b.bytes.get());
                size += n * (sizeof(double) - sizeof(int32_t));
                std::unique_ptr<unsigned char[]> larger(new unsigned char[size]);
                memcpy(larger.get(), b.bytes.get(), done);
                b.bytes = std::move(larger);
                out = b.bytes.get() + done;
            }
            memcpy(out, axis[a], n * sizeof(double));
            out += n * sizeof(double);
        }
        if (b.marked) memcpy(out, marks, n);
        bytes_ += size + sizeof(block);
        count_ += static_cast<int64_t>(n);
        blocks_.push_back(std::move(b));
    } catch (const std::bad_alloc&) {
        drop();  // read again instead
        return;
    }
    if (bytes_ > budget_) drop();
}

void packed_points::finish() {
    if (holding_) pack();  // (the pending arrays kept: a next file's points may follow)
}

void packed_points::append(packed_points& later) {
    if (!holding_ || !later.holding_ || bytes_ + later.bytes_ > budget_) {
        drop();
        later.drop();
        return;
    }
    try {
        blocks_.reserve(blocks_.size() + later.blocks_.size());
    } catch (const std::bad_alloc&) {
        drop();
        later.drop();
        return;
    }
    for (block& b : later.blocks_) blocks_.push_back(std::move(b));
    bytes_ += later.bytes_;
    count_ += later.count_;
    later.drop();
}

void packed_points::replay(table_sink& sink) const {
    constexpr size_t BATCH = 128;
    table_point batch[BATCH];
    double values[3][BATCH];
    for (table_point& p : batch) p.label = nullptr, p.label_length = 0;
    for (const block& b : blocks_) {
        const unsigned char* in[3];
        const unsigned char* at = b.bytes.get();
        for (int a = 0; a < 3; a++) {
            in[a] = at;
            at += b.count * (b.power[a] >= 0 ? sizeof(int32_t) : sizeof(double));
        }
        const uint8_t* marks = b.marked ? at : nullptr;
        for (size_t from = 0; from < b.count; from += BATCH) {
            const size_t n = std::min<size_t>(BATCH, b.count - from);
            for (int a = 0; a < 3; a++) {
                if (b.power[a] < 0) {
                    memcpy(values[a], in[a] + from * sizeof(double), n * sizeof(double));
                    continue;
                }
                int32_t m[BATCH];
                memcpy(m, in[a] + from * sizeof(int32_t), n * sizeof(int32_t));
                // (Divided, as the packing checked: a product by 1e-k is
                // not always the same double.)
                const double ten = TEN[b.power[a]];
                for (size_t i = 0; i < n; i++) values[a][i] = static_cast<double>(m[i]) / ten;
            }
            for (size_t i = 0; i < n; i++) {
                table_point& p = batch[i];
                p.marks = marks ? marks[from + i] : 0;
                if (p.marks & MARK_HOLE) {
                    p.x = p.y = p.z = NAN;
                } else {
                    p.x = values[0][i], p.y = values[1][i], p.z = values[2][i];
                }
            }
            sink.points(batch, n);
        }
        if (sink.stop()) return;
    }
}

#include "packed_points.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "vector_clones.h"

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

// A block's integers divided back, vectorised where the processor can
// (AVX2, four at a time, chosen when the program starts): every drawing of
// many points does it.

// m / 10^k for each of n integers, as the packing checked them.
VECTOR_CLONES void divided(const int32_t* m, size_t n, int k, double* out) {
    const double ten = TEN[k];
    for (size_t i = 0; i < n; i++) out[i] = static_cast<double>(m[i]) / ten;
}

// as_integer for each of n values (a hole's integer is 0): whether every
// value that is not a hole is given back.  `from`: the values done already
// (as_integers_avx2's).
bool as_integers(const double* v, const uint8_t* marks, size_t n, int k, int32_t* m, size_t from = 0) {
    bool exact = true;
    for (size_t i = from; i < n; i++) {
        if (marks[i] & MARK_HOLE)
            m[i] = 0;
        else
            exact &= as_integer(v[i], k, m[i]);
    }
    return exact;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define AS_INTEGERS_AVX2 1
// The same four at a time; the few left over by as_integers.
[[gnu::target("avx2")]] bool as_integers_avx2(const double* v, const uint8_t* marks, size_t n, int k, int32_t* m) {
    const __m256d ten = _mm256_set1_pd(TEN[k]);
    const __m256d lo = _mm256_set1_pd(-2147483647.5), hi = _mm256_set1_pd(2147483647.5);
    const __m256d half = _mm256_set1_pd(0.5), sign = _mm256_set1_pd(-0.0);
    const __m128i hole_bit = _mm_set1_epi32(MARK_HOLE);
    __m256i exact = _mm256_set1_epi64x(-1);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_loadu_pd(v + i);
        const __m256d s = _mm256_mul_pd(x, ten);
        // In range (NaN is not); out of range, 0 is converted instead,
        // which then does not give the value back.
        const __m256d in = _mm256_and_pd(_mm256_cmp_pd(s, lo, _CMP_GT_OQ), _mm256_cmp_pd(s, hi, _CMP_LT_OQ));
        const __m256d c = _mm256_and_pd(s, in);
        // Half away from zero, as as_integer rounds: c + 0.5 or c - 0.5.
        const __m256d r = _mm256_add_pd(c, _mm256_or_pd(half, _mm256_and_pd(c, sign)));
        const __m128i q = _mm256_cvttpd_epi32(r);
        const __m256d back = _mm256_div_pd(_mm256_cvtepi32_pd(q), ten);
        const __m256i same = _mm256_cmpeq_epi64(_mm256_castpd_si256(back), _mm256_castpd_si256(x));
        int32_t four;
        memcpy(&four, marks + i, 4);
        const __m128i hole = _mm_cmpeq_epi32(_mm_and_si128(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)), hole_bit), hole_bit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m + i), _mm_andnot_si128(hole, q));
        const __m256i ok = _mm256_or_si256(_mm256_cvtepi32_epi64(hole), _mm256_and_si256(same, _mm256_castpd_si256(in)));
        exact = _mm256_and_si256(exact, ok);
    }
    const bool all = _mm256_movemask_pd(_mm256_castsi256_pd(exact)) == 15;
    return as_integers(v, marks, n, k, m, i) && all;
}
#endif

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
}

bool packed_points::make_pending() {
    try {
        pending_x_.reset(new double[BLOCK]), pending_y_.reset(new double[BLOCK]);
        pending_z_.reset(new double[BLOCK]), pending_marks_.reset(new uint8_t[BLOCK]);
    } catch (const std::bad_alloc&) {
        drop();  // read again instead
        return false;
    }
    return true;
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

// The pending points become a block (none pending: nothing).
void packed_points::pack() {
    try {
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
#ifdef AS_INTEGERS_AVX2
                const bool exact = __builtin_cpu_supports("avx2") ? as_integers_avx2(axis[a], marks, n, b.power[a], m)
                                                                  : as_integers(axis[a], marks, n, b.power[a], m);
#else
                const bool exact = as_integers(axis[a], marks, n, b.power[a], m);
#endif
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
    if (holding_) pack();
    pending_x_.reset(), pending_y_.reset(), pending_z_.reset();
    pending_marks_.reset();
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
                divided(m, n, b.power[a], values[a]);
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

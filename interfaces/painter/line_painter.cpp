#include "line_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

line_painter::~line_painter() { painter_.stop(); }

void line_painter::hand_over() {
    painter_.hand_over(batch_, [this](const std::vector<queued>& taken) { draw_all(taken); });
}

void line_painter::wait_until_painted() {
    painter_.wait();
    draw_all(batch_);
    batch_.clear();
}

void line_painter::attach(unsigned char* pixels, int width, int height, int stride, int lattice) {
    wait_until_painted();
    lattice_ = lattice == 1 || lattice == 2 || lattice == 4 || lattice == 8 ? lattice : 0;
    lattice_shift_ = lattice_ == 8 ? 3 : lattice_ == 4 ? 2 : lattice_ == 2 ? 1 : 0;
    // Steps of up to 4 pixels, in no more than some 1600 patterns (a
    // hundred kilobytes, held in the cache).
    lattice_reach_ = lattice_ ? std::min(4 * lattice_, (40 / lattice_ - 1) / 2) : 0;
    for (pattern_table& t : tables_) t = pattern_table{};
    table_ = -1, next_table_ = 0, lattice_count_ = 0;
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    stride_ = stride;
    coverage_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    row_lo_.assign(static_cast<size_t>(std::max(height, 0)), INT32_MAX);
    row_hi_.assign(static_cast<size_t>(std::max(height, 0)), -1);
    top_ = INT32_MAX, bottom_ = -1;
}

void line_painter::note_row(int y, int lo, int hi) {
    row_lo_[static_cast<size_t>(y)] = std::min(row_lo_[static_cast<size_t>(y)], lo);
    row_hi_[static_cast<size_t>(y)] = std::max(row_hi_[static_cast<size_t>(y)], hi);
    top_ = std::min(top_, y), bottom_ = std::max(bottom_, y);
}

void line_painter::cover(int x, int y, uint8_t level) {
    const uint32_t at = static_cast<uint32_t>(y) * static_cast<uint32_t>(width_) + static_cast<uint32_t>(x);
    uint8_t& c = coverage_[at];
    if (level <= c) return;
    if (c == 0) note_row(y, x, x);
    c = level;
}

// A pixel's coverage from its centre's distance d to the segment: a box
// filter's, 1 inside the line less half a pixel, 0 beyond it plus half a
// pixel.  A line thinner than a pixel is drawn a pixel wide, as light as it
// is thin.  Looked up by d squared.
void line_painter::shape(double line_width) {
    if (line_width == shaped_width_) return;
    shaped_width_ = line_width;
    table_ = -1, lattice_count_ = 0;
    for (int i = 0; i < 4; i++)
        if (tables_[i].width == line_width) table_ = i;
    const double peak = line_width < 1 ? std::max(line_width, 0.0) : 1.0;
    const double reach = std::max(line_width, 1.0) / 2 + 0.5;
    reach2_ = reach * reach;
    reach_ = reach, peak_ = peak;
    lookup_scale_ = 1023.0 / reach2_;
    for (int i = 0; i < 1024; i++) {
        const double d = std::sqrt((i + 0.5) / lookup_scale_);
        const double amount = std::min(1.0, std::max(0.0, reach - d)) * peak;
        lookup_[i] = static_cast<uint8_t>(amount * 255 + 0.5);
    }
    // A disk's pixels: a centre at (f + a/16, g + b/16) covers the pixels
    // from (f, g) - (side_ - 1) / 2 on, side_ of them each way.
    side_ = static_cast<int>(std::ceil(2 * reach)) + 1;
    kernel_.assign(static_cast<size_t>(steps * steps * side_ * side_), 0);
    const int back = (side_ - 1) / 2;
    for (int b = 0; b < steps; b++)
        for (int a = 0; a < steps; a++) {
            uint8_t* k = &kernel_[static_cast<size_t>((b * steps + a) * side_ * side_)];
            for (int j = 0; j < side_; j++)
                for (int i = 0; i < side_; i++) {
                    const double ex = i - back + 0.5 - a / double(steps), ey = j - back + 0.5 - b / double(steps);
                    const double d2 = ex * ex + ey * ey;
                    k[j * side_ + i] = d2 < reach2_ ? lookup_[static_cast<int>(d2 * lookup_scale_)] : 0;
                }
        }
}

void line_painter::stamp(double x, double y) {
    // (Near the image, so within an int's range: truncation and a step down
    // for negatives is floor, without a call.)
    const double tx = static_cast<int>(x), ty = static_cast<int>(y);
    const double fx = tx > x ? tx - 1 : tx, fy = ty > y ? ty - 1 : ty;
    const int a = std::min(steps - 1, static_cast<int>((x - fx) * steps + 0.5));
    const int b = std::min(steps - 1, static_cast<int>((y - fy) * steps + 0.5));
    const int back = (side_ - 1) / 2;
    const int x0 = static_cast<int>(fx) - back, y0 = static_cast<int>(fy) - back;
    const uint8_t* k = &kernel_[static_cast<size_t>((b * steps + a) * side_ * side_)];
    if (x0 >= 0 && y0 >= 0 && x0 + side_ <= width_ && y0 + side_ <= height_) {
#ifdef __SSE2__
        if (side_ == 4) {
            // The four rows of four in one register: the larger of each
            // pair of bytes, and the pixels newly covered.
            // (Built lane by lane in registers: four 4-byte stores read back
            // as one 16-byte load would wait on store forwarding each time.)
            uint8_t* const at = &coverage_[static_cast<size_t>(y0) * static_cast<size_t>(width_) + static_cast<size_t>(x0)];
            const size_t w = static_cast<size_t>(width_);
            auto row = [&](size_t j) {
                int32_t v;
                memcpy(&v, at + j * w, 4);
                return _mm_cvtsi32_si128(v);
            };
            const __m128i old =
                _mm_unpacklo_epi64(_mm_unpacklo_epi32(row(0), row(1)), _mm_unpacklo_epi32(row(2), row(3)));
            const __m128i shape = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k));
            const __m128i now = _mm_max_epu8(old, shape);
            const __m128i zero = _mm_setzero_si128();
            const int changed = _mm_movemask_epi8(_mm_cmpeq_epi8(now, old)) ^ 0xffff;
            if (!changed) return;
            const int fresh = _mm_movemask_epi8(_mm_cmpeq_epi8(old, zero)) & changed;
            const int32_t lanes[4] = {_mm_cvtsi128_si32(now), _mm_cvtsi128_si32(_mm_srli_si128(now, 4)),
                                      _mm_cvtsi128_si32(_mm_srli_si128(now, 8)),
                                      _mm_cvtsi128_si32(_mm_srli_si128(now, 12))};
            for (size_t j = 0; j < 4; j++) memcpy(at + j * w, &lanes[j], 4);
            if (fresh)
                for (int j = 0; j < 4; j++) note_row(y0 + j, x0, x0 + 3);
            return;
        }
#endif
        for (int j = 0; j < side_; j++) {
            uint8_t* row = &coverage_[static_cast<size_t>(y0 + j) * static_cast<size_t>(width_) + static_cast<size_t>(x0)];
            const uint8_t* kr = k + j * side_;
            for (int i = 0; i < side_; i++) {
                const uint8_t level = kr[i];
                if (level <= row[i]) continue;
                if (row[i] == 0) note_row(y0 + j, x0 + i, x0 + i);
                row[i] = level;
            }
        }
        return;
    }
    for (int j = 0; j < side_; j++)  // at the image's edge
        for (int i = 0; i < side_; i++) {
            const int px = x0 + i, py = y0 + j;
            if (px >= 0 && py >= 0 && px < width_ && py < height_ && k[j * side_ + i]) cover(px, py, k[j * side_ + i]);
        }
}

void line_painter::span(int row, int col_lo, int col_hi, double x0, double y0, double dx, double dy,
                        double inverse2) {
    // Along the row the pixel centre moves by 1: its projection onto the
    // segment by dx / length squared.
    const double fy = row + 0.5 - y0;
    const double a = fy * dy * inverse2, b = dx * inverse2;
    double u = col_lo + 0.5 - x0;
    for (int col = col_lo; col <= col_hi; col++, u += 1) {
        double t = u * b + a;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const double ex = u - t * dx, ey = fy - t * dy;
        const double d2 = ex * ex + ey * ey;
        if (d2 >= reach2_) continue;
        const uint8_t level = lookup_[static_cast<int>(d2 * lookup_scale_)];
        if (level) cover(col, row, level);
    }
}

#ifdef __SSE2__
// A short segment's box of pixels, eight columns at a time (four where it
// is that narrow): each pixel's distance to the segment in single
// precision (relative to the segment's start, so small numbers), its
// coverage straight from the distance.  False, with nothing drawn, where
// the box is wider than 16 columns or reaches the image's edge (the disks,
// or the rows' spans, then draw it).
bool line_painter::small(double x0, double y0, double dx, double dy, double length2) {
    const double reach = reach_;
    const double left = std::min(x0, x0 + dx), right = std::max(x0, x0 + dx);
    const double low = std::min(y0, y0 + dy), high = std::max(y0, y0 + dy);
    // The pixels whose centres (c + 0.5) lie within reach.
    const double first_col = std::ceil(left - reach - 0.5), last_col = std::floor(right + reach - 0.5);
    const double first_row = std::ceil(low - reach - 0.5), last_row = std::floor(high + reach - 0.5);
    if (!(first_col >= 0 && first_row >= 0 && last_row < height_ && last_col - first_col < 16)) return false;
    const int groups = last_col - first_col < 8 ? 1 : 2;
    if (!(first_col + 8 * groups <= width_)) return false;
    const bool narrow = last_col - first_col < 4;
    const int col = static_cast<int>(first_col), row_lo = static_cast<int>(first_row),
              row_hi = static_cast<int>(last_row);
    const float inverse2 = length2 > 0 ? static_cast<float>(1 / length2) : 0.0f;
    const __m128 fdx = _mm_set1_ps(static_cast<float>(dx)), fdy = _mm_set1_ps(static_cast<float>(dy));
    const __m128 b = _mm_set1_ps(static_cast<float>(dx) * inverse2);
    const float u0 = static_cast<float>(col + 0.5 - x0);
    const __m128 u_lo = _mm_add_ps(_mm_set1_ps(u0), _mm_set_ps(3, 2, 1, 0));
    const __m128 u_hi = _mm_add_ps(u_lo, _mm_set1_ps(4));
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
    const __m128 freach = _mm_set1_ps(static_cast<float>(reach));
    const __m128 scale = _mm_set1_ps(static_cast<float>(peak_ * 255));
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128i nothing = _mm_setzero_si128();
    const size_t w = static_cast<size_t>(width_);
    uint8_t* at = &coverage_[static_cast<size_t>(row_lo) * w + static_cast<size_t>(col)];
    for (int row = row_lo; row <= row_hi; row++, at += w) {
        const float fy = static_cast<float>(row + 0.5 - y0);
        const __m128 vy = _mm_set1_ps(fy);
        const __m128 a = _mm_set1_ps(fy * static_cast<float>(dy) * inverse2);
        auto level = [&](__m128 u) {
            __m128 t = _mm_add_ps(_mm_mul_ps(u, b), a);
            t = _mm_min_ps(_mm_max_ps(t, zero), one);
            const __m128 ex = _mm_sub_ps(u, _mm_mul_ps(t, fdx)), ey = _mm_sub_ps(vy, _mm_mul_ps(t, fdy));
            const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)));
            const __m128 amount = _mm_min_ps(_mm_max_ps(_mm_sub_ps(freach, d), zero), one);
            return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(amount, scale), half));
        };
        if (narrow) {  // (four columns: one vector)
            const __m128i levels = _mm_packus_epi16(_mm_packs_epi32(level(u_lo), nothing), nothing);
            int32_t bytes;
            memcpy(&bytes, at, 4);
            const __m128i old = _mm_cvtsi32_si128(bytes);
            const __m128i now = _mm_max_epu8(old, levels);
            const int changed = (_mm_movemask_epi8(_mm_cmpeq_epi8(now, old)) ^ 0xffff) & 0xf;
            if (!changed) continue;
            bytes = _mm_cvtsi128_si32(now);
            memcpy(at, &bytes, 4);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(old, nothing)) & changed) note_row(row, col, col + 3);
            continue;
        }
        for (int g = 0; g < groups; g++) {
            const __m128 step = _mm_set1_ps(static_cast<float>(8 * g));
            const __m128i levels = _mm_packus_epi16(
                _mm_packs_epi32(level(_mm_add_ps(u_lo, step)), level(_mm_add_ps(u_hi, step))), nothing);
            uint8_t* const eight = at + 8 * g;
            const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(eight));
            const __m128i now = _mm_max_epu8(old, levels);
            const int changed = (_mm_movemask_epi8(_mm_cmpeq_epi8(now, old)) ^ 0xffff) & 0xff;
            if (!changed) continue;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(eight), now);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(old, nothing)) & changed) note_row(row, col + 8 * g, col + 8 * g + 7);
        }
    }
    return true;
}
#endif

#ifdef __SSE2__
// The segment from its pattern, when it ends on the lattice, is that short,
// and its box lies within the image; false, with nothing drawn, else.
__attribute__((always_inline)) inline bool line_painter::from_pattern(const queued& q) {
    const double n = lattice_;
    const double X0 = q.x0 * n, Y0 = q.y0 * n, X1 = q.x1 * n, Y1 = q.y1 * n;
    // (Within an int's range before the conversion; the lattice's steps
    // are powers of two, so these products are exact.)
    constexpr double far = 1 << 28;
    if (!(std::fabs(X0) < far && std::fabs(Y0) < far && std::fabs(X1) < far && std::fabs(Y1) < far)) return false;
    const int ix0 = static_cast<int>(X0), iy0 = static_cast<int>(Y0), ix1 = static_cast<int>(X1),
              iy1 = static_cast<int>(Y1);
    if (ix0 != X0 || iy0 != Y0 || ix1 != X1 || iy1 != Y1) return false;
    const int reach = lattice_reach_, across = 2 * reach + 1;
    const int dx = ix1 - ix0, dy = iy1 - iy0;
    if (dx < -reach || dx > reach || dy < -reach || dy > reach) return false;
    if (table_ < 0) {
        // (Worked out once the width has drawn enough to pay for it.)
        if (++lattice_count_ < 2048) return false;
        build_patterns();
    }
    // The pixel the start lies in (>> rounds down), and where in it.
    const int px = ix0 >> lattice_shift_, py = iy0 >> lattice_shift_;
    const int fx = ix0 - (px << lattice_shift_), fy = iy0 - (py << lattice_shift_);
    const size_t k = static_cast<size_t>(((fy * lattice_ + fx) * across + dy + reach) * across + dx + reach);
    const pattern_place p = tables_[table_].places[k];
    if (!p.rows) return false;
    const pattern_levels& levels = tables_[table_].levels[k];
    const int col = px + p.col, row = py + p.row;
    if (col < 0 || row < 0 || col + 8 > width_ || row + p.rows > height_) return false;
    const size_t w = static_cast<size_t>(width_);
    uint8_t* at = &coverage_[static_cast<size_t>(row) * w + static_cast<size_t>(col)];
    const __m128i nothing = _mm_setzero_si128();
    for (int j = 0; j < p.rows; j++, at += w) {
        // (Stored whether changed or not: a branch on it is seldom
        // foreseen, and a store costs less.)
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
        const __m128i shape = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels.level[j]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_max_epu8(old, shape));
        const int fresh = _mm_movemask_epi8(_mm_cmpeq_epi8(old, nothing)) & ~_mm_movemask_epi8(_mm_cmpeq_epi8(shape, nothing)) & 0xff;
        if (fresh) note_row(row + j, col + __builtin_ctz(fresh), col + 31 - __builtin_clz(fresh));
    }
    return true;
}

#endif

void line_painter::draw_all(const std::vector<queued>& taken) {
    for (const queued& q : taken) {
#ifdef __SSE2__
        // (The patterns' segments without a call: most of a dense plot's.)
        if (lattice_) {
            shape(q.width);
            if (side_ <= 8 && from_pattern(q)) continue;
        }
#endif
        draw(q);
    }
}

#ifdef __SSE2__
// Each pattern is what small() paints of its segment on a scratch image,
// so that a segment comes out the same either way, pixel for pixel.
void line_painter::build_patterns() {
    const int n = lattice_, reach = lattice_reach_, across = 2 * reach + 1;
    constexpr int size = 48, origin = 20;  // the scratch image, and the pixel the starts lie in
    line_painter scratch;
    std::vector<uint32_t> image(size * size);
    scratch.attach(reinterpret_cast<unsigned char*>(image.data()), size, size, 4 * size);
    scratch.shape(shaped_width_);
    pattern_table& t = tables_[next_table_];
    t.width = shaped_width_;
    t.places.assign(static_cast<size_t>(n * n * across * across), pattern_place{});
    t.levels.assign(static_cast<size_t>(n * n * across * across), pattern_levels{});
    for (int fy = 0; fy < n; fy++)
        for (int fx = 0; fx < n; fx++)
            for (int dy = -reach; dy <= reach; dy++)
                for (int dx = -reach; dx <= reach; dx++) {
                    const size_t k = static_cast<size_t>(((fy * n + fx) * across + dy + reach) * across + dx + reach);
                    pattern_place& p = t.places[k];
                    const double x0 = origin + static_cast<double>(fx) / n, y0 = origin + static_cast<double>(fy) / n;
                    const double sx = static_cast<double>(dx) / n, sy = static_cast<double>(dy) / n;
                    const bool drawn = scratch.small(x0, y0, sx, sy, sx * sx + sy * sy);
                    // The box of what it covered (within the rows and columns
                    // it noted), which is cleared for the next.
                    int lo_col = size, hi_col = -1, lo_row = size, hi_row = -1;
                    for (int y = scratch.top_; y <= scratch.bottom_; y++) {
                        const size_t row = static_cast<size_t>(y);
                        for (int x = scratch.row_lo_[row]; x <= scratch.row_hi_[row]; x++) {
                            if (!scratch.coverage_[row * size + static_cast<size_t>(x)]) continue;
                            lo_col = std::min(lo_col, x), hi_col = std::max(hi_col, x);
                            lo_row = std::min(lo_row, y), hi_row = std::max(hi_row, y);
                        }
                    }
                    if (drawn && hi_row >= 0 && hi_col - lo_col < 8 && hi_row - lo_row < 8) {
                        p.col = static_cast<int8_t>(lo_col - origin), p.row = static_cast<int8_t>(lo_row - origin);
                        p.rows = static_cast<uint8_t>(hi_row - lo_row + 1);
                        for (int j = 0; j < 8; j++)
                            for (int i = 0; i < 8; i++)
                                t.levels[k].level[j][i] = j < p.rows ? scratch.coverage_[static_cast<size_t>((lo_row + j) * size + lo_col + i)] : 0;
                    }
                    for (int y = scratch.top_; y <= scratch.bottom_; y++) {
                        const size_t row = static_cast<size_t>(y);
                        for (int x = scratch.row_lo_[row]; x <= scratch.row_hi_[row]; x++)
                            scratch.coverage_[row * size + static_cast<size_t>(x)] = 0;
                        scratch.row_lo_[row] = INT32_MAX, scratch.row_hi_[row] = -1;
                    }
                    scratch.top_ = INT32_MAX, scratch.bottom_ = -1;
                }
    table_ = next_table_;
    next_table_ = (next_table_ + 1) % 4;
}
#endif

// The pixels whose centres lie within reach of the segment: a dot's box,
// a segment row by row, the span a stadium (the segment widened by a
// disk) cuts from the row.
void line_painter::segment(double x0, double y0, double x1, double y1, double line_width) {
    if (!pixels_) return;
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
    // A dot where the run's last segment ended, as wide: its disk is that
    // segment's round end, covered already.
    if (x0 == x1 && y0 == y1 && x0 == end_x_ && y0 == end_y_ && line_width == end_width_ && run_begun_) return;
    end_x_ = x1, end_y_ = y1, end_width_ = line_width;
    run_begun_ = true;
    if (batch_.capacity() < BATCH) batch_.reserve(BATCH);
    batch_.push_back({x0, y0, x1, y1, line_width});
    if (batch_.size() == BATCH) hand_over();
}

void line_painter::draw(const queued& q) {
    const double x0 = q.x0, y0 = q.y0, x1 = q.x1, y1 = q.y1;
    shape(q.width);
    const double reach = std::sqrt(reach2_);
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
#ifdef __SSE2__
    // Short and thin, as a dense plot's segments are: its box at once.
    if (length2 <= 64 && side_ <= 8 && small(x0, y0, dx, dy, length2)) return;
#endif
    if (length2 <= 4 && side_ <= 8) {
        // At the image's edge: disks along it.
        const bool inside = std::min(x0, x1) > -side_ && std::min(y0, y1) > -side_ &&
                            std::max(x0, x1) < width_ + side_ && std::max(y0, y1) < height_ + side_;
        if (!inside) return;
        const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(length2) * 4)));
        const double sx = dx / n, sy = dy / n;
        for (int i = 0; i <= n; i++) stamp(x0 + sx * i, y0 + sy * i);
        return;
    }
    const double inverse2 = length2 > 0 ? 1 / length2 : 0;
    const int row_lo = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - reach)));
    const int row_hi = std::min(height_ - 1, static_cast<int>(std::ceil(std::max(y0, y1) + reach)));
    if (length2 <= 1) {
        const int col_lo = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - reach)));
        const int col_hi = std::min(width_ - 1, static_cast<int>(std::ceil(std::max(x0, x1) + reach)));
        for (int row = row_lo; row <= row_hi; row++) span(row, col_lo, col_hi, x0, y0, dx, dy, inverse2);
        return;
    }
    const double length = std::sqrt(length2);
    const double nx = -dy / length, ny = dx / length;  // the unit normal, for the band's edges
    for (int row = row_lo; row <= row_hi; row++) {
        const double py = row + 0.5;
        double lo = INFINITY, hi = -INFINITY;
        const double cx[2] = {x0, x1}, cy[2] = {y0, y1};
        for (int k = 0; k < 2; k++) {  // the two round ends
            const double h = reach2_ - (py - cy[k]) * (py - cy[k]);
            if (h >= 0) {
                const double w = std::sqrt(h);
                lo = std::min(lo, cx[k] - w);
                hi = std::max(hi, cx[k] + w);
            }
        }
        if (dy != 0) {
            for (const double side : {-1.0, 1.0}) {  // the band's two edges
                const double ex = x0 + side * nx * reach, ey = y0 + side * ny * reach;
                const double t = (py - ey) / dy;
                if (t >= 0 && t <= 1) {
                    lo = std::min(lo, ex + t * dx);
                    hi = std::max(hi, ex + t * dx);
                }
            }
        }
        if (lo > hi) continue;
        // (Clamped to the row before the conversion: a wild segment's
        // crossing can lie far beyond what an int holds.)
        const double first = std::clamp(std::floor(lo - 0.5), 0.0, static_cast<double>(width_));
        const double last = std::clamp(std::ceil(hi - 0.5), -1.0, static_cast<double>(width_ - 1));
        span(row, static_cast<int>(first), static_cast<int>(last), x0, y0, dx, dy, inverse2);
    }
}

void line_painter::finish_run(const double rgb[3]) {
    wait_until_painted();
    run_begun_ = false;
    const double colour[3] = {rgb[0] * 255, rgb[1] * 255, rgb[2] * 255};
    for (int y = top_; y <= bottom_; y++) {
        const size_t row = static_cast<size_t>(y);
        const int lo = row_lo_[row], hi = row_hi_[row];
        row_lo_[row] = INT32_MAX, row_hi_[row] = -1;
        uint8_t* cover = &coverage_[row * static_cast<size_t>(width_)];
        unsigned char* pixel_row = pixels_ + row * static_cast<size_t>(stride_);
        for (int x = lo; x <= hi; x++) {
            if (!cover[x]) continue;
            const double a = cover[x] / 255.0;
            cover[x] = 0;
            unsigned char* p = pixel_row + 4 * static_cast<size_t>(x);
            uint32_t word;
            memcpy(&word, p, 4);
            double channel[3] = {static_cast<double>((word >> 16) & 255), static_cast<double>((word >> 8) & 255),
                                 static_cast<double>(word & 255)};
            for (int k = 0; k < 3; k++) channel[k] += (colour[k] - channel[k]) * a;
            // (The channels lie in 0..255: + 0.5 rounds them.)
            word = (static_cast<uint32_t>(channel[0] + 0.5) << 16) | (static_cast<uint32_t>(channel[1] + 0.5) << 8) |
                   static_cast<uint32_t>(channel[2] + 0.5);
            memcpy(p, &word, 4);
        }
    }
    top_ = INT32_MAX, bottom_ = -1;
}

#include "density.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core.h"
#include "device.h"
#include "palette.h"
#include "plot.h"
#include "plot_data.h"
#include "scene.h"
#include "vector_clones.h"

uint64_t density_counts::most() const {
    uint64_t m = 0;
    for (uint64_t c : cells) m = std::max(m, c);
    return m;
}

namespace {

// The view folded into one affine map from the raw values: the data's
// scaling and origin taken into the matrix once, not per point.
struct folded {
    double a[3][3], b[3];
    double lo[3], hi[3];
    double wx0, wx1, wy0, wy1;
    double kx, ky;
    int w, h;
    bool perspective;
    explicit folded(const density_view& v) {
        for (int r = 0; r < 3; r++) {
            b[r] = v.matrix[r][3];
            for (int k = 0; k < 3; k++) {
                a[r][k] = v.matrix[r][k] * v.cube[k];
                b[r] -= v.matrix[r][k] * v.origin[k];
            }
        }
        for (int k = 0; k < 3; k++) lo[k] = v.inside_lo[k], hi[k] = v.inside_hi[k];
        wx0 = v.window[0], wx1 = v.window[1], wy0 = v.window[2], wy1 = v.window[3];
        kx = 1 / v.unit[0], ky = 1 / v.unit[1];
        w = v.width, h = v.height;
        perspective = v.perspective != 0;
    }
    // The cells of `m` points (at most CHUNK), `stride` values apart: each
    // its cell, or -1 (outside the box or the window, or at or behind the
    // eye).  Without a branch a point: every comparison is taken into one
    // flag (NaN fails them all), and what is converted to an int is first
    // brought into the image's range, so that no conversion overflows.
    static constexpr int CHUNK = 512;
    template <bool Perspective, typename T>
    [[gnu::always_inline]] inline void cells(const T* xs, const T* ys, const T* zs, int64_t stride, int m, int64_t* out) const {
        const double wl = w - 1, hl = h - 1;
        for (int j = 0; j < m; j++) {
            const int64_t at = j * stride;
            const double x = xs[at], y = ys[at], z = zs[at];
            bool ok = (x >= lo[0]) & (x <= hi[0]) & (y >= lo[1]) & (y <= hi[1]) & (z >= lo[2]) & (z <= hi[2]);
            double X = a[0][0] * x + a[0][1] * y + a[0][2] * z + b[0];
            double Y = a[1][0] * x + a[1][1] * y + a[1][2] * z + b[1];
            if constexpr (Perspective) {
                const double Z = a[2][0] * x + a[2][1] * y + a[2][2] * z + b[2];
                ok &= Z > 0;
                // (One division a point, not two: a point's cell is what is
                // wanted here, not the line's exact device units.)
                const double inverse = 1 / Z;
                X *= inverse, Y *= inverse;
            }
            ok &= (X >= wx0) & (X <= wx1) & (Y >= wy0) & (Y <= wy1);
            // A cell from a truncation toward zero: anything above -1 is
            // column (row) 0 or more; below, a window reaching left of (or
            // above) the image.
            double cx = X * kx, cy = Y * ky;
            ok &= (cx > -1) & (cy > -1);
            cx = cx > 0 ? cx : 0;  // (NaN too)
            cy = cy > 0 ? cy : 0;
            cx = cx < wl ? cx : wl;
            cy = cy < hl ? cy : hl;
            const int64_t c = static_cast<int64_t>(static_cast<int>(cy)) * w + static_cast<int>(cx);
            out[j] = ok ? c : -1;
        }
    }
};

// (Vectorised where the processor can: the cells of a chunk are worked out
// four at a time with AVX2, chosen when the program starts.)
template <bool Perspective, int Stride, typename T>
VECTOR_CLONES void count_chunks(
    const folded& f, const T* xs, const T* ys, const T* zs, int64_t stride, int64_t n, uint64_t* counts) {
    int64_t cell[folded::CHUNK];
    const int64_t step = Stride ? Stride : stride;
    for (int64_t first = 0; first < n; first += folded::CHUNK) {
        const int m = static_cast<int>(std::min<int64_t>(folded::CHUNK, n - first));
        const int64_t at = first * step;
        f.cells<Perspective>(xs + at, ys + at, zs + at, step, m, cell);
        for (int j = 0; j < m; j++)
            if (cell[j] >= 0) counts[cell[j]]++;
    }
}

template <bool Perspective, typename T>
void count_by_stride(const folded& f, const T* xs, const T* ys, const T* zs, int64_t stride, int64_t n,
                     uint64_t* counts) {
    if (stride == 1)
        count_chunks<Perspective, 1>(f, xs, ys, zs, stride, n, counts);
    else if (stride == 3)
        count_chunks<Perspective, 3>(f, xs, ys, zs, stride, n, counts);
    else
        count_chunks<Perspective, 0>(f, xs, ys, zs, stride, n, counts);
}

template <typename T>
void count_strided(const density_view& v, const T* xs, const T* ys, const T* zs, int64_t stride, int64_t n,
                   uint64_t* counts) {
    if (v.width <= 0 || v.height <= 0) return;
    const folded f(v);
    if (f.perspective)
        count_by_stride<true>(f, xs, ys, zs, stride, n, counts);
    else
        count_by_stride<false>(f, xs, ys, zs, stride, n, counts);
}

}  // namespace

void count_rows(const density_view& v, const float* rows, int64_t n, int stride, uint64_t* counts) {
    count_strided(v, rows, rows + 1, rows + 2, stride, n, counts);
}

void count_rows(const density_view& v, const double* rows, int64_t n, int stride, uint64_t* counts) {
    count_strided(v, rows, rows + 1, rows + 2, stride, n, counts);
}

void count_points(const density_view& v, const float* x, const float* y, const float* z, int64_t stride, int64_t n,
                  uint64_t* counts) {
    count_strided(v, x, y, z, stride, n, counts);
}

void count_points(const density_view& v, const double* x, const double* y, const double* z, int64_t stride,
                  int64_t n, uint64_t* counts) {
    count_strided(v, x, y, z, stride, n, counts);
}

void count_arrays(const density_view& v, const double* x, const double* y, const double* z, int64_t n,
                  uint64_t* counts) {
    count_strided(v, x, y, z, 1, n, counts);
}

density_counts count_density(const plot_data& data, const density_view& v) {
    density_counts out;
    out.width = std::max(v.width, 0), out.height = std::max(v.height, 0);
    const size_t cells = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
    out.cells.assign(cells, 0);
    if (!cells) return out;
    if (data.source) {
        data.source->count(v, out.cells.data());
        return out;
    }
    // The held points, in shares on every core (each its own counts, summed
    // after: no two threads touch one cell).
    const int64_t n = data.n;
    const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const int64_t share_least = 200000;
    const int shares = static_cast<int>(std::clamp<int64_t>(n / share_least, 1, cores));
    if (shares == 1) {
        count_arrays(v, data.x.data(), data.y.data(), data.z.data(), n, out.cells.data());
        return out;
    }
    std::vector<std::vector<uint64_t>> partial(static_cast<size_t>(shares - 1), std::vector<uint64_t>(cells, 0));
    std::vector<std::thread> threads;
    auto share = [&](int s, uint64_t* counts) {
        const int64_t a = n * s / shares, b = n * (s + 1) / shares;
        count_arrays(v, data.x.data() + a, data.y.data() + a, data.z.data() + a, b - a, counts);
    };
    for (int s = 1; s < shares; s++) threads.emplace_back(share, s, partial[static_cast<size_t>(s - 1)].data());
    share(0, out.cells.data());
    for (std::thread& t : threads) t.join();
    for (const std::vector<uint64_t>& p : partial)
        for (size_t i = 0; i < cells; i++) out.cells[i] += p[i];
    return out;
}

uint32_t density_colour(int palette, bool log, uint64_t count, uint64_t most) {
    if (count == 0) return IMAGE_CLEAR;
    double t = 1;
    if (log)
        t = most > 1 ? std::log(static_cast<double>(count)) / std::log(static_cast<double>(most)) : 1.0;
    else if (most > 0)
        t = static_cast<double>(count) / static_cast<double>(most);
    double rgb[3];
    palette_colour(palette, t, rgb);
    uint32_t c = 0;
    for (int k = 0; k < 3; k++)
        c = (c << 8) | static_cast<uint32_t>(std::lround(std::clamp(rgb[k], 0.0, 1.0) * 255));
    return c;
}

bool density_view_of(const frame& f, density_view& v) {
    const device& d = f.dev;
    if (!d.cls->image || !d.cls->image_grid) return false;
    int size[2] = {0, 0};
    double unit[2] = {1, 1};
    d.cls->image_grid(const_cast<device&>(d), size, unit);
    if (size[0] <= 0 || size[1] <= 0 || !(unit[0] > 0) || !(unit[1] > 0)) return false;
    const plot_data& data = f.data;
    for (int k = 0; k < 3; k++) {
        v.cube[k] = data.cube[k], v.origin[k] = data.origin[k];
        v.inside_lo[k] = data.inside_lo[k], v.inside_hi[k] = data.inside_hi[k];
    }
    const graphics_core& c = f.core;
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 4; k++) v.matrix[r][k] = c.view_matrix[r][k];
    v.perspective = c.perspective;
    for (int k = 0; k < 4; k++) v.window[k] = c.device_viewport[k];
    v.unit[0] = unit[0], v.unit[1] = unit[1];
    v.width = size[0], v.height = size[1];
    return true;
}

void draw_density(frame& f) {
    density_view v;
    if (!density_view_of(f, v)) return;
    const density_counts counts = count_density(f.data, v);
    const uint64_t most = counts.most();
    f.density_most = most;
    const bool log = f.req.density == density_scale::log;
    std::vector<uint32_t> image(counts.cells.size());
    // A cell's colour depends on its count alone: the common small counts
    // are looked up, not worked out again for each cell.
    std::vector<uint32_t> small(static_cast<size_t>(std::min<uint64_t>(most, 4096) + 1));
    for (size_t c = 0; c < small.size(); c++) small[c] = density_colour(f.sc.palette, log, c, most);
    for (size_t i = 0; i < image.size(); i++) {
        const uint64_t c = counts.cells[i];
        image[i] = c < small.size() ? small[c] : density_colour(f.sc.palette, log, c, most);
    }
    f.dev.cls->image(f.dev, image.data(), counts.width, counts.height);
}

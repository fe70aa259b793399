/*
 * Chooses where an axis's ticks go and how their numbers are written. For a linear axis,
 * linear_ticks has search score candidate labelings (a multiplier from Q, a tick count and a
 * start) and keep the best one whose ticks all lie inside the range. write_labels then turns those
 * values into texts: when the numbers would be long it first moves them to an offset or a power of
 * ten, then asks write_all for the fewest digits that keep every label distinct and within a
 * thousandth of a step. log_ticks places powers of ten, or 1, 2 and 5 times them over a short
 * span, and falls back to linear_ticks when that gives fewer than two ticks.
 */
#include "ticks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// Step multipliers in order of preference: simplicity falls with the index, which lets the search
// stop at the first q whose bound cannot beat the best score.
const double Q[] = {1, 5, 2, 2.5, 4, 3};
const int n_q = 6;
// Simplicity, coverage, density, legibility (all labelings equally legible
// here: one font, one direction).
const double w[4] = {0.25, 0.2, 0.5, 0.05};

// With j = 1 this is 1 when zero is a tick and 0 otherwise, minus i/5. Zero is a tick when the
// range spans 0 and lmin is a whole multiple of step within 1e-10.
double simplicity(int i, int j, double lmin, double lmax, double step) {
    const double eps = 1e-10;
    const double r = std::fmod(lmin / step, 1.0);
    const bool zero = lmin <= 0 && lmax >= 0 && (std::fabs(r) < eps || 1 - std::fabs(r) < eps);
    return 1 - static_cast<double>(i) / (n_q - 1) - j + (zero ? 1 : 0);
}

// The bound for index i assumes zero is among the ticks.
double simplicity_max(int i, int j) { return 1 - static_cast<double>(i) / (n_q - 1) - j + 1; }

// Squared distances of the label ends from the data ends, measured against a tenth of the range;
// labels that match the data ends exactly score 1.
double coverage(double dmin, double dmax, double lmin, double lmax) {
    const double range = dmax - dmin;
    return 1 - 0.5 * ((dmax - lmax) * (dmax - lmax) + (dmin - lmin) * (dmin - lmin)) / ((0.1 * range) * (0.1 * range));
}

// The best coverage a span can reach is when it is centred on the data. A span no wider than the
// range can still reach 1.
double coverage_max(double dmin, double dmax, double span) {
    const double range = dmax - dmin;
    if (span > range) {
        const double half = (span - range) / 2;
        return 1 - 0.5 * (2 * half * half) / ((0.1 * range) * (0.1 * range));
    }
    return 1;
}

// Compares the ticks per unit with the m wanted over the data and labels together; equal densities
// give 1. For example, data 0..10, m = 5 and ticks 0, 5, 10 give r = 0.2 and rt = 0.4, so the
// score is 2 - 2 = 0.
double density(int k, int m, double dmin, double dmax, double lmin, double lmax) {
    const double r = (k - 1) / (lmax - lmin);
    const double rt = (m - 1) / (std::max(lmax, dmax) - std::min(dmin, lmin));
    return 2 - std::max(r / rt, rt / r);
}

// For k below m the bound is 1; from m on it falls as k grows, which lets the k loop break.
double density_max(int k, int m) { return k >= m ? 2 - static_cast<double>(k - 1) / (m - 1) : 1; }

struct labeling {
    double lmin, step;
    int k;
    double score;
};

// The best labeling with every tick inside dmin..dmax (within a part in a
// million of the range, so that an end that is a nice number counts), of
// at least `least` ticks.
bool search(double dmin, double dmax, int m, int least, labeling& best) {
    const double range = dmax - dmin;
    // Ends within range * 1e-9 of the data still count as inside.
    const double slack = range * 1e-9;
    best.score = -INFINITY;
    bool found = false;
    // (j = 1 only: steps of 1, 5, 2, 2.5, 4 and 3 times a power of ten, not
    // the paper's skipped multiples such as 75.)
    for (int j = 1; j < 2; j++) {
        bool any_q = false;
        for (int i = 0; i < n_q; i++) {
            const double q = Q[i];
            const double sm = simplicity_max(i, j);
            // Bounds the score with coverage, density and the weights at their best; no later q
            // can beat the best either.
            if (w[0] * sm + w[1] + w[2] + w[3] < best.score) break;
            any_q = true;
            // k runs from max(2, least) to m + 1, capped at 11, but never below least.
            for (int k = std::max(2, least); k <= std::max(least, std::min(m + 1, 11)); k++) {
                const double dm = density_max(k, m);
                if (w[0] * sm + w[1] + w[2] * dm + w[3] < best.score) break;
                // delta is about the step that k ticks would need; z starts one decade below it so
                // that steps just under it are tried too.
                const double delta = range / (k + 1) / j / q;
                for (int z = static_cast<int>(std::ceil(std::log10(delta))) - 1; z < 330; z++) {
                    const double step = j * q * std::pow(10.0, z);
                    // pow overflows or underflows at extreme exponents; no larger z can help then.
                    if (!std::isfinite(step) || step <= 0) break;
                    const double cm = coverage_max(dmin, dmax, step * (k - 1));
                    if (w[0] * sm + w[1] * cm + w[2] * dm + w[3] < best.score) break;
                    if (step * (k - 1) > range + slack) break;  // cannot fit inside
                    // Starts (in units of step / j) with every tick inside.
                    const double unit = step / j;
                    // first and last are the starts that keep every tick inside, in step units.
                    // For data 0..10, q = 1, k = 3 and step 5, first = last = 0, so only 0, 5, 10
                    // is scored.
                    const double first = std::ceil((dmin - slack) / unit);
                    const double last = std::floor((dmax + slack - step * (k - 1)) / unit);
                    // continue, not break: the next z has a step ten times larger and so fewer
                    // starts.
                    if (last - first > 1000) continue;  // too fine a step for this range
                    for (double start = first; start <= last; start++) {
                        const double lmin = start * unit, lmax = lmin + step * (k - 1);
                        const double s = simplicity(i, j, lmin, lmax, step);
                        const double c = coverage(dmin, dmax, lmin, lmax);
                        const double g = density(k, m, dmin, dmax, lmin, lmax);
                        const double score = w[0] * s + w[1] * c + w[2] * g + w[3];
                        if (score > best.score) {
                            best = {lmin, step, k, score};
                            found = true;
                        }
                    }
                }
            }
        }
        if (!any_q) break;
    }
    return found;
}

// Texts of the values with `digits` after the point (or %g's with that
// many significant digits), false when two come out the same or one does
// not read back within a thousandth of a step.
bool write_all(const std::vector<double>& values, double step, int digits, bool exponent,
               std::vector<std::string>& out) {
    out.clear();
    std::set<std::string> seen;
    for (double v : values) {
        char text[64];
        // Trailing zeros are stripped below, so more digits only add what tells values apart.
        snprintf(text, sizeof text, exponent ? "%.*e" : "%.*f", digits, v);
        std::string t = text;
        if (exponent) {
            // 1.50e+09 -> 1.5e9
            const size_t e = t.find('e');
            std::string mantissa = t.substr(0, e), power = t.substr(e + 1);
            if (mantissa.find('.') != std::string::npos) {
                while (mantissa.back() == '0') mantissa.pop_back();
                if (mantissa.back() == '.') mantissa.pop_back();
            }
            // atoi reads the sign and drops leading zeros: "+09" gives 9.
            const int p = atoi(power.c_str());
            t = mantissa + "e" + std::to_string(p);
        }
        if (!exponent && t.find('.') != std::string::npos) {  // 1.0 -> 1, 0.50 -> 0.5
            while (t.back() == '0') t.pop_back();
            if (t.back() == '.') t.pop_back();
        }
        // Turns "-0", and texts made only of zeros, points and minus signs, into "0".
        if (t == "-0" || t.find_first_not_of("-0.") == std::string::npos) t = "0";
        // Fails on a text that reads back more than a thousandth of a step off, or on one already
        // seen.
        if (std::fabs(strtod(t.c_str(), nullptr) - v) > step * 1e-3 || !seen.insert(t).second) return false;
        out.push_back(t);
    }
    return true;
}

void write_labels(axis_ticks& t, double step) {
    // e is the decade of the larger end, s the step's decade.
    const double big = std::max(std::fabs(t.values.front()), std::fabs(t.values.back()));
    const int e = big > 0 ? static_cast<int>(std::floor(std::log10(big))) : 0;
    const int s = static_cast<int>(std::floor(std::log10(step)));
    std::vector<double> shown = t.values;
    // For ticks 1700000000, 1700000020 and 1700000040 with step 20: e = 9 and s = 1. The offset is
    // floor(1.7e9 / 1000) * 1000 = 1700000000, so the labels read 0, 20 and 40.
    if (e - s > 5 && big > 0) {
        // Long numbers that differ in their last digits: written from an
        // offset, a round number at or below the first tick.
        const double unit = std::pow(10.0, s + 2);
        const double offset = std::floor(t.values.front() / unit) * unit;
        for (double& v : shown) v -= offset;
        // (Rounded to the step's digits: the subtraction leaves dust.)
        const double grain = std::pow(10.0, s - 3);
        for (double& v : shown) v = std::round(v / grain) * grain;
        t.note = (offset >= 0 ? "+" : "") + shortest_number(offset);
    } else if ((e >= 6 || e <= -4) && big > 0) {
        const double scale = std::pow(10.0, e);
        for (double& v : shown) v /= scale;
        step /= scale;
        t.note = "\xc3\x97" "1e" + std::to_string(e);
    }
    // Fixed notation with 0 to 17 digits comes first, then exponent form, and shortest_number when
    // neither tells every value apart.
    for (int digits = 0; digits <= 17; digits++)
        if (write_all(shown, step, digits, false, t.labels)) return;
    for (int digits = 0; digits <= 17; digits++)
        if (write_all(shown, step, digits, true, t.labels)) return;
    t.labels.clear();
    for (double v : shown) t.labels.push_back(shortest_number(v));
}

}  // namespace

std::string shortest_number(double v) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v);
    std::string s(text, r.ptr);
    // to_chars writes 1e+09: without the plus and leading zeros.
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        const int p = atoi(s.c_str() + e + 1);
        s = s.substr(0, e) + "e" + std::to_string(p);
    }
    return s;
}

axis_ticks linear_ticks(double lo, double hi, int wanted) {
    axis_ticks t;
    if (!(std::isfinite(lo) && std::isfinite(hi)) || lo > hi) return t;
    // A span below 1e-12 of |lo| is treated as no extent, so search never divides by a zero range.
    if (lo == hi || (hi - lo) <= std::fabs(lo) * 1e-12) {
        t.values = {lo};
        t.labels = {shortest_number(lo)};
        return t;
    }
    const int m = std::clamp(wanted, 2, 12);
    labeling best;
    // Three ticks are preferred, then two; when neither fits, the ends themselves are used.
    if (!search(lo, hi, m, 3, best) && !search(lo, hi, m, 2, best)) {
        t.values = {lo, hi};
        t.labels = {shortest_number(lo), shortest_number(hi)};
        return t;
    }
    for (int i = 0; i < best.k; i++) {
        double v = best.lmin + i * best.step;
        // lmin + i * step can leave dust such as 5.6e-17 where zero belongs; it is snapped to 0.
        if (std::fabs(v) < best.step * 1e-9) v = 0;
        t.values.push_back(v);
    }
    write_labels(t, best.step);
    return t;
}

axis_ticks log_ticks(double lo, double hi, int wanted) {
    axis_ticks t;
    if (!(lo > 0 && hi >= lo && std::isfinite(hi))) return t;
    // The 1e-9 tolerance makes an exact power of ten at an end count as inside.
    const int first = static_cast<int>(std::ceil(std::log10(lo) - 1e-9));
    const int last = static_cast<int>(std::floor(std::log10(hi) + 1e-9));
    const int decades = last - first + 1;
    if (decades >= 3) {
        // every is decades / wanted, rounded up. For lo = 1, hi = 1e9 and wanted = 4, decades = 10
        // and every = 3, which gives 1e0, 1e3, 1e6 and 1e9.
        const int every = std::max(1, (decades + std::max(wanted, 2) - 1) / std::max(wanted, 2));
        for (int p = first; p <= last; p++)
            if ((p - first) % every == 0) {
                t.values.push_back(std::pow(10.0, p));
                t.labels.push_back("1e" + std::to_string(p));
            }
        return t;
    }
    // A decade or two: 1, 2 and 5 times the powers of ten inside.
    for (int p = first - 1; p <= last; p++)
        for (double f : {1.0, 2.0, 5.0}) {
            const double v = f * std::pow(10.0, p);
            if (v >= lo * (1 - 1e-12) && v <= hi * (1 + 1e-12)) {
                t.values.push_back(v);
                t.labels.push_back(shortest_number(v));
            }
        }
    // For 1.1..1.9 there is no power of ten inside and no 2 or 5 multiple, so the ticks are
    // linear.
    if (t.values.size() < 2) return linear_ticks(lo, hi, wanted);
    return t;
}

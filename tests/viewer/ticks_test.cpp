// Tick values and their numbers over ranges real data have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ticks.h"

namespace {

// A step of 1, 2, 2.5 or 5 (or 3 or 4, which the search may score higher)
// times a power of ten.
bool nice_step(double step) {
    const double p = std::pow(10.0, std::floor(std::log10(step)));
    const double m = step / p;
    for (double q : {1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 10.0})
        if (std::fabs(m - q) < 1e-6) return true;
    return false;
}

TEST(Ticks, NiceInsideIncreasingAndReadable) {
    const struct {
        double lo, hi;
        const char* note;
    } cases[] = {
        {0, 1, ""}, {-1, 1, ""}, {-3, 5, ""}, {0.1, 0.7, ""}, {2.5, 97.3, ""},
        {1.7e9, 1.7e9 + 100, "+1.7e9"}, {1e-9, 5e-9, "\xc3\x97" "1e-9"}, {-0.004, 0.013, ""},
        {123456, 123789, ""}, {0, 360, ""}, {-1e6, 3e6, "\xc3\x97" "1e6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
        for (int wanted : {4, 6, 10}) {
            const axis_ticks t = linear_ticks(c.lo, c.hi, wanted);
            ASSERT_GE(t.values.size(), 3u) << wanted;
            EXPECT_LE(t.values.size(), 11u) << wanted;
            ASSERT_EQ(t.labels.size(), t.values.size());
            EXPECT_EQ(t.note, c.note);
            const double step = t.values[1] - t.values[0];
            EXPECT_TRUE(nice_step(step)) << step;
            double offset = 0, scale = 1;
            if (t.note.rfind("+", 0) == 0) offset = strtod(t.note.c_str() + 1, nullptr);
            if (t.note.rfind("\xc3\x97" "1e", 0) == 0) scale = std::pow(10.0, atoi(t.note.c_str() + 4));
            for (size_t i = 0; i < t.values.size(); i++) {
                EXPECT_GE(t.values[i], c.lo - (c.hi - c.lo) * 1e-9);
                EXPECT_LE(t.values[i], c.hi + (c.hi - c.lo) * 1e-9);
                if (i) {
                    EXPECT_NEAR(t.values[i] - t.values[i - 1], step, step * 1e-6);
                }
                // The number says the value (from the note), in few characters.
                const double read = strtod(t.labels[i].c_str(), nullptr) * scale + offset;
                EXPECT_NEAR(read, t.values[i], step * 1e-3) << t.labels[i];
                EXPECT_LE(t.labels[i].size(), 7u) << t.labels[i];
            }
        }
    }
}

TEST(Ticks, FewestDigits) {
    const axis_ticks t = linear_ticks(0.1, 0.7, 7);
    for (const std::string& l : t.labels) EXPECT_LE(l.size(), 3u) << l;  // 0.1, not 0.10000000000000001
    EXPECT_EQ(linear_ticks(0, 1, 6).labels, (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
    const axis_ticks across_zero = linear_ticks(-3, 5, 5);
    EXPECT_NE(std::find(across_zero.labels.begin(), across_zero.labels.end(), "0"), across_zero.labels.end());
}

TEST(Ticks, FlatAndLogarithmicAxes) {
    const axis_ticks flat = linear_ticks(2, 2, 6);
    EXPECT_EQ(flat.values, std::vector<double>{2});
    EXPECT_EQ(flat.labels, std::vector<std::string>{"2"});
    const axis_ticks decades = log_ticks(1, 1e6, 10);
    EXPECT_EQ(decades.labels, (std::vector<std::string>{"1e0", "1e1", "1e2", "1e3", "1e4", "1e5", "1e6"}));
    const axis_ticks fewer = log_ticks(1, 1e6, 4);
    EXPECT_GE(fewer.values.size(), 3u);
    EXPECT_LE(fewer.values.size(), 4u);
    const axis_ticks one = log_ticks(3, 40, 6);  // 5, 10, 20
    EXPECT_EQ(one.labels, (std::vector<std::string>{"5", "10", "20"}));
    EXPECT_EQ(shortest_number(0.30000000000000004), "0.30000000000000004");
    EXPECT_EQ(shortest_number(0.3), "0.3");
    EXPECT_EQ(shortest_number(1e-9), "1e-9");
}

}  // namespace

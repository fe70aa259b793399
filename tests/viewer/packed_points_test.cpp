// A table's points held between the readings: given back bit for bit, in
// order, with their marks, and no more than a budget held.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "packed_points.h"

namespace {

struct got {
    double x, y, z;
    uint8_t marks;
};

class collect : public table_sink {
public:
    std::vector<got> points;
    size_t stop_after = SIZE_MAX;  // points
    void point(const table_point& p) override { points.push_back({p.x, p.y, p.z, p.marks}); }
    bool stop() override { return points.size() >= stop_after; }
};

table_point at(double x, double y, double z, uint8_t marks = 0) {
    table_point p{};
    p.x = x, p.y = y, p.z = z, p.marks = marks;
    p.label = nullptr;
    return p;
}

// What a file's numbers read as: decimals as written (strtod), and the
// kinds of value that do not pack.
std::vector<table_point> mixed_points(size_t n) {
    std::mt19937_64 random(7);
    std::vector<table_point> points;
    char text[64];
    auto decimal = [&](int decimals, double scale) {
        snprintf(text, sizeof text, "%.*f", decimals, (static_cast<double>(random() % 2000001) - 1e6) / 1e6 * scale);
        return strtod(text, nullptr);
    };
    for (size_t i = 0; i < n; i++) {
        const size_t block = i / 4096;
        switch (block % 4) {
        case 0:  // six decimals throughout, as the Lorenz file
            points.push_back(at(decimal(6, 40), decimal(6, 40), decimal(6, 50)));
            break;
        case 1:  // decimals of every count, the first few with fewer
            points.push_back(at(i % 4096 < 20 ? decimal(1, 3) : decimal(static_cast<int>(i % 9), 1000),
                                decimal(static_cast<int>(i % 4), 1e5), decimal(0, 1e9)));
            break;
        case 2:  // edges: signed zeros, the largest integers, too many digits, extremes
            switch (i % 8) {
            case 0: points.push_back(at(-0.0, 0.0, 2147.483647)); break;
            case 1: points.push_back(at(2147.483648, -2147483647, -2147483648.0)); break;
            case 2: points.push_back(at(1e300, 5e-324, -1e-300)); break;
            case 3: points.push_back(at(0.1, 0.2, 0.30000000000000004)); break;
            case 4: points.push_back(at(std::ldexp(static_cast<double>(random() >> 11), -40), 1.5, 1e9)); break;
            case 5: points.push_back(at(NAN, NAN, NAN, MARK_HOLE)); break;
            case 6: points.push_back(at(decimal(3, 1), decimal(3, 1), decimal(3, 1), MARK_BREAK)); break;
            default: points.push_back(at(decimal(9, 2), decimal(2, 1), decimal(5, 1), MARK_SET | MARK_BREAK)); break;
            }
            break;
        default:  // a hole now and then among plain decimals, and "-0.0000"
            points.push_back(i % 97 == 0 ? at(NAN, NAN, NAN, MARK_HOLE | MARK_BREAK)
                                         : at(decimal(4, 10), i % 101 == 0 ? strtod("-0.0000", nullptr) : decimal(4, 10),
                                              decimal(4, 10)));
        }
    }
    return points;
}

void expect_same(const std::vector<table_point>& want, const std::vector<got>& have) {
    ASSERT_EQ(have.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(std::bit_cast<uint64_t>(have[i].x), std::bit_cast<uint64_t>(want[i].x)) << want[i].x;
        EXPECT_EQ(std::bit_cast<uint64_t>(have[i].y), std::bit_cast<uint64_t>(want[i].y)) << want[i].y;
        EXPECT_EQ(std::bit_cast<uint64_t>(have[i].z), std::bit_cast<uint64_t>(want[i].z)) << want[i].z;
        EXPECT_EQ(have[i].marks, want[i].marks);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(PackedPoints, GiveBackEveryPointBitForBit) {
    const std::vector<table_point> points = mixed_points(4 * 4096 * 2 + 123);
    packed_points packed;
    packed.hold(size_t(1) << 30);
    for (const table_point& p : points) packed.add(p);
    packed.finish();
    ASSERT_TRUE(packed.holding());
    EXPECT_EQ(packed.points(), static_cast<int64_t>(points.size()));
    collect sink;
    packed.replay(sink);
    expect_same(points, sink.points);
}

// Numbers written with a fixed count of decimals take 12 bytes a point,
// not the 24 of their doubles.
TEST(PackedPoints, FixedDecimalsTakeTwelveBytesAPoint) {
    const std::vector<table_point> all = mixed_points(4096);
    packed_points packed;
    packed.hold(size_t(1) << 30);
    for (int k = 0; k < 100; k++)
        for (const table_point& p : all) packed.add(p);
    packed.finish();
    const double per_point = static_cast<double>(packed.bytes()) / static_cast<double>(packed.points());
    EXPECT_LT(per_point, 12.1);
    EXPECT_GE(per_point, 12.0);
}

// A file's halves packed apart and joined give the points in order; past
// the budget, or at a label, nothing is held.
TEST(PackedPoints, HalvesJoinedBudgetAndLabels) {
    const std::vector<table_point> points = mixed_points(3 * 4096 + 7);
    const size_t half = 4096 + 1000;
    packed_points first, second;
    first.hold(size_t(1) << 30), second.hold(size_t(1) << 30);
    for (size_t i = 0; i < points.size(); i++) (i < half ? first : second).add(points[i]);
    first.finish(), second.finish();
    first.append(second);
    ASSERT_TRUE(first.holding());
    EXPECT_FALSE(second.holding());
    collect sink;
    first.replay(sink);
    expect_same(points, sink.points);

    // The next file's points after the joined halves.
    std::vector<table_point> more = points;
    for (size_t i = 0; i < 5000; i++) {
        more.push_back(points[i]);
        first.add(points[i]);
    }
    first.finish();
    collect after;
    first.replay(after);
    expect_same(more, after.points);

    // A sink that says stop gets no further block.
    collect stopping;
    stopping.stop_after = 10;
    first.replay(stopping);
    EXPECT_GE(stopping.points.size(), 10u);
    EXPECT_LE(stopping.points.size(), 4096u);

    packed_points small;
    small.hold(100000);  // some 8,000 points
    for (const table_point& p : points) small.add(p);
    small.finish();
    EXPECT_FALSE(small.holding());
    EXPECT_EQ(small.bytes(), 0u);

    packed_points labelled;
    labelled.hold(size_t(1) << 30);
    for (size_t i = 0; i < 5000; i++) {
        table_point p = points[i];
        if (i == 4500) p.label = "a", p.label_length = 1;
        labelled.add(p);
    }
    labelled.finish();
    EXPECT_FALSE(labelled.holding());

    // Two halves that fit the budget apart but not together.
    auto halves = [&](size_t budget, packed_points& a, packed_points& b) {
        a.hold(budget), b.hold(budget);
        for (size_t i = 0; i < points.size(); i++) (i < half ? a : b).add(points[i]);
        a.finish(), b.finish();
    };
    packed_points a, b;
    halves(size_t(1) << 30, a, b);
    const size_t together = a.bytes() + b.bytes();
    halves(together - 1, a, b);
    ASSERT_TRUE(a.holding() && b.holding());
    a.append(b);
    EXPECT_FALSE(a.holding());
    halves(together, a, b);
    a.append(b);
    EXPECT_TRUE(a.holding());
}

}  // namespace

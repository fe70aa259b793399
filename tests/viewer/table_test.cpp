// The table reader on its own: what a file gives, point by point, with its
// breaks, data sets, labels and axis names, in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "table.h"

namespace {

struct got_point {
    double x, y, z;
    uint8_t marks;
    std::string label;
};

class collect : public table_sink {
public:
    std::vector<got_point> points;
    void point(const table_point& p) override {
        points.push_back({p.x, p.y, p.z, p.marks, p.label ? std::string(p.label, p.label_length) : ""});
    }
};

struct reading {
    std::vector<got_point> points;
    table_summary summary;
    bool ok;
};

reading read_text(const std::string& text, table_options o = {}) {
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    collect sink;
    reading r;
    r.ok = read_table(f, "t.dat", o, sink, r.summary, true);
    fclose(f);
    r.points = sink.points;
    return r;
}

// The points as "x y z" with | before a break and || before a new data set.
std::string shape(const reading& r) {
    std::string s;
    for (const got_point& p : r.points) {
        if (p.marks & MARK_SET) s += "|| ";
        else if (p.marks & MARK_BREAK) s += "| ";
        char xyz[96];
        snprintf(xyz, sizeof xyz, "%g %g %g ", p.x, p.y, p.z);
        s += xyz;
        if (!p.label.empty()) s += "[" + p.label + "] ";
    }
    return s;
}

TEST(Table, ReadsTheFilesPeopleHave) {
    const struct {
        const char* what;
        std::string text;
        std::string want;
    } cases[] = {
        {"white space", "1 2 3\n4 5 6\n", "|| 1 2 3 4 5 6 "},
        {"comments and trailing comments", "# a comment\n1 2 3 # here\n; another\n4 5 6\n", "|| 1 2 3 4 5 6 "},
        {"blank line breaks, two end a data set", "1 1 1\n2 2 2\n\n3 3 3\n\n\n4 4 4\n",
         "|| 1 1 1 2 2 2 | 3 3 3 || 4 4 4 "},
        {"commas", "1,2,3\n4,5,6\n", "|| 1 2 3 4 5 6 "},
        {"semicolons", "1;2;3\n4;5;6\n", "|| 1 2 3 4 5 6 "},
        {"tabs with an empty field", "1\t2\t3\n4\t\t6\n7\t8\t9\n", "|| 1 2 3 | 7 8 9 "},
        {"NaN and missing values break", "1 2 3\n4 NaN 6\n7 8 9\n10 11\n12 13 14\n", "|| 1 2 3 | 7 8 9 | 12 13 14 "},
        {"CRLF and a byte-order mark", "\xef\xbb\xbf" "1,2,3\r\n4,5,6\r\n", "|| 1 2 3 4 5 6 "},
        {"a header", "time,lat,depth\n1,2,3\n", "|| 1 2 3 "},
        {"a field that is not a number leaves its point out", "1 2 3\n4 five 6\n7 8 9\n", "|| 1 2 3 | 7 8 9 "},
        {"exponents and signs", "1e3 -2.5E-1 +3\n", "|| 1000 -0.25 3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const reading r = read_text(c.text);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(shape(r), c.want);
    }
}

TEST(Table, QuotedFieldsAndNamedColumns) {
    const std::string csv =
        "time,\"station name\",lat,depth\n"
        "0,\"North, 1\",1.5,10\n"
        "1,\"South \"\"B\"\"\",1.75,12\n"
        "2,,2,14\n";
    table_options o;
    o.columns = "time,lat,depth,station name";
    const reading r = read_text(csv, o);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(shape(r), "|| 0 1.5 10 [North, 1] 1 1.75 12 [South \"B\"] 2 2 14 ");
    EXPECT_EQ(r.summary.axis_names[0], "time");
    EXPECT_EQ(r.summary.axis_names[1], "lat");
    EXPECT_EQ(r.summary.axis_names[2], "depth");
    // By number, 1-based, in any order.
    o.columns = "4,3,1";
    EXPECT_EQ(shape(read_text(csv, o)), "|| 10 1.5 0 12 1.75 1 14 2 2 ");
}

TEST(Table, AutomaticAbscissasTakeTwoColumns) {
    table_options o;
    o.auto_abscissa = true;
    o.abscissa_step = 0.5;
    EXPECT_EQ(shape(read_text("1 2\n3 4\n\n5 6\n", o)), "|| 0 1 2 0.5 3 4 | 1 5 6 ");
}

TEST(Table, DoublePrecisionAndAnyLength) {
    // Epoch seconds a second apart stay a second apart (in single
    // precision they would be 128 s apart).
    const reading r = read_text("1700000000 0 0\n1700000001 0 0\n1700000002.5 0 0\n");
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_EQ(r.points[1].x - r.points[0].x, 1.0);
    EXPECT_EQ(r.points[2].x - r.points[0].x, 2.5);
    // Every digit as strtod reads it.
    for (const char* n : {"0.1", "123456789.123456789", "2.2250738585072014e-308", "1.7976931348623157e308",
                          "9007199254740993", "0.30000000000000004"}) {
        const reading one = read_text(std::string(n) + " 0 0\n");
        ASSERT_EQ(one.points.size(), 1u) << n;
        EXPECT_EQ(one.points[0].x, strtod(n, nullptr)) << n;
    }
    // A line of 100000 characters, and more than 3000 points with labels.
    std::string text = "1 2 3 " + std::string(100000, 'x') + "\n";
    for (int i = 0; i < 5000; i++) text += std::to_string(i) + " 1 1 l" + std::to_string(i) + "\n";
    table_options labelled;
    labelled.columns = "1,2,3,4";
    const reading big = read_text(text, labelled);
    ASSERT_EQ(big.points.size(), 5001u);
    EXPECT_EQ(big.points[0].label.size(), 100000u);
    EXPECT_EQ(big.points[5000].label, "l4999");
}

TEST(Table, MaxPointsStopsTheReading) {
    table_options o;
    o.max_points = 2;
    const reading r = read_text("1 1 1\n2 2 2\n3 3 3\n4 4 4\n", o);
    EXPECT_EQ(shape(r), "|| 1 1 1 2 2 2 ");
}

}  // namespace

// The table reader on its own: what a file gives, point by point, with its
// breaks, data sets, labels and axis names, in double precision.
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// The points as "x y z" with | before a break and || before a new data set,
// a hole (a point with no value, in its place) as "hole".
std::string shape(const reading& r) {
    std::string s;
    for (const got_point& p : r.points) {
        if (p.marks & MARK_SET) s += "|| ";
        else if (p.marks & MARK_BREAK) s += "| ";
        if (p.marks & MARK_HOLE) {
            s += std::isnan(p.x) && std::isnan(p.y) && std::isnan(p.z) && p.label.empty() ? "hole " : "(a hole with values) ";
            continue;
        }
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
        {"tabs with an empty field", "1\t2\t3\n4\t\t6\n7\t8\t9\n", "|| 1 2 3 hole 7 8 9 "},
        {"NaN and missing values are holes in their places", "1 2 3\n4 NaN 6\n7 8 9\n10 11\n12 13 14\n",
         "|| 1 2 3 hole 7 8 9 hole 12 13 14 "},
        {"CRLF and a byte-order mark", "\xef\xbb\xbf" "1,2,3\r\n4,5,6\r\n", "|| 1 2 3 4 5 6 "},
        {"a header", "time,lat,depth\n1,2,3\n", "|| 1 2 3 "},
        {"a field that is not a number leaves a hole", "1 2 3\n4 five 6\n7 8 9\n", "|| 1 2 3 hole 7 8 9 "},
        {"a hole keeps the break before it", "1 2 3\n\n4 NaN 6\n7 8 9\n", "|| 1 2 3 | hole 7 8 9 "},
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

namespace {

// ---- counts past 32 bits ----------------------------------------------------------

// The counts are 64-bit: a reading that starts where 2^31 points have gone
// before (as the files before it may have given) counts on, and
// --max-points past 2^31 stops exactly there.
TEST(Table, CountsPast32Bits) {
    const int64_t before = (int64_t(1) << 31) - 2;
    table_options o;
    o.max_points = (int64_t(1) << 31) + 1;  // room for three more
    const std::string text = "1 1 1\n2 2 2\nNaN 3 3\n3 3 3\n4 4 4\n5 5 5\n";
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    collect sink;
    table_summary summary;
    summary.points = before;
    ASSERT_TRUE(read_table(f, "t.dat", o, sink, summary, true));
    fclose(f);
    EXPECT_EQ(summary.points, (int64_t(1) << 31) + 1);
    EXPECT_EQ(summary.holes, 1);
    EXPECT_EQ(shape(reading{sink.points, summary, true}), "|| 1 1 1 2 2 2 hole 3 3 3 ");
}

// ---- line ends, decimal commas, headers --------------------------------------------

TEST(Table, LineEndsDecimalCommasAndHeaders) {
    const struct {
        const char* what;
        std::string text;
        std::string want;
        std::string x_name;
    } cases[] = {
        {"\\r alone (an old Mac file)", "x,y,z\r1,2,3\r4,5,6\r\r7,8,9\r", "|| 1 2 3 4 5 6 | 7 8 9 ", "x"},
        {"\\r\\n", "1,2,3\r\n4,5,6\r\n", "|| 1 2 3 4 5 6 ", ""},
        {"\\r alone, a last line without one", "1 2 3\r4 5 6", "|| 1 2 3 4 5 6 ", ""},
        {"decimal commas between semicolons", "1,5;2;-3,25\n4;5,5;6e1\n", "|| 1.5 2 -3.25 4 5.5 60 ", ""},
        {"decimal commas between tabs", "1,5\t2\t3\n", "|| 1.5 2 3 ", ""},
        {"no decimal comma between commas", "1,5,2\n", "|| 1 5 2 ", ""},
        {"two commas are no number", "1,5,5;2;3\n4;5;6\n", "|| hole 4 5 6 ", ""},
        {"a typo in the first data line: data", "1,2,3o\n4,5,6\n", "|| hole 4 5 6 ", ""},
        {"a header with a numbered column", "time,2019,level\n1,2,3\n", "|| 1 2 3 ", "time"},
        {"a header of names", "a b c\n1 2 3\n", "|| 1 2 3 ", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const reading r = read_text(c.text);
        EXPECT_EQ(shape(r), c.want);
        EXPECT_EQ(r.summary.axis_names[0], c.x_name);
    }
}

// ---- read errors ----------------------------------------------------------------------

// A stream whose reading fails after some bytes (a disk's EIO): the reading
// stops there, false, with the reason and the lines read before it.
ssize_t failing_read(void* cookie, char* buffer, size_t size) {
    auto* left = static_cast<std::string*>(cookie);
    if (left->empty()) {
        errno = EIO;
        return -1;
    }
    const size_t n = std::min(size, left->size());
    memcpy(buffer, left->data(), n);
    left->erase(0, n);
    return static_cast<ssize_t>(n);
}

TEST(Table, AReadErrorIsNoEnd) {
    std::string left = "1 1 1\n2 2 2\n3 3 3\n";
    FILE* f = fopencookie(&left, "r", cookie_io_functions_t{failing_read, nullptr, nullptr, nullptr});
    ASSERT_TRUE(f);
    collect sink;
    table_summary summary;
    EXPECT_FALSE(read_table(f, "t.dat", {}, sink, summary, true));
    fclose(f);
    EXPECT_EQ(summary.read_error, EIO);
    EXPECT_EQ(summary.error_line, 3);
    EXPECT_EQ(sink.points.size(), 3u);
}

// ---- halves and parts ---------------------------------------------------------------

// A file read in two halves, or in more parts, at once gives what one
// reading gives: its points (in a sink for each part), its holes, its
// grid's scans joined across the cuts, and what it says of a line that is
// not numbers (with that line's number in the whole file), wherever the
// cuts fall.
TEST(Table, PartsReadAsOne) {
    // (A comment of every length first, so that the cuts fall on every
    // line of a scan.)
    for (const size_t parts : {2, 3, 5, 8})
    for (const bool bad_line : {false, true})
    for (const std::string end : {"\n", "\r\n", "\r"})
    for (int pad = 0; pad < 40; pad++) {
        SCOPED_TRACE(std::to_string(parts) + " parts, " + (end == "\n" ? "LF" : end == "\r" ? "CR" : "CRLF") +
                     " pad " + std::to_string(pad) + (bad_line ? ", a bad line" : ""));
        std::string text = "#" + std::string(static_cast<size_t>(pad), '-') + end;
        for (int r = 0; r < 12; r++) {
            for (int c = 0; c < 9; c++) {
                if (r == 6 && c == 4)
                    text += "6 4 NaN" + end;
                else if (bad_line && r == 9 && c == 2)
                    text += "9 two 18" + end;
                else
                    text += std::to_string(r) + " " + std::to_string(c) + " " + std::to_string(r * c) + end;
            }
            text += end;
        }
        FILE* f = tmpfile();
        ASSERT_TRUE(f);
        fwrite(text.data(), 1, text.size(), f);
        fflush(f);
        rewind(f);
        table_options o;
        o.halves_from = 1;
        struct runs_sink : collect {
            scan_runs runs;
            void point(const table_point& p) override {
                collect::point(p);
                runs.add(p.marks);
            }
        };
        std::vector<runs_sink> sinks(parts);
        std::vector<table_sink*> to;
        for (runs_sink& k : sinks) to.push_back(&k);
        table_summary summary;
        testing::internal::CaptureStderr();
        int read = 0;
        if (parts == 2)
            read = read_table_in_halves(f, "t.dat", o, sinks[0], sinks[1], summary) ? 2 : 0;
        else
            read = read_table_in_parts(f, "t.dat", o, to, summary);
        const std::string said_in_parts = testing::internal::GetCapturedStderr();
        ASSERT_GE(read, 2);
        EXPECT_EQ(read, static_cast<int>(parts));
        EXPECT_EQ(summary.read_error, 0);
        std::vector<got_point> joined;
        for (int k = 0; k < read; k++) {
            EXPECT_GT(sinks[static_cast<size_t>(k)].points.size(), 0u) << "part " << k;
            joined.insert(joined.end(), sinks[static_cast<size_t>(k)].points.begin(),
                          sinks[static_cast<size_t>(k)].points.end());
            if (k) sinks[0].runs.join(sinks[static_cast<size_t>(k)].runs);
        }
        EXPECT_EQ(joined.size(), 12u * 9);
        EXPECT_EQ(summary.points, 12 * 9 - 1 - bad_line);
        EXPECT_EQ(summary.holes, 1 + bad_line);
        int64_t rows = 0, cols = 0;
        EXPECT_TRUE(sinks[0].runs.grid(rows, cols));
        EXPECT_EQ(rows, 12);
        EXPECT_EQ(cols, 9);
        // The one reading, from the same FILE again (its descriptor's place
        // left where it was), gives the same points and says the same.
        collect whole;
        table_summary one;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(read_table(f, "t.dat", o, whole, one, false));
        const std::string said_whole = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shape(reading{joined, summary, true}), shape(reading{whole.points, one, true}));
        EXPECT_EQ(said_in_parts, said_whole);
        EXPECT_EQ(said_whole.find("line " + std::to_string(2 + 9 * 10 + 2)) != std::string::npos, bad_line) << said_whole;
        fclose(f);
    }
}

// Plain lines are read in place, many at a time; in a file of \r line ends
// every line takes the one-by-one reading.  The same text with either line
// end gives the same points, bit for bit, with the same breaks, holes and
// counts, whatever lines come among the plain ones, read from a stream or
// from a file (in its halves too), with automatic abscissas or a limit.
TEST(Table, PlainLinesReadAsEveryLine) {
    uint64_t seed = 99;
    auto next = [&](uint64_t n) { return ((seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33) % n; };
    auto number = [&] {
        std::string s = next(4) == 0 ? "-" : next(20) == 0 ? "+" : "";
        const uint64_t whole = next(12), fraction = next(10) == 0 ? 0 : next(12);
        for (uint64_t k = 0; k < whole; k++) s += static_cast<char>('0' + next(10));
        if (fraction || whole == 0 || next(8) == 0) s += '.';
        for (uint64_t k = 0; k < fraction; k++) s += static_cast<char>('0' + next(10));
        if (whole + fraction == 0) s += '7';
        if (next(30) == 0) s += "e" + std::to_string(static_cast<int>(next(40)) - 20);
        return s;
    };
    const char* odd[] = {"", "", "# a comment", "; another", "1 2 3 # after", "1 2", "1 2 3 4", "1.5abc 2 3",
                         "1 2 3\v", "\t1\t2\t3\t", "nan 1 2", "1 inf 2", "1e999 2 3", "- 1 2", "1..2 3 4",
                         std::string("1 2 3\0", 6).c_str(), "0x10 1 2", "1 2 3 \f "};
    for (int round = 0; round < 6; round++) {
        std::string text = "0 0 0\n";  // (white space between the fields: the file's separator)
        const int lines = round < 3 ? 20000 : 3000;  // (past 16384, where the reading looks up)
        for (int k = 0; k < lines; k++) {
            if (next(round % 2 ? 5 : 200) == 0) {
                const size_t which = next(sizeof odd / sizeof *odd);
                text += which == 15 ? std::string("1 2 3\0", 6) : std::string(odd[which]);
            } else {
                const int count = next(100) == 0 ? 2 : 3;
                std::string line = next(10) == 0 ? " " : "";
                for (int c = 0; c < count; c++) line += (c ? std::string(next(5) == 0 ? "\t " : " ") : "") + number();
                text += line + (next(10) == 0 ? "  " : "");
            }
            text += '\n';
        }
        std::string cr = text;
        std::replace(cr.begin(), cr.end(), '\n', '\r');
        for (int variant = 0; variant < 3; variant++) {
            SCOPED_TRACE("round " + std::to_string(round) + " variant " + std::to_string(variant));
            table_options o;
            if (variant == 1) o.auto_abscissa = true;
            if (variant == 2) o.max_points = lines / 2;
            const reading a = read_text(text, o), b = read_text(cr, o);
            ASSERT_EQ(a.points.size(), b.points.size());
            EXPECT_EQ(a.summary.points, b.summary.points);
            EXPECT_EQ(a.summary.holes, b.summary.holes);
            EXPECT_EQ(a.summary.data_sets, b.summary.data_sets);
            EXPECT_GT(a.summary.points, lines / 4);
            for (size_t k = 0; k < a.points.size(); k++) {
                const got_point &p = a.points[k], &q = b.points[k];
                ASSERT_TRUE(memcmp(&p.x, &q.x, sizeof p.x) == 0 && memcmp(&p.y, &q.y, sizeof p.y) == 0 &&
                            memcmp(&p.z, &q.z, sizeof p.z) == 0 && p.marks == q.marks && p.label == q.label)
                    << "point " << k << ": " << p.x << " " << p.y << " " << p.z << " against " << q.x << " " << q.y
                    << " " << q.z;
            }
            // From a file, whole and in halves, as from the stream.
            if (variant != 0) continue;
            FILE* f = tmpfile();
            ASSERT_TRUE(f);
            fwrite(text.data(), 1, text.size(), f);
            fflush(f);
            rewind(f);
            collect whole, first, second;
            table_summary one, halves;
            ASSERT_TRUE(read_table(f, "t.dat", o, whole, one, true));
            o.halves_from = 1;
            ASSERT_TRUE(read_table_in_halves(f, "t.dat", o, first, second, halves));
            fclose(f);
            std::vector<got_point> joined = first.points;
            joined.insert(joined.end(), second.points.begin(), second.points.end());
            EXPECT_EQ(shape(reading{whole.points, one, true}), shape(a));
            EXPECT_EQ(shape(reading{joined, halves, true}), shape(a));
            EXPECT_EQ(halves.points, a.summary.points);
        }
    }
}

// A first half with no point in it (a long comment, then the header, the
// cut after it): the second half's first point still starts the data and
// its set, as it does read whole; also when that point is a last line with
// no line end.
TEST(Table, HalvesWithAnEmptyFirstHalf) {
    const std::string comment = "#" + std::string(300, '-') + "\n";
    const struct {
        std::string text;
        size_t points;
    } cases[] = {
        {comment + "x y z\n1 2 3\n4 5 6\n", 2},
        {comment + "x y z\n1 2 3", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(comment.size()));
        FILE* f = tmpfile();
        ASSERT_TRUE(f);
        fwrite(c.text.data(), 1, c.text.size(), f);
        fflush(f);
        rewind(f);
        table_options o;
        o.halves_from = 1;
        collect first, second;
        table_summary summary;
        ASSERT_TRUE(read_table_in_halves(f, "t.dat", o, first, second, summary));
        ASSERT_TRUE(first.points.empty()) << "the cut is meant to fall after the header";
        ASSERT_EQ(second.points.size(), c.points);
        collect whole;
        table_summary one;
        ASSERT_TRUE(read_table(f, "t.dat", o, whole, one, true));
        ASSERT_EQ(whole.points.size(), c.points);
        EXPECT_EQ(shape(reading{second.points, summary, true}), shape(reading{whole.points, one, true}));
        EXPECT_EQ(summary.data_sets, 1);
        fclose(f);
    }
}

// Scans of one length joined across any cut make the grid; anything else
// is none.
TEST(Table, ScanRunsJoined) {
    // The marks of a stream's points: 0 a point, B a blank line before the
    // next point, S two (a new data set).
    auto marks_of = [](const std::string& s) {
        std::vector<uint8_t> m;
        uint8_t next = MARK_SET | MARK_BREAK;
        for (char c : s) {
            if (c == 'B') next |= MARK_BREAK;
            if (c == 'S') next |= MARK_SET | MARK_BREAK;
            if (c != '0') continue;
            m.push_back(next);
            next = 0;
        }
        return m;
    };
    const struct {
        std::string stream;
        int64_t rows, cols;  // 0: no grid
    } cases[] = {
        {"000B000B000", 3, 3}, {"00B00", 2, 2},   {"000B000B00", 0, 0},   {"000", 0, 0},
        {"000B000S0000", 2, 3}, {"0B0B0", 0, 0},   {"00B00B00B00B00B0", 0, 0}, {"0000B0000B0000B0000", 4, 4},
        {"00B000B0000B00000B000000B0000000", 0, 0},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> m = marks_of(c.stream);
        for (size_t cut = 0; cut <= m.size(); cut++) {
            SCOPED_TRACE(c.stream + " cut at " + std::to_string(cut));
            scan_runs a, b;
            for (size_t i = 0; i < cut; i++) a.add(m[i]);
            for (size_t i = cut; i < m.size(); i++) b.add(m[i]);
            a.join(b);
            int64_t rows = 0, cols = 0;
            EXPECT_EQ(a.grid(rows, cols), c.rows > 0);
            EXPECT_EQ(rows, c.rows);
            EXPECT_EQ(cols, c.cols);
        }
    }
}

}  // namespace

// The data as they are, or no plot: a read error is no end of a file; a
// file that changes between the ranges' reading and the drawing's is
// refused; a hole in a grid stays in its place; a large grid is a grid; the
// data box holds data of any size; a formula with nothing to draw says so;
// and the table reader's smaller faults (a typo in the first line, old Mac
// line ends, a column past the last field, decimal commas, a logarithmic
// axis under a formula).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e.h"

namespace {

const std::string fail_reads = FAIL_READS;

using undirected = std::multiset<std::tuple<long, long, long, long>>;

// A picture's segments, each from its lower end (without the dots a
// polyline starts with).
undirected segments_of(const std::vector<segment>& segments) {
    undirected out;
    for (segment s : segments) {
        if (s.x0 == s.x1 && s.y0 == s.y1) continue;
        if (std::tie(s.x1, s.y1) < std::tie(s.x0, s.y0)) std::swap(s.x0, s.x1), std::swap(s.y0, s.y1);
        out.insert({s.x0, s.y0, s.x1, s.y1});
    }
    return out;
}

undirected minus(const undirected& a, const undirected& b) {
    undirected out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

class Reading : public ::testing::Test {
protected:
    run_result run(const std::string& program, const std::vector<std::string>& args) {
        return run_program(path_of(program), args, "", clean_env(), dir.path());
    }
    // The program run with its reads failing at `offset` (or "stdin").
    run_result run_failing(const std::string& at, const std::string& program, std::vector<std::string> args,
                           const std::string& input = "") {
        args.insert(args.begin(), {at, path_of(program)});
        return run_program(fail_reads, args, input, clean_env(), dir.path());
    }
    run_result shell(const std::string& line) {
        return run_program("/bin/sh", {"-c", line}, "", clean_env(), dir.path());
    }
    std::string read(const std::string& name) { return read_file(dir.path() + "/" + name); }
    void write(const std::string& name, const std::string& text) { write_file(dir.path() + "/" + name, text); }
    bool exists(const std::string& name) { return file_exists(dir.path() + "/" + name); }
    undirected picture(const std::string& ps) { return segments_of(parse_ps(read(ps)).segments); }
    scratch_dir dir;
};

// Lines of x y z making a curve, about 25 bytes each.
std::string curve(int points) {
    std::string s;
    for (int i = 0; i < points; i++) {
        char line[80];
        snprintf(line, sizeof line, "%d %.6f %.6f\n", i, std::sin(i / 100.0), std::cos(i / 100.0));
        s += line;
    }
    return s;
}

// A grid of rows scans of cols points (x, y, a smooth z), each line
// followed by `pad` (a comment, say), a blank line after each scan.
std::string grid(int rows, int cols, const std::string& pad = "") {
    std::string s;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            char line[120];
            snprintf(line, sizeof line, "%.17g %.17g %.17g", r * 0.1, c * 0.1, std::sin(r / 4.0) * std::cos(c / 5.0));
            s += line + pad + "\n";
        }
        s += "\n";
    }
    return s;
}

// ---- read errors ------------------------------------------------------------------

// A disk that fails in the middle of a file: the kernel answers EIO (the
// test's seccomp filter); the run says so, with the file and the reason,
// and ends with status 1 and no plot.  Before, the error was taken for the
// end of the file and what had been read was plotted, status 0.
TEST_F(Reading, AReadErrorIsNoEndOfFile) {
    write("big.dat", curve(100000));  // 2.4 MB
    write("small.dat", curve(100));
    write("huge.csv", grid(60, 70, " # " + std::string(2000, '-')));  // over 8 MB: read in halves
    ASSERT_GT(read("huge.csv").size(), size_t(8) << 20);
    ASSERT_LT(read("huge.csv").size(), size_t(10) << 20);
    const struct {
        const char* what;
        std::string at;  // where reads fail: an offset, or "stdin"
        std::string program;
        std::vector<std::string> args;
        std::string name;  // as said
    } cases[] = {
        {"a table", "1000000", "zelksvg", {"--table", "--output", "p.svg", "big.dat"}, "big.dat"},
        {"a table's first half", "2000000", "zelkps", {"--output", "p.ps", "huge.csv"}, "huge.csv"},
        {"a table's second half", "6000000", "zelkps", {"--output", "p.ps", "huge.csv"}, "huge.csv"},
        {"a table on a pipe", "stdin", "zelksvg", {"--table", "--output", "p.svg"}, "standard input"},
        {"a table on standard input from a file", "40000", "zelkpdf", {"--table", "--output", "p.pdf"},
         "standard input"},
        {"the classic reader", "40000", "zelkps", {"--output", "p.ps", "big.dat"}, "big.dat"},
        {"the classic reader on a pipe", "stdin", "zelkhp", {"--output", "p.hpgl"}, "standard input"},
        {"the classic reader on standard input from a file", "40000", "zelkli", {"--output", "p.lips"},
         "standard input"},
        {"a formula beside a file", "40000", "zelksvg", {"--function", "x*y", "--output", "p.svg", "big.dat"},
         "big.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (path_of(c.program).empty()) continue;  // (not built here)
        std::string line = "'" + fail_reads + "' " + c.at + " '" + path_of(c.program) + "' --batch";
        for (const std::string& a : c.args) line += " '" + a + "'";
        if (c.name == "standard input") line = c.at == "stdin" ? "cat small.dat | " + line : line + " < big.dat";
        const run_result r = shell(line);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.program + ": " + c.name + ": read error after line "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": Input/output error; nothing was plotted\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("output written"), std::string::npos) << r.out;
        for (const char* plot : {"p.svg", "p.ps", "p.hpgl", "p.pdf", "p.lips"}) EXPECT_FALSE(exists(plot)) << plot;
    }
    // The filter fails nothing before its offset: the same runs plot.
    const run_result whole = run_failing("100000000", "zelkps", {"--batch", "--quiet", "--output", "p.ps", "huge.csv"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_TRUE(exists("p.ps"));
}

// ---- a file changed between its readings ----------------------------------------------

// A hard copy holds a table's points from its first reading (for the
// ranges) to the drawing while they fit its budget: a file changed
// meanwhile is drawn as it was read.  A table it does not hold (one with
// labels, here; or one past the budget) is read twice, through the
// descriptor it opened: a file moved away meanwhile is drawn as it was
// read, whole, and so is one whose name another file took; a file changed
// meanwhile (appended to, or rewritten in place) is refused, status 1, no
// plot.  Before, the drawing opened the name again: a moved file was left
// out of the lines while the box and the key counted it.
TEST_F(Reading, AFileChangedBetweenItsReadingsIsRefused) {
    std::string csv;
    for (char c : curve(60)) csv += c == ' ' ? ',' : c;
    const struct {
        const char* what;
        void (*meanwhile)(const std::string& dir);
        int status;
    } cases[] = {
        {"moved away", [](const std::string& d) { ASSERT_EQ(rename((d + "/d.csv").c_str(), (d + "/e.csv").c_str()), 0); }, 0},
        {"replaced by another file",
         [](const std::string& d) {
             write_file(d + "/new.csv", "0,0,0\n1,1,1\n");
             ASSERT_EQ(rename((d + "/new.csv").c_str(), (d + "/d.csv").c_str()), 0);
         },
         0},
        {"appended to",
         [](const std::string& d) {
             FILE* f = fopen((d + "/d.csv").c_str(), "a");
             fputs("9,9,9\n", f);
             fclose(f);
         },
         1},
        {"rewritten in place, its size the same",
         [](const std::string& d) {
             const std::string name = d + "/d.csv";
             std::string text = read_file(name);
             text[0] = text[0] == '0' ? '5' : '0';
             // (The modification time moves on at least by its clock's tick.)
             struct stat before, after;
             stat(name.c_str(), &before);
             do {
                 write_file(name, text);
                 stat(name.c_str(), &after);
             } while (after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec);
         },
         1},
    };
    // A label on the first line: the points are not held.
    const std::string labelled = csv.substr(0, csv.find('\n')) + ",a" + csv.substr(csv.find('\n'));
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "points held" : "read twice");
        const std::string& text = held ? csv : labelled;
        // The picture the file makes when nothing happens to it.
        write("d.csv", text);
        ASSERT_EQ(run("zelkps", {"--batch", "--quiet", "--output", "plain.ps", "d.csv"}).status, 0);
        const undirected plain = picture("plain.ps");
        ASSERT_GT(plain.size(), 50u);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            write("d.csv", text);
            remove((dir.path() + "/d.ps").c_str());
            // The questions come after the first reading: the file is changed
            // while the program waits for the first answer.
            live_program p(path_of("zelkps"), {"d.csv"}, clean_env(), dir.path());
            ASSERT_TRUE(p.wait_for_input()) << "no question asked";
            c.meanwhile(dir.path());
            p.send(default_answers);
            const run_result r = p.finish();
            const int status = held ? 0 : c.status;
            EXPECT_EQ(r.status, status) << r.out << r.err;
            if (status == 0) {
                EXPECT_EQ(r.err, "");
                EXPECT_TRUE(picture("d.ps") == plain) << "the file was not drawn whole, as it was read";
            } else {
                EXPECT_NE(r.err.find("zelkps: d.csv changed (or was replaced) after it was first read"), std::string::npos)
                    << r.err;
                EXPECT_NE(r.err.find("nothing was plotted"), std::string::npos) << r.err;
                EXPECT_FALSE(exists("d.ps"));
            }
            remove((dir.path() + "/e.csv").c_str());
        }
    }
}

// Tables read twice (labelled), more files than the run keeps open (here
// with a low limit of open files): the later ones are opened again by
// name, and must be the same files, unchanged; one moved away meanwhile is
// refused.
TEST_F(Reading, FilesOpenedAgainByNameMustBeTheSame) {
    std::string names;
    for (int k = 0; k < 24; k++) {
        const std::string name = "f" + std::to_string(k) + ".csv";
        write(name, std::to_string(k) + ",0,0,a\n" + std::to_string(k) + ",1,1\n");
        names += " " + name;
    }
    const std::string zelkps = "'" + path_of("zelkps") + "'";
    const run_result all = shell("ulimit -n 24 && " + zelkps + " --batch --quiet --output all.ps" + names);
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(picture("all.ps").size(), 24u + 3 + 15) << "a line a file, the axes and the box";
    live_program p("/bin/sh", {"-c", "ulimit -n 24 && exec " + zelkps + names}, clean_env(), dir.path());
    ASSERT_TRUE(p.wait_for_input());
    ASSERT_EQ(rename((dir.path() + "/f23.csv").c_str(), (dir.path() + "/moved.csv").c_str()), 0);
    p.send(default_answers);
    const run_result r = p.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("f23.csv changed (or was replaced)"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("f0.ps"));
}

// ---- grids ---------------------------------------------------------------------------

// A grid with holes (NaN, an empty field, a field that is not a number)
// stays a grid of its rows and columns: the mesh is the whole grid's less
// the edges at each hole, nothing across.  Before, a hole split its scan,
// and 10 scans of 11 points were drawn as 20 scans of 5 in zig-zag strips.
TEST_F(Reading, AHoleInAGridStaysInItsPlace) {
    auto grid_csv = [](const std::string& hole_value) {
        std::string s;
        for (int r = 0; r < 10; r++) {
            for (int c = 0; c < 11; c++) {
                char line[80];
                snprintf(line, sizeof line, "%d,%d,%.6f", r, c, std::sin(r / 3.0) * std::cos(c / 4.0));
                s += r == 4 && c == 5 ? std::to_string(r) + "," + std::to_string(c) + "," + hole_value : line;
                s += "\n";
            }
            s += "\n";
        }
        return s;
    };
    write("whole.csv", grid_csv("0.2"));
    ASSERT_EQ(run("zelkps", {"--batch", "--quiet", "--output", "whole.ps", "whole.csv"}).status, 0);
    const undirected whole = picture("whole.ps");
    ASSERT_EQ(whole.size(), 10u * 10 + 11 * 9 + 3 + 15) << "the grid's rows and columns, the axes and the box";
    for (const std::string hole : {"NaN", "", "0.2.1", "nan", "inf"}) {
        SCOPED_TRACE("the hole: \"" + hole + "\"");
        write("holed.csv", grid_csv(hole));
        const run_result r = run("zelkps", {"--batch", "--quiet", "--output", "holed.ps", "holed.csv"});
        ASSERT_EQ(r.status, 0) << r.err;
        const undirected holed = picture("holed.ps");
        EXPECT_EQ(minus(holed, whole).size(), 0u) << "lines that are not the grid's";
        EXPECT_EQ(minus(whole, holed).size(), 4u) << "not just the hole's four edges are gone";
        // Hidden lines need the grid, and find it.
        EXPECT_EQ(run("zelkps", {"--batch", "--quiet", "--hidden", "--output", "hidden.ps", "holed.csv"}).status, 0);
    }
}

// A grid file of 8 MB or more (read in two halves at once) is drawn with
// its lines across the scans, as the same grid in a small file is.
TEST_F(Reading, ALargeGridIsAGrid) {
    write("small.dat", grid(60, 70));
    write("large.dat", grid(60, 70, " # " + std::string(2000, '-')));
    ASSERT_GT(read("large.dat").size(), size_t(8) << 20);
    ASSERT_EQ(run("zelkps", {"--table", "--batch", "--quiet", "--output", "small.ps", "small.dat"}).status, 0);
    ASSERT_EQ(run("zelkps", {"--table", "--batch", "--quiet", "--output", "large.ps", "large.dat"}).status, 0);
    const undirected small = picture("small.ps"), large = picture("large.ps");
    EXPECT_EQ(small.size(), 60u * 69 + 70 * 59 + 3 + 15);
    EXPECT_TRUE(large == small) << large.size() << " segments against " << small.size();
}

// ---- sizes ---------------------------------------------------------------------------

// Data beyond 1e100 have their own data box: the picture of a curve scaled
// by 1e150 (or -1e150) is the picture of the curve.  Before, the ranges
// started at 1e100, which such data never passed.
TEST_F(Reading, DataOfAnySizeFillTheirBox) {
    std::string unit, huge, negative;
    for (int i = 0; i < 50; i++) {
        const double p[3] = {1 + i / 10.0, 2 + std::sin(i / 5.0), 3 + std::cos(i / 7.0)};
        char line[160];
        snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
        unit += line;
        snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p[0] * 1e150, p[1] * 1e150, p[2] * 1e150);
        huge += line;
        snprintf(line, sizeof line, "%.17g %.17g %.17g\n", -p[0] * 1e150, -p[1] * 1e150, -p[2] * 1e150);
        negative += line;
    }
    write("unit.dat", unit);
    write("huge.dat", huge);
    write("negative.dat", negative);
    for (const char* name : {"unit", "huge", "negative"}) {
        const run_result r = run("zelkps", {"--table", "--batch", "--quiet", "--output", std::string(name) + ".ps",
                                            std::string(name) + ".dat"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    }
    const std::vector<segment> a = parse_ps(read("unit.ps")).segments, b = parse_ps(read("huge.ps")).segments;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_LE(std::abs(a[i].x0 - b[i].x0) + std::abs(a[i].y0 - b[i].y0) + std::abs(a[i].x1 - b[i].x1) +
                      std::abs(a[i].y1 - b[i].y1),
                  2)
            << "segment " << i;
    }
    // The negated data make their own (turned) picture, as large as the
    // curve's, not a speck against a box reaching to -1e100.
    const std::vector<segment> c = parse_ps(read("negative.ps")).segments;
    auto extent = [](const std::vector<segment>& s) {
        long lo = 1L << 40, hi = -(1L << 40);
        for (const segment& g : s) lo = std::min({lo, g.x0, g.x1}), hi = std::max({hi, g.x0, g.x1});
        return hi - lo;
    };
    EXPECT_GT(extent(c), extent(a) / 2);
}

// --max-points takes a count past what 32 bits hold.
TEST_F(Reading, MaxPointsPast32Bits) {
    write("d.dat", curve(10));
    const run_result r = run("zelksvg", {"--batch", "--quiet", "--max-points", "5000000000", "--table", "d.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// ---- formulas --------------------------------------------------------------------------

// A formula with no finite value anywhere has nothing to draw: said, with
// its ranges, status 1, no file.  Before, an empty box with status 0.
TEST_F(Reading, AFormulaWithNoValueIsRefused) {
    for (const std::vector<std::string>& formula :
         {std::vector<std::string>{"--function", "sqrt(-1-x*x)"}, {"--function", "1/0"}, {"--parametric", "log(-1),u,v"}}) {
        SCOPED_TRACE(formula[1]);
        std::vector<std::string> args = {"--batch", "--output", "f.svg"};
        args.insert(args.end(), formula.begin(), formula.end());
        const run_result r = run("zelksvg", args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("zelksvg: " + formula[0] + ": the formula has no finite value for "), std::string::npos)
            << r.err;
        EXPECT_FALSE(exists("f.svg"));
    }
}

// Values at or below 0 on a logarithmic axis are said under a formula as in
// a table: where the first was and how many.
TEST_F(Reading, AFormulasValuesOffALogarithmicAxisAreSaid) {
    const run_result r =
        run("zelksvg", {"--batch", "--quiet", "--output", "f.svg", "--function", "x", "--log", "z", "--samples", "5,5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "zelksvg: --function, at x=-10 y=-10: z=-10 is not above 0, on a logarithmic axis; its point was left out "
              "(15 points left out in all)\n");
    // A table says the same of its own.
    write("t.dat", "1 1 -1\n2 2 1\n3 3 2\n");
    const run_result t = run("zelksvg", {"--batch", "--quiet", "--table", "--log", "z", "t.dat"});
    EXPECT_EQ(t.err,
              "zelksvg: t.dat, line 1: -1 is not above 0, on a logarithmic axis; its point was left out (1 point left out "
              "in all)\n");
}

// ---- the table reader's smaller faults --------------------------------------------------

// A first line is a header only when none of its coordinates is a number:
// a first data line with a typo is data, its typo said, not a header made
// of numbers in silence.
TEST_F(Reading, ATypoInTheFirstLineIsNoHeader) {
    const struct {
        const char* what;
        std::string csv;
        std::string err;  // "": nothing said
        std::set<std::string> texts;  // the axes' names
        size_t segments;
    } cases[] = {
        {"a header", "x,y,depth\n1,2,3\n4,5,6\n7,8,9\n", "", {"x", "y", "depth"}, 2 + 3 + 15},
        {"a typo in the first data line", "1,2,3o\n4,5,6\n7,8,9\n",
         "zelkps: t.csv, line 1, column 3: \"3o\" is not a number; its point was left out (1 point left out in all)\n",
         {"x", "y", "z"}, 1 + 3 + 15},
        {"a header of a numbered column", "time,2019,level\n1,2,3\n4,5,6\n", "", {"time", "2019", "level"}, 1 + 3 + 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("t.csv", c.csv);
        const run_result r = run("zelkps", {"--batch", "--quiet", "--output", "t.ps", "t.csv"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        const ps_drawing d = parse_ps(read("t.ps"));
        EXPECT_EQ(std::set<std::string>(d.texts.begin(), d.texts.end()), c.texts);
        EXPECT_EQ(segments_of(d.segments).size(), c.segments);
    }
}

// Line ends of every kind: \n, \r\n and the old Mac \r alone draw the same.
TEST_F(Reading, EveryKindOfLineEnd) {
    const std::string lines[] = {"x,y,z", "1,2,3", "4,5,6.5", "", "7,8,9", "10,11,12", "13,14,12"};
    auto joined = [&](const std::string& end) {
        std::string s;
        for (const std::string& l : lines) s += l + end;
        return s;
    };
    write("lf.csv", joined("\n"));
    ASSERT_EQ(run("zelkps", {"--batch", "--quiet", "--output", "lf.ps", "lf.csv"}).status, 0);
    const undirected want = picture("lf.ps");
    ASSERT_EQ(want.size(), 3u + 3 + 15) << "two lines (a blank line between), the axes, the box";
    for (const std::string end : {"\r\n", "\r"}) {
        SCOPED_TRACE(end == "\r" ? "CR" : "CRLF");
        write("other.csv", joined(end));
        const run_result r = run("zelkps", {"--batch", "--quiet", "--output", "other.ps", "other.csv"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(picture("other.ps") == want);
        const ps_drawing d = parse_ps(read("other.ps"));
        EXPECT_EQ(std::set<std::string>(d.texts.begin(), d.texts.end()), (std::set<std::string>{"x", "y", "z"}));
    }
    // A large file of \r line ends, read in halves, draws what the same
    // file of \n line ends draws.
    std::string mac, unix_lines;
    const std::string remark(220, '-');
    for (int i = 0; i < 1000; i++) {
        const std::string point = std::to_string(i % 37) + "," + std::to_string(i / 37) + ",1.25";
        mac += point + "\r", unix_lines += point + "\n";
        for (int k = 0; k < 40; k++) mac += "# " + remark + "\r", unix_lines += "# " + remark + "\n";
    }
    write("mac.csv", mac);
    write("unix.csv", unix_lines);
    ASSERT_GT(mac.size(), size_t(8) << 20);
    for (const char* name : {"mac", "unix"}) {
        const run_result r =
            run("zelkps", {"--batch", "--quiet", "--output", std::string(name) + ".ps", std::string(name) + ".csv"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_GE(picture("mac.ps").size(), 999u) << "the points as one line";
    EXPECT_TRUE(picture("mac.ps") == picture("unix.ps"));
}

// A --columns past the last field of every line names the column; before,
// "no data points found".
TEST_F(Reading, AColumnPastTheLastFieldIsNamed) {
    write("t.csv", "1,2,3\n4,5,6\n7,8,9\n");
    const run_result r = run("zelkps", {"--batch", "--quiet", "--columns", "1,2,5", "t.csv"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.err,
              "zelkps: --columns: \"5\": column 5 is past the last field of every data line (3 fields) in t.csv\n");
    EXPECT_EQ(r.out.find("no data points found"), std::string::npos);
    // A column that some lines have is no error: the others are holes.
    write("short.csv", "1,2,3,4\n4,5,6\n7,8,9,10\n");
    EXPECT_EQ(run("zelkps", {"--batch", "--quiet", "--columns", "1,2,4", "short.csv"}).status, 0);
}

// European spreadsheets: semicolons (or tabs) between fields, decimal
// commas in the numbers.  1,5 is one and a half.
TEST_F(Reading, DecimalCommas) {
    write("point.csv", "x;y;z\n1.5;2.25;3\n4.5;-5.75;6e1\n7;8;9\n");
    write("comma.csv", "x;y;z\n1,5;2,25;3\n4,5;-5,75;6e1\n7;8;9\n");
    write("comma.tsv", "x\ty\tz\n1,5\t2,25\t3\n4,5\t-5,75\t6e1\n7\t8\t9\n");
    ASSERT_EQ(run("zelkps", {"--batch", "--quiet", "--output", "point.ps", "point.csv"}).status, 0);
    const undirected want = picture("point.ps");
    for (const char* name : {"comma.csv", "comma.tsv"}) {
        SCOPED_TRACE(name);
        const run_result r = run("zelkps", {"--batch", "--quiet", "--output", "comma.ps", name});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(picture("comma.ps") == want);
    }
    // With commas between the fields a comma is no decimal point.
    write("plain.csv", "1,5,2\n2,6,3\n");
    const run_result r = run("zelkps", {"--batch", "--quiet", "--output", "plain.ps", "plain.csv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(picture("plain.ps").size(), 1u + 3 + 15);
}

}  // namespace

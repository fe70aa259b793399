// Real data files through the programs: gnuplot's example files, a CSV
// export with a header and a quoted text column, epoch seconds, and what
// the reader says about lines it cannot use.
#include <cmath>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e.h"

namespace {

class Tables : public ::testing::Test {
protected:
    run_result run(const std::string& program, const std::vector<std::string>& args) {
        return run_program(path_of(program), args, "", clean_env(), dir.path());
    }
    std::string read(const std::string& name) { return read_file(dir.path() + "/" + name); }
    void write(const std::string& name, const std::string& text) { write_file(dir.path() + "/" + name, text); }
    scratch_dir dir;
};

using undirected = std::multiset<std::tuple<long, long, long, long>>;

// (Without the dots a polyline starts with: a grid's mesh has none.)
undirected segments_of(const ps_drawing& d) {
    undirected out;
    for (segment s : d.segments) {
        if (s.x0 == s.x1 && s.y0 == s.y1) continue;
        if (std::tie(s.x1, s.y1) < std::tie(s.x0, s.y0)) std::swap(s.x0, s.x1), std::swap(s.y0, s.y1);
        out.insert({s.x0, s.y0, s.x1, s.y1});
    }
    return out;
}

// gnuplot's examples as they are: each scan (a run of lines between blank
// lines) drawn on its own, as a file of its own would be, and no labels but
// the axes' names, whatever the comments say.
TEST_F(Tables, GnuplotsExampleFilesDrawTheirScansApart) {
    const std::string examples_dir = "/usr/share/doc/gnuplot/examples/";
    int tried = 0;
    for (const char* name : {"whale.dat", "klein.dat", "hemisphr.dat"}) {
        const std::string whole = read_file(examples_dir + name);
        if (whole.empty()) continue;
        SCOPED_TRACE(name);
        tried++;
        write(name, whole);
        // The scans, each in a file of its own (comment lines dropped).
        std::vector<std::string> scans(1);
        std::istringstream in(whole);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '#') continue;
            if (line.find_first_not_of(" \t\r") == std::string::npos) {
                if (!scans.back().empty()) scans.emplace_back();
                continue;
            }
            scans.back() += line + "\n";
        }
        if (scans.back().empty()) scans.pop_back();
        std::vector<std::string> args = {"--table", "--batch", "--quiet", "--output", "parts.ps"};
        for (size_t i = 0; i < scans.size(); i++) {
            write("scan" + std::to_string(i) + ".dat", scans[i]);
            args.push_back("scan" + std::to_string(i) + ".dat");
        }
        run_result r = run("zelkps", args);
        ASSERT_EQ(r.status, 0) << r.err;
        // (klein.dat is a grid: its scans alone, as its rows.)
        r = run("zelkps", {"--table", "--mesh", "rows", "--batch", "--quiet", "--output", "whole.ps", name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "the file read with complaints";
        const ps_drawing whole_ps = parse_ps(read("whole.ps")), parts_ps = parse_ps(read("parts.ps"));
        EXPECT_GT(whole_ps.segments.size(), 100u);
        EXPECT_TRUE(segments_of(whole_ps) == segments_of(parts_ps))
            << whole_ps.segments.size() << " segments against " << parts_ps.segments.size() << " drawn apart";
        EXPECT_EQ(std::set<std::string>(whole_ps.texts.begin(), whole_ps.texts.end()),
                  (std::set<std::string>{"x", "y", "z"}));
        if (std::string(name) != "hemisphr.dat") {
            EXPECT_GT(scans.size(), 10u);
        }
    }
    if (!tried) GTEST_SKIP() << "*** gnuplot-doc's example files are not installed: this test was SKIPPED ***";
}

// A spreadsheet's export: a header, quoted fields with commas and quotes in
// them; a .csv is a table without --table.
TEST_F(Tables, CsvWithAHeaderAndAQuotedTextColumn) {
    write("stations.csv",
          "time,\"station name\",lat,depth\r\n"
          "0,\"North, 1\",1.5,10\r\n"
          "1,\"South \"\"B\"\"\",1.75,12\r\n"
          "2,,2,14\r\n");
    const run_result r =
        run("zelksvg", {"--batch", "--no-ticks", "--columns", "time,lat,depth,station name", "stations.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::multiset<std::string> texts;
    const std::string svg = read("stations.svg");
    const std::regex text("<text[^>]*>([^<]*)</text>");
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), text); m != std::sregex_iterator(); ++m) {
        std::string t = (*m)[1];
        for (const auto& [entity, c] : {std::pair{"&quot;", "\""}, {"&amp;", "&"}})
            for (size_t at; (at = t.find(entity)) != std::string::npos;) t.replace(at, strlen(entity), c);
        texts.insert(t);
    }
    EXPECT_EQ(texts, (std::multiset<std::string>{"time", "lat", "depth", "North, 1", "South \"B\""}));
    // By number the same columns draw the same picture, the names the same.
    ASSERT_EQ(run("zelksvg", {"--batch", "--no-ticks", "--columns", "1,3,4,2", "--output", "by_number.svg",
                              "stations.csv"})
                  .status,
              0);
    EXPECT_TRUE(read("by_number.svg") == svg);
}

// Epoch seconds an hour long, a second apart: in double precision the
// curve is drawn point by point; in single precision (the classic reader)
// it falls into steps of 128 seconds.
TEST_F(Tables, EpochSecondsDrawSmooth) {
    std::string data;
    for (int i = 0; i < 2400; i++) {
        char line[96];
        snprintf(line, sizeof line, "%d %.6f %.6f\n", 1700000000 + i, std::sin(i / 300.0), std::cos(i / 300.0));
        data += line;
    }
    write("log.dat", data);
    auto distinct_x = [&](const std::vector<std::string>& args) {
        EXPECT_EQ(run("zelkps", args).status, 0);
        std::set<long> xs;
        for (const segment& s : parse_ps(read("log.ps")).segments) xs.insert(s.x0), xs.insert(s.x1);
        return xs.size();
    };
    const size_t smooth = distinct_x({"--table", "--batch", "--quiet", "log.dat"});
    const size_t stepped = distinct_x({"--batch", "--quiet", "log.dat"});
    EXPECT_GT(smooth, 1000u);
    EXPECT_LT(stepped, 100u) << "the classic reader no longer shows the steps this test tells apart";
}

// What cannot be used is said, with file, line and column, and the plot is
// made of the rest; a wrong --columns is a usage error.
TEST_F(Tables, WarningsAndErrors) {
    write("t.dat", "1 2 3\n4 five 6\n7 8 9\nx y nope\n10 11 12\n");
    run_result r = run("zelkps", {"--table", "--batch", "--quiet", "t.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zelkps: t.dat, line 2, column 2: \"five\" is not a number; its point was left out (2 points left out in all)\n");
    r = run("zelkps", {"--table", "--batch", "--quiet", "--max-points", "2", "t.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("t.dat, line 5: more than 2 points (--max-points); this point and all later ones were left out"),
              std::string::npos)
        << r.err;
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--columns", "1,2"}, {"--columns", "1,2,nosuch"},
                                                {"--columns", "0,1,2"}, {"--max-points", "many"}}) {
        std::vector<std::string> args = {"--table", "--batch", "--quiet"};
        args.insert(args.end(), bad.begin(), bad.end());
        args.push_back("t.dat");
        r = run("zelkps", args);
        EXPECT_EQ(r.status, 2) << bad[1] << ": " << r.err;
        EXPECT_NE(r.err.find(bad[1] == "many" ? "--max-points" : "--columns"), std::string::npos) << r.err;
    }
    // Nothing to draw: said, and a failure.
    write("empty.csv", "a,b,c\n# nothing\n");
    r = run("zelkps", {"--batch", "--quiet", "empty.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no data points found"), std::string::npos) << r.out << r.err;
}

}  // namespace

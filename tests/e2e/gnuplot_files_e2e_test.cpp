// gnuplot's own example data files, as its users have them, read by
// today's programs with no option at all: every one is read as a table
// (the same plot, messages and status as with --table: the points, the
// breaks and data sets of its blank lines, the grids of its scans), and
// no word of a comment line becomes a label of the plot.
#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

const std::string examples_dir = "/usr/share/doc/gnuplot/examples";

std::vector<std::string> example_files() {
    std::vector<std::string> names;
    if (DIR* d = opendir(examples_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".dat") == 0) names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The words of the comment lines that hold a letter (a comment's numbers
// could be a tick's).
std::set<std::string> comment_words(const std::string& text) {
    std::set<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] != '#') continue;
        std::string word;
        for (char c : line.substr(first + 1) + " ") {
            if (c == ' ' || c == '\t' || c == '\r') {
                if (word.size() > 1 && std::any_of(word.begin(), word.end(), ::isalpha)) words.insert(word);
                word.clear();
            } else {
                word += c;
            }
        }
    }
    return words;
}

// The texts an SVG shows (the data's labels alone: those in black, the
// data's pen, where the axes' names and numbers have colours of their own).
std::vector<std::string> svg_texts(const std::string& svg, bool labels_only = false) {
    std::vector<std::string> texts;
    for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        if (labels_only && svg.compare(svg.find("fill=", at), 16, "fill=\"#000000\"") != 0) continue;
        const size_t open = svg.find('>', at), close = svg.find("</text>", at);
        if (open != std::string::npos && close != std::string::npos && open < close)
            texts.push_back(svg.substr(open + 1, close - open - 1));
    }
    return texts;
}

TEST(GnuplotFiles, EachIsReadAsATableWithNoOption) {
    const std::vector<std::string> files = example_files();
    if (files.empty())
        GTEST_SKIP() << "*** gnuplot-doc is not installed: this test was SKIPPED; run `make test` as root to install it ***";
    scratch_dir dir;
    const struct {
        std::string program, extension;
        std::vector<std::string> extra;
    } programs[] = {
        {"zelksvg", ".svg", {}},
        {"zelkpdf", ".pdf", {}},
        {"zelkpng", ".png", {}},
        {"zelk", ".svg", {}},  // the screen's reading, written as a file
    };
    int plotted = 0;
    for (const std::string& name : files) {
        const std::string path = examples_dir + "/" + name;
        // The table reader's reading, as zelksvg --table does it.
        const run_result table = run_program(path_of("zelksvg"), {path, "--table", "--output", "table.svg"}, "",
                                             clean_env(), dir.path());
        for (const auto& p : programs) {
            SCOPED_TRACE(p.program + " " + name);
            const run_result plain = run_program(path_of(p.program), {path, "--output", "plain" + p.extension}, "",
                                                 clean_env(), dir.path());
            EXPECT_EQ(plain.status, table.status);
            // (The same messages, each program saying them under its name.)
            std::string said = table.err;
            for (size_t at = 0; (at = said.find("zelksvg: ", at)) != std::string::npos; at += p.program.size())
                said.replace(at, 7, p.program);
            EXPECT_EQ(plain.err, said);
            EXPECT_EQ(plain.out.find("Enter"), std::string::npos) << "a question was asked";
            if (plain.status != 0 || p.extension != ".svg") continue;
            EXPECT_EQ(read_file("plain.svg"), read_file("table.svg"));
            plotted++;
            const std::set<std::string> words = comment_words(read_file(path));
            for (const std::string& t : svg_texts(read_file("plain" + p.extension)))
                EXPECT_EQ(words.count(t), 0u) << "the comment's word \"" << t << "\" was drawn";
        }
    }
    EXPECT_GT(plotted, 0);
}

// gnuplot's truncated cube: its comments say what it is, and its faces are
// polylines between blank lines; none of it is a label, and no face is
// joined to the next.
TEST(GnuplotFiles, TheTruncatedCubeHasNoLabelsAndNoDiagonals) {
    const std::string path = examples_dir + "/truncated_cube.dat";
    if (!file_exists(path))
        GTEST_SKIP() << "*** gnuplot-doc is not installed: this test was SKIPPED; run `make test` as root to install it ***";
    scratch_dir dir;
    const run_result r = run_program(path_of("zelksvg"), {path, "--no-ticks", "--output", "cube.svg"}, "", clean_env(),
                                     dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(svg_texts(read_file("cube.svg"), true).empty());
    // Its faces are polylines between blank lines: each face of k points
    // gives k - 1 segments, and nothing joins one face to the next.
    const std::string data = read_file(path);
    int face_segments = 0, run = 0;
    for (size_t at = 0; at < data.size();) {
        size_t end = data.find('\n', at);
        if (end == std::string::npos) end = data.size();
        const std::string line = data.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            if (run > 1) face_segments += run - 1;
            run = 0;
        } else if (line[first] != '#') {
            run++;
        }
    }
    if (run > 1) face_segments += run - 1;
    ASSERT_GT(face_segments, 0);
    // The data's segments are the black ones (the axes and box have colours
    // of their own), a dot where each polyline starts aside.
    const std::string svg = read_file("cube.svg");
    int drawn = 0;
    for (size_t at = svg.find("<path stroke=\"#000000\" d=\""); at != std::string::npos;
         at = svg.find("<path stroke=\"#000000\" d=\"", at + 1)) {
        const size_t from = svg.find("d=\"", at) + 3, to = svg.find('"', from);
        long x = 0, y = 0, px = 0, py = 0;
        const std::string d = svg.substr(from, to - from);
        const char* c = d.c_str();
        bool first_point = true;
        while (*c) {
            if (*c == 'M' || *c == 'L' || *c == ' ') {
                const bool move = *c == 'M';
                c++;
                char* e;
                x = strtol(c, &e, 10);
                y = strtol(e, &e, 10);
                c = e;
                if (!move && !first_point && (x != px || y != py)) drawn++;
                first_point = false;
                px = x, py = y;
            } else {
                c++;
            }
        }
    }
    EXPECT_EQ(drawn, face_segments);
}

}  // namespace

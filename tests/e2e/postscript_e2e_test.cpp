// zelkps end to end: the command line, the data files, the dialogue, the
// finished plot, the end report, and Ghostscript reading every file.
#include <cmath>
#include <cstdio>
#include <string>

#include "e2e.h"

namespace {

// Four points spanning a unit box in x, y and z; the last carries the label "peak", which is why
// the finished drawing's texts end with it.
const char* const small_data = "0 0 0\n1 0 0.5\n1 1 1\n0 1 0.5 peak\n";
// One empty line per prompt, so each of the three set-up questions takes its default.
const std::string default_answers = "\n\n\n";  // orientation, margins, size

class Zelkps : public ::testing::Test {
protected:
    // The data file name goes after the options. The program runs in the scratch directory with
    // the answers on standard input, and names its output after the data, so it writes small.ps.
    run_result plot(std::vector<std::string> args, const std::string& data = small_data,
                    const std::string& answers = default_answers) {
        write_file("small.dat", data);
        args.push_back("small.dat");
        return run_program(zelkps, args, answers, clean_env(), dir.path());
    }
    // Reads whatever small.ps the latest plot call left, so call it only after a run that ended
    // with status 0.
    ps_drawing drawing() { return parse_ps(read_file("small.ps")); }
    // Every file written must be one Ghostscript renders without error.
    void TearDown() override {
        // Tests that expect no output file, or that write port.ps or stdin.ps instead, are skipped
        // here; those two render their own file.
        const std::string gs = find_tool("gs");
        if (gs.empty() || !file_exists("small.ps")) return;
        grey_image image;
        std::string log;
        EXPECT_TRUE(render_ps(dir.path() + "/small.ps", 20, image, log)) << log;
    }
    // run_program gets dir.path() as its working directory, and plot relies on write_file and
    // read_file resolving relative names in that same directory.
    scratch_dir dir;
};

std::string usage(const char* version, const char* name) {
    // The banner line ends with a space before its newline, and only the version and device name
    // differ between programs.
    return std::string("ZELK   version 1.51, interface ") + version + " for " + name + " \n" +
           "display 3D vector graphics\n"
           "sample usage:   zelk  alpha.dat  [options]\n"
           "options are:\n"
           "   -a [step [start]] automatic abscissas \n"
           "   -b     break graph after each label\n"
           "   -f     omit frame around plot \n"
           "   -m  n1 n2 n3...    n positive for line styles: n = WCS, \n"
           "                      where W=width, C=color, S=dash style,\n"
           "                      or n = -CS for markers \n"
           "   -o  ox oy oz       specify initial observer location\n"
           "   -p     use parallel rather than perspective projection\n"
           "   -s     scale data to fill a cube\n"
           "   -s  num            enlarge display by factor num\n"
           "   -t     draw line from each data point to the XY plane\n"
           "   -x  NUM1 NUM2      let x axis extend from NUM1 to NUM2\n"
           "   -y  NUM1 NUM2      let y axis extend from NUM1 to NUM2\n"
           "   -z  NUM1 NUM2      let z axis extend from NUM1 to NUM2\n\n";
}

TEST(Programs, UsageAndBannerOfEachProgram) {
    struct {
        const std::string& program;
        const char *version, *name;
    } programs[] = {{zelkps, "1.46", "PostScript"},
                    {zelkhp, "1.21", "Hewlett Packard 7470A"},
                    {zelkhi, "1.31", "Houstin Instruments DMP-29"},
                    {zelkli, "1.31", "CIE LIPS 10"}};
    // The usage asked for ends with status 0; a command line that cannot
    // plot anything, with 2.
    const struct {
        std::vector<std::string> args;
        int status;
    } asked[] = {{{}, 2}, {{"?"}, 0}, {{""}, 2}, {{"?anything", "data.dat"}, 0}, {{"--help"}, 0},
                 {{"data.dat", "-p", "--help"}, 0}};
    for (const auto& p : programs) {
        for (const auto& a : asked) {
            run_result r = run_program(p.program, a.args, "", clean_env());
            EXPECT_EQ(r.status, a.status);
            // rfind at position 0 tests that the output starts with the usage; more may follow it.
            EXPECT_EQ(r.out.rfind(usage(p.version, p.name), 0), 0u) << r.out;
        }
        for (const char* wrong : {"-xy", "--helpme", "-q"}) {
            run_result r = run_program(p.program, {"data.dat", wrong}, "", clean_env());
            EXPECT_EQ(r.status, 2) << wrong;
            // An unknown option is echoed on its own line, followed by the complaint and then the
            // full usage.
            EXPECT_EQ(r.out.rfind(std::string(wrong) + "\n isn't a legal argument \n\n" + usage(p.version, p.name), 0), 0u)
                << r.out;
        }
    }
    // --version: one line, the program's name and the version.
    for (const auto& d : zelk_devices) {
        run_result r = run_program(d.path, {"--version"}, "", clean_env());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(d.program) + " (ZELK) 1.51\n");
    }
}

TEST_F(Zelkps, DataErrors) {
    // A missing data file is reported on standard output, not standard error, with status 1.
    run_result r = run_program(zelkps, {"nothere.dat"}, "", clean_env(), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "file nothere.dat not found\n");

    // A single point is reported as "no data points found", followed by the usage.
    r = plot({}, "1 2 3\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("no data points found \n\n" + usage("1.46", "PostScript"), 0), 0u);
    EXPECT_FALSE(file_exists("small.ps"));

    // Two identical points give a box with no extent. The run stops before the device is set up,
    // so no file is created.
    r = plot({}, "1 2 3\n1 2 3\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no extent"), std::string::npos) << r.out;
    EXPECT_FALSE(file_exists("small.ps")) << "the device is never initialized";
}

TEST_F(Zelkps, DefaultAnswersConsoleAndReport) {
    run_result r = plot({});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The default observer: s = half the box diagonal / 0.72.
    const double s = std::sqrt(1.0 + 1.0 + 1.0) / 2.0 / 0.72;
    char report[200];
    snprintf(report, sizeof report, "last viewpoint was (%f, %f, %f),\nscale factor %f\n", 2 * s,
             -2 * std::sqrt(3.0) * s, s, 1.0);
    // Each prompt prints its own leading newline in place of the echo of the empty answer. The
    // defaults are 1.5 by 1.125 inch margins and an 8 by 6.25 inch landscape plot area.
    EXPECT_EQ(r.out,
              "\noutput written to small.ps\n"
              "Portrait or landscape orientation? ('p' or 'l', default l): "
              "\nEnter left and top margin in inches \n"
              "                      (default 1.500 and 1.125): "
              "\nEnter width and height of plot area in inches \n"
              "maximum for landscape orientation, 9.250 by 7.025\n"
              "                         (default, 8.000 by 6.250): " +
                  std::string(report));
    EXPECT_EQ(r.err, "");
}

TEST_F(Zelkps, FinishedPlotHasAxesFrameAndData) {
    ASSERT_EQ(plot({}).status, 0);
    ps_drawing d = drawing();
    // Three axes, fifteen frame strokes (the -f test drops exactly these) and four data segments.
    EXPECT_EQ(d.segments.size(), 3u + 15u + 4u);
    EXPECT_EQ(d.texts, (std::vector<std::string>{"x", "y", "z", "peak"}));
    std::string file = read_file("small.ps");
    EXPECT_NE(file.find("font0 sf (x) show \n"), std::string::npos);
    // Every point lies within the plot area, 2399 by 1874 units of 1/300 inch.
    for (const auto& sgm : d.segments)
        for (long v : {sgm.x0, sgm.x1}) EXPECT_TRUE(v >= 0 && v <= 2399 * 10 / 3) << v;
}

TEST_F(Zelkps, StyleOptionsChangeTheDrawing) {
    ASSERT_EQ(plot({"-f"}).status, 0);
    EXPECT_EQ(drawing().segments.size(), 3u + 4u);

    ASSERT_EQ(plot({"-m", "-25"}).status, 0);
    // Markers replace the data segments: with four points and two strokes per cross, that makes
    // eight.
    EXPECT_EQ(drawing().segments.size(), 3u + 15u + 4u * 2u) << "two strokes per diagonal cross";

    ASSERT_EQ(plot({"-m", "213"}).status, 0);
    ps_drawing d = drawing();
    EXPECT_GE(d.dash_commands, 1);
    EXPECT_GE(d.width_commands, 1);
    // The style 213 has width digit 2, and the file shows it as 20 setlinewidth.
    EXPECT_NE(read_file("small.ps").find("20 setlinewidth"), std::string::npos);

    ASSERT_EQ(plot({"-t"}).status, 0);
    // Each point adds a drop line, each point after the first a foot line.
    EXPECT_EQ(drawing().segments.size(), 3u + 15u + 4u + 4u + 3u);
}

TEST_F(Zelkps, LabelBreaksLineAndRangesLeavePointsOut) {
    const char* data = "0 0 0\n1 0 0.5 mid\n1 1 1\n0 1 0.5\n";
    ASSERT_EQ(plot({}, data).status, 0);
    const size_t joined = drawing().segments.size();
    ASSERT_EQ(plot({"-b"}, data).status, 0);
    ps_drawing broken = drawing();
    EXPECT_EQ(broken.segments.size(), joined) << "the same number of device lines";
    // With -b the line after the label starts with a move.
    std::string file = read_file("small.ps");
    size_t label = file.find("(mid) show");
    ASSERT_NE(label, std::string::npos);
    size_t next_l = file.find(" l \n", label);
    size_t next_m = file.find(" m \n", label);
    // Only the order of the next move and the next line-to after the label is checked.
    EXPECT_LT(next_m, next_l);

    ASSERT_EQ(plot({"-x", "0", "0.9"}, data).status, 0);
    // The two points with x = 1 are dropped, leaving two data segments instead of four.
    EXPECT_EQ(drawing().segments.size(), 3u + 15u + 2u) << "x = 1 lies outside -x 0 0.9";
}

TEST_F(Zelkps, ReportedViewDrawsTheSamePicture) {
    ASSERT_EQ(plot({"-m", "12", "-s", "1.7"}).status, 0);
    std::vector<segment> first = drawing().segments;
    // This run repeats the first one identically; only its report is kept, and its picture equals
    // first.
    run_result r = plot({"-m", "12", "-s", "1.7"});
    double ox, oy, oz, s;
    ASSERT_EQ(sscanf(r.out.substr(r.out.find("last viewpoint")).c_str(),
                     "last viewpoint was (%lf, %lf, %lf),\nscale factor %lf", &ox, &oy, &oz, &s),
              4);
    auto text = [](double v) {
        char b[64];
        snprintf(b, sizeof b, "%f", v);
        return std::string(b);
    };
    // The view is passed back with the report's own six decimals, so small rounding differences
    // are expected.
    ASSERT_EQ(plot({"-m", "12", "-o", text(ox), text(oy), text(oz), "-s", text(s)}).status, 0);
    std::vector<segment> again = drawing().segments;
    ASSERT_EQ(again.size(), first.size());
    // Within one device unit (10/3 of the file's units, and one more for
    // the truncation of that product).
    for (size_t i = 0; i < first.size(); i++) {
        // One device unit is 10/3 ≈ 3.33 file units, plus one for truncation, hence 4. Only x0 and
        // y1 of each segment are compared.
        EXPECT_LE(std::labs(first[i].x0 - again[i].x0), 4) << i;
        EXPECT_LE(std::labs(first[i].y1 - again[i].y1), 4) << i;
    }
}

TEST_F(Zelkps, PortraitFromConfigurationAndFileFromPort) {
    // The & prefix names a configuration file. In it, -o gives the margins and -s gives the plot
    // size (6 by 8 inches), and ';' starts a comment.
    write_file("mine.cfg", "-p\n-o 1 1 ; margins\n-s 6 8\n");
    write_file("small.dat", small_data);
    // PLOT_PORT names the output file in place of the one derived from the data.
    run_result r = run_program(zelkps, {"&mine.cfg", "small.dat"}, "",
                               clean_env({{"PLOT_PORT", "port.ps"}}), dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("\noutput written to port.ps\nlast viewpoint", 0), 0u) << r.out;
    std::string file = read_file("port.ps");
    EXPECT_NE(file.find("% portrait orientation"), std::string::npos);
    // A width of 6 inches at 300 units per inch is 1800, shown as 1799, the last unit index, just
    // as 8 inches gives 2399.
    EXPECT_NE(file.find("=  1799 pixels"), std::string::npos);
    grey_image image;
    std::string log;
    if (!find_tool("gs").empty()) {
        EXPECT_TRUE(render_ps(dir.path() + "/port.ps", 20, image, log)) << log;
    }
}

TEST_F(Zelkps, IllegalConfigurationParameter) {
    // VORAMPS.CFG in the working directory is read without being named. A bad parameter ends the
    // run with status 1, the message on standard error, and no file.
    write_file("VORAMPS.CFG", "-o 1 1\n+O 2 2\n");
    run_result r = plot({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "illegal parameter +O in configuration file VORAMPS.CFG\n");
    EXPECT_FALSE(file_exists("small.ps"));

    // -o takes two numbers here, so the third is itself reported as the illegal parameter.
    write_file("VORAMPS.CFG", "-o 1 2 3\n");
    r = plot({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "illegal parameter 3 in configuration file VORAMPS.CFG\n");
}

TEST_F(Zelkps, DataFromStandardInput) {
    // No terminal to reattach: the set-up answers are the defaults.
    run_result r = run_program(zelkps, {"-f"}, small_data, clean_env(), dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("\noutput written to stdin.ps\n", 0), 0u) << r.out;
    EXPECT_EQ(parse_ps(read_file("stdin.ps")).segments.size(), 3u + 4u);
    grey_image image;
    std::string log;
    if (!find_tool("gs").empty()) {
        EXPECT_TRUE(render_ps(dir.path() + "/stdin.ps", 20, image, log)) << log;
    }
}

TEST_F(Zelkps, OutputThatCannotBeCreated) {
    // In a configuration file, -f names the output file, unlike -f on the command line.
    write_file("VORAMPS.CFG", "-f no/such/dir/plot.ps\n");
    run_result r = plot({});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("can't open output file no/such/dir/plot.ps"), std::string::npos);
}

TEST_F(Zelkps, InkLiesInThePlotArea) {
    const std::string gs = find_tool("gs");
    REQUIRE_TOOL(gs, "Ghostscript");
    ASSERT_EQ(plot({}, small_data).status, 0);
    grey_image img;
    std::string log;
    ASSERT_TRUE(render_ps(dir.path() + "/small.ps", 50, img, log)) << log;
    // Letter paper at 50 dots per inch: 8.5 by 11 inches gives 425 by 550 pixels.
    ASSERT_EQ(img.width, 425);
    ASSERT_EQ(img.height, 550);
    EXPECT_GT(img.ink(), 500) << "the plot is not blank";
    // Landscape on a letter page: the plot area runs from 1.5 to 9.5 inches
    // up the page and from 1.125 to 7.375 inches across; labels may reach
    // a quarter of an inch beyond it.
    const double dpi = 50, slack = 0.25 * dpi;
    // Image rows run down the page, so the area 1.5 to 9.5 inches up becomes rows 75 to 475. The
    // columns run from 56.25 to 368.75, each side with 12.5 pixels of slack.
    const double top = (11.0 - 9.5) * dpi, bottom = (11.0 - 1.5) * dpi;
    const double left = 1.125 * dpi, right = 7.375 * dpi;
    int outside = 0;
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++)
            if (img.pixels[size_t(y) * img.width + x] < 128 &&
                (x < left - slack || x > right + slack || y < top - slack || y > bottom + slack))
                outside++;
    EXPECT_EQ(outside, 0);
}

TEST_F(Zelkps, TheFileIsSevenBitWhateverTheLabels) {
    // Every byte a label can hold, control bytes and 0x80-0xFF among them.
    // (Two labels: a data line is read in pieces of 199 characters.)
    std::string low, high;
    for (int c = 1; c < 128; c++)
        if (c != '\n' && c != '"') low += static_cast<char>(c);
    for (int c = 128; c < 256; c++) high += static_cast<char>(c);
    ASSERT_EQ(plot({}, std::string(small_data) + "2 2 2 \"" + low + "\"\n2 1 2 \"" + high + "\"\n")
                  .status,
              0);
    const std::string file = read_file("small.ps");
    // Each byte of the file must be a newline or printable ASCII, whatever bytes the labels held.
    for (unsigned char c : file) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7e)) << int(c);
    // The string keeps every byte, as octal escapes.
    EXPECT_NE(file.find("(\\001\\002\\003\\004"), std::string::npos);
    // The high label's last three bytes close its string just before show.
    EXPECT_NE(file.find("\\375\\376\\377) show"), std::string::npos);
    // TearDown has Ghostscript read it.
}

}  // namespace

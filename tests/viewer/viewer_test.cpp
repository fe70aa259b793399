// The viewer against the recording device: the command line, the data
// reader, the scene and the key commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "arrays.h"
#include "core.h"
#include "core_state.h"
#include "device.h"
#include "error_testing.h"
#include "plot_testing.h"
#include "recording_device.h"
#include "scratch.h"
#include "viewer.h"

namespace {

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        dw.reset();
        p.reset();
        recording_reset();
    }
    void TearDown() override {
        dw.reset();
        p.reset();
        recording_reset();
    }

    args& hold(args a) {
        held.push_back(std::make_unique<args>(std::move(a)));
        return *held.back();
    }
    // The request of a command line, as parsed (not yet checked).
    request parse(args a) {
        args& h = hold(std::move(a));
        return parse_request(h.argc(), h.data(), recording());
    }
    // The plot of a command line: its data read, its scene and first view.
    const plot_data& read(args a) {
        dw.reset();
        p = plot_from(hold(std::move(a)), recording());
        return p->data;
    }
    // A drawing of the plot on the recording device, started.
    drawing& started() {
        dw = std::make_unique<drawing>(*p, recording());
        dw->start();
        return *dw;
    }
    std::vector<std::unique_ptr<args>> held;  // argv strings stay alive (labels, names point into them)
    std::unique_ptr<plot> p;
    std::unique_ptr<drawing> dw;
};

// ---- command line ------------------------------------------------------------

TEST_F(Viewer, NumberAndStyleArguments) {
    struct {
        const char* text;
        bool number, style;
    } cases[] = {
        {"12", true, true},      {"-1.5e+3", true, true}, {"", true, true},
        {"face", false, true},   {"3*12", false, true},   {"-25", true, true},
        {"abc.dat", false, false}, {"*", false, false},   {"**-", false, false},
        {"1x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_number_arg(c.text), c.number) << c.text;
        EXPECT_EQ(is_style_arg(c.text), c.style) << c.text;
    }
}

TEST_F(Viewer, ParseHexIn16Bits) {
    struct {
        const char* text;
        int value;
    } cases[] = {
        {"213", 0x213}, {"-25", -0x25}, {" \t-1f", -31}, {"ffff", -1}, {"10000", 0},
        {"xyz", 0},     {"12g4", 0x12}, {"face", static_cast<int16_t>(0xface)},
        {"-", 0},       {"8000", -32768},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hex(c.text), c.value) << c.text;
}

TEST_F(Viewer, OptionMatchesPrefixes) {
    EXPECT_TRUE(option_matches("-", "-x"));
    EXPECT_TRUE(option_matches("-x", "-x"));
    EXPECT_FALSE(option_matches("-xy", "-x"));
    EXPECT_FALSE(option_matches("-y", "-x"));
}

TEST_F(Viewer, OptionsTakeEffectInOrder) {
    const request r = parse({"-x", "0", "10", "-x", "5", "data.dat", "-o", "1", "-a", "0.5", "-d",
                             "&my.cfg", "-p", "-t", "-f", "more.dat"});
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_STREQ(r.files[0], "data.dat");
    EXPECT_STREQ(r.files[1], "more.dat");
    EXPECT_EQ(r.range_min[0], 5);
    EXPECT_EQ(r.range_given[0], 1);
    EXPECT_EQ(r.observer[0], 1);
    EXPECT_EQ(r.observer_given, 1);
    EXPECT_EQ(r.abscissa_step, 0.5);
    EXPECT_EQ(r.abscissa_start, 0.0);
    EXPECT_EQ(r.abscissa_given, 1);
    EXPECT_TRUE(r.auto_abscissa);
    EXPECT_STREQ(r.config_name, "my.cfg");
    EXPECT_FALSE(r.perspective);
    EXPECT_TRUE(r.drop_lines);
    EXPECT_FALSE(r.draw_frame);
}

TEST_F(Viewer, LoneDashIsX) {
    const request r = parse({"-", "1", "2"});
    EXPECT_EQ(r.range_given[0], 2);
    EXPECT_EQ(r.range_min[0], 1);
    EXPECT_EQ(r.range_max[0], 2);
}

TEST_F(Viewer, ScaleOption) {
    struct {
        std::initializer_list<const char*> argv;
        double scale;
        bool cube;
    } cases[] = {
        {{"-s", "0"}, 0.0, false},       {{"-s", "-2"}, -2.0, false},    {{"-s", "2.5"}, 2.5, false},
        {{"-s", "a.dat"}, 1.0, true},    {{"-s", "3", "-s"}, 3.0, true},
    };
    for (const auto& c : cases) {
        const request r = parse(args(c.argv));
        EXPECT_EQ(r.scale_factor, c.scale);
        EXPECT_EQ(r.fill_cube, c.cube);
    }
    // A scale that is not positive is refused once the command line is read.
    for (const char* bad : {"0", "-2"}) {
        args a{"-s", bad, "a.dat"};
        EXPECT_TRUE(ends_run([&] { checked_request(a, recording()); }, EXIT_USAGE, "the scale must be a positive number"))
            << bad;
    }
}

TEST_F(Viewer, StyleCodes) {
    request r = parse({"-m", "2*13", "22", "face"});
    ASSERT_EQ(r.style_count, 3);
    EXPECT_EQ(r.styles[0].code, 0x13);
    EXPECT_EQ(r.styles[0].repeat, 2);
    EXPECT_EQ(r.styles[1].code, 0x22);
    EXPECT_EQ(r.styles[1].repeat, 1);
    EXPECT_EQ(r.styles[2].code, static_cast<int16_t>(0xface));
    EXPECT_TRUE(r.break_after_label);

    r = parse({"-m", "13"});
    EXPECT_EQ(r.style_count, 1);
    EXPECT_FALSE(r.break_after_label);

    r = parse({"-m", "3*12"});
    EXPECT_TRUE(r.break_after_label);

    r = parse({"-m"});
    EXPECT_EQ(r.style_count, 0);
    EXPECT_TRUE(r.files.empty());
}

TEST_F(Viewer, FiftyFirstStyleCodeIsNotConsumed) {
    std::vector<std::string> words = {"zelk", "-m"};
    for (int i = 0; i < 51; i++) words.push_back("12");
    args a(words);
    const request r = parse_request(a.argc(), a.data(), recording());
    EXPECT_EQ(r.style_count, 50);
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_STREQ(r.files[0], "12");

    words.back() = "-12";
    args b(words);
    zelk_error e(0, "");
    EXPECT_TRUE(ends_run([&] { parse_request(b.argc(), b.data(), recording()); }, EXIT_USAGE, "", &e));
    EXPECT_EQ(e.out.rfind("-12\n isn't a legal argument", 0), 0u) << e.out;
}

// A wrong command line ends with status 2; help and version asked for, 0.
TEST_F(Viewer, IllegalArgumentEndsWithUsage) {
    const struct {
        std::initializer_list<const char*> argv;
        int status;
    } cases[] = {
        {{"-xy"}, 2}, {{"-q"}, 2}, {{"--bogus"}, 2}, {{"--"}, 2}, {{}, 2}, {{""}, 2},
        {{"data", "--help"}, 0}, {{"--version"}, 0}, {{"?"}, 0},
    };
    for (const auto& c : cases) {
        args a(c.argv);
        zelk_error e(-1, "");
        EXPECT_TRUE(ends_run([&] { parse_request(a.argc(), a.data(), recording()); }, c.status, "", &e))
            << a.argc() << " words";
        EXPECT_FALSE(e.out.empty()) << "the usage, the help or the version is said";
    }
}

// ---- data files --------------------------------------------------------------

TEST_F(Viewer, LabelsAndPartialLines) {
    scratch_dir dir;
    write_file("data.dat",
               "1 2 3 apex\n"
               "4 5 6 \"top of cone\" extra\n"
               "7 8\n"
               "; 1 1 1 comment\n"
               "\n"
               "   \t\n"
               " ;1 2 3\n"
               "hello\n"
               "1\t2\t3\tnolabel\n"
               "9 9 9 \"open quote to the end\r\n");
    const plot_data& data = read({"data.dat"});
    ASSERT_EQ(data.n, 7);
    const float expect[7][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 6}, {7, 8, 6},
                                {7, 8, 6}, {1, 2, 3}, {9, 9, 9}};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(data.x[i], expect[i][0]) << i;
        EXPECT_EQ(data.y[i], expect[i][1]) << i;
        EXPECT_EQ(data.z[i], expect[i][2]) << i;
    }
    ASSERT_EQ(data.labels.size(), 3u);
    EXPECT_EQ(data.labels[0].point, 0);
    EXPECT_STREQ(data.labels[0].text, "apex");
    EXPECT_EQ(data.labels[1].point, 1);
    EXPECT_STREQ(data.labels[1].text, "top of cone");
    EXPECT_EQ(data.labels[2].point, 6);
    EXPECT_STREQ(data.labels[2].text, "open quote to the end");
    started();
    EXPECT_STREQ(recording().output_name, "data.f") << "the device learns the output's name from the data";
}

TEST_F(Viewer, AutomaticAbscissas) {
    scratch_dir dir;
    write_file("run1", "4 5\n6 7 lab\n");
    const plot_data& data = read({"-a", "0.5", "10", "run1"});
    ASSERT_EQ(data.n, 2);
    EXPECT_EQ(data.x[0], 10);
    EXPECT_EQ(data.y[0], 4);
    EXPECT_EQ(data.z[0], 5);
    EXPECT_EQ(data.x[1], 10.5);
    EXPECT_EQ(data.z[1], 7);
    ASSERT_EQ(data.labels.size(), 1u);
    EXPECT_STREQ(data.labels[0].text, "lab");
    started();
    EXPECT_STREQ(recording().output_name, "run1.f");
}

TEST_F(Viewer, AbscissasStartAtGivenXMinimum) {
    scratch_dir dir;
    write_file("d", "4 5\n6 7\n");
    const plot_data& data = read({"-a", "-x", "3", "d"});
    EXPECT_EQ(data.x[0], 3);
    EXPECT_EQ(data.x[1], 4);
}

TEST_F(Viewer, FirstLineWithoutCoordinatesTakesZero) {
    scratch_dir dir;
    write_file("d", "5\n1 1 1\n");
    const plot_data& data = read({"d"});
    EXPECT_EQ(data.x[0], 5);
    EXPECT_EQ(data.y[0], 0);
    EXPECT_EQ(data.z[0], 0);
}

TEST_F(Viewer, TwoFilesAreBrokenApart) {
    scratch_dir dir;
    write_file("a.dat", "0 0 0\n1 1 1\n");
    write_file("b.dat", "2 2 2\n3 3 3 end\n");
    const plot_data& data = read({"a.dat", "b.dat"});
    EXPECT_EQ(data.n, 4);
    EXPECT_TRUE(data.break_after_label);
    EXPECT_TRUE(p->sc.break_after_label) << "the scene breaks the lines at every label";
    ASSERT_EQ(data.labels.size(), 2u);
    EXPECT_EQ(data.labels[0].point, 1);
    EXPECT_STREQ(data.labels[0].text, "");
    EXPECT_EQ(data.labels[1].point, 3);
    started();
    EXPECT_STREQ(recording().output_name, "a.f");
}

TEST_F(Viewer, RangesFromDataAndCommandLine) {
    scratch_dir dir;
    write_file("d", "2 -1 4\n5 3 9\n");
    const plot_data& data = read({"-x", "0", "-z", "1", "20", "d"});
    EXPECT_EQ(data.box_min[0], 0);
    EXPECT_EQ(data.box_max[0], 5);
    EXPECT_EQ(data.box_min[1], -1);
    EXPECT_EQ(data.box_max[1], 3);
    EXPECT_EQ(data.box_min[2], 1);
    EXPECT_EQ(data.box_max[2], 20);
}

TEST_F(Viewer, CubeScalingKeepsOrigin) {
    scratch_dir dir;
    write_file("d", "2 0 0\n4 2 8\n");
    const plot_data& data = read({"-s", "d"});
    EXPECT_EQ(data.x[0], 1);
    EXPECT_EQ(data.x[1], 2);
    EXPECT_EQ(data.box_min[0], 1);
    EXPECT_EQ(data.box_max[0], 2);
    EXPECT_EQ(data.z[1], 1);
    // Window from a unit cube: half diagonal sqrt(3)/2 over the NDC height.
    EXPECT_DOUBLE_EQ(p->view.window_base, sqrt(3.0) / 2.0 / 0.72);
}

TEST_F(Viewer, DefaultObserverFromTheDataBox) {
    scratch_dir dir;
    write_file("d", "0 0 0\n3 4 12\n");
    read({"d"});
    const double s = 13.0 / 2.0 / 0.72;
    const view_state& v = p->view;
    EXPECT_DOUBLE_EQ(v.height_step, s);
    EXPECT_DOUBLE_EQ(v.ox, 2.0 * s);
    EXPECT_DOUBLE_EQ(v.oy, sqrt(3.0) * (-2.0) * s);
    EXPECT_DOUBLE_EQ(v.oz, s);
    drawing& d = started();
    d.draw_frame();
    EXPECT_EQ(d.core.view_reference_point.x, 1.5);
    EXPECT_EQ(d.core.view_reference_point.z, 6);
    EXPECT_DOUBLE_EQ(d.core.umax, s);
    EXPECT_DOUBLE_EQ(d.core.vmax, s * 0.72);

    read({"-o", "1", "2", "d"});
    EXPECT_EQ(p->view.ox, 1);
    EXPECT_EQ(p->view.oy, 2);
    EXPECT_DOUBLE_EQ(p->view.oz, s);
}

TEST_F(Viewer, NonFiniteValuesAreStoredButNotRanged) {
    scratch_dir dir;
    write_file("d", "nan 0 0\n1 inf 1\n2 1e308 2\n3 3 -1e308\n0 0 0\n");
    const plot_data& data = read({"d"});
    EXPECT_EQ(data.n, 5);
    EXPECT_TRUE(std::isnan(data.x[0]));
    EXPECT_TRUE(std::isinf(data.y[2]));
    EXPECT_EQ(data.box_min[0], 0);
    EXPECT_EQ(data.box_max[0], 3);
    EXPECT_EQ(data.box_max[1], 3);
    EXPECT_EQ(data.box_min[2], 0);
}

TEST_F(Viewer, PointAndLabelLimits) {
    scratch_dir dir;
    std::string many;
    for (int i = 0; i < 3010; i++) many += std::to_string(i) + " 1 2\n";
    write_file("many", many);
    const plot_data& many_data = read({"many"});
    EXPECT_EQ(many_data.n, MAX_POINTS);
    EXPECT_EQ(many_data.x[2999], 2999);

    std::string labelled;
    for (int i = 0; i < 250; i++) labelled += std::to_string(i) + " 1 2 L" + std::to_string(i) + "\n";
    write_file("labelled", labelled);
    write_file("later", "500 1 2\n600 1 2\n");
    const plot_data& data = read({"labelled", "later"});
    EXPECT_EQ(data.labels.size(), static_cast<size_t>(MAX_LABELS));
    EXPECT_EQ(data.n, 199);  // the line that filled the table is not counted
    EXPECT_EQ(data.box_max[0], 500) << "uncounted lines still enter the ranges";
}

// A hard copy's table found to be a grid is read again and held, for its
// lines across the scans; past the points it may hold, that is said, and
// its scans are drawn as they are.
TEST_F(Viewer, AGridPastWhatMayBeHeldIsSaid) {
    scratch_dir dir;
    std::string grid;
    for (int r = 0; r < 5; r++) {
        for (int c = 0; c < 4; c++) grid += std::to_string(r) + " " + std::to_string(c) + " " + std::to_string(r * c) + "\n";
        grid += "\n";
    }
    write_file("g.dat", grid);
    const plot_data& held_grid = read({"--table", "g.dat"});
    EXPECT_FALSE(held_grid.streamed);
    EXPECT_EQ(held_grid.grid_rows, 5);
    EXPECT_EQ(held_grid.grid_cols, 4);
    request r = checked_request(hold({"--table", "-p", "-s", "0.5", "g.dat"}), recording());  // (parallel, small: every line inside)
    r.hold_budget = 10;
    testing::internal::CaptureStderr();
    p = plot_of(std::move(r), recording());
    const std::string said = testing::internal::GetCapturedStderr();
    const plot_data& data = p->data;
    EXPECT_TRUE(data.streamed);
    EXPECT_EQ(data.grid_rows, 0);
    EXPECT_EQ(data.points, 20);
    EXPECT_NE(said.find("g.dat: a grid of 5 by 4 points, more than 10 to hold: its scans are drawn without the lines "
                        "across them"),
              std::string::npos)
        << said;
    started().draw_frame();
    // The axes, the box, and each scan: a dot and three segments.
    EXPECT_EQ(rec.lines().size(), 3u + 15 + 5 * 4);
}

TEST_F(Viewer, DataErrorsEndTheProgram) {
    scratch_dir dir;
    write_file("one", "1 2 3\n");
    write_file("same", "1 2 3\n1 2 3\n");
    EXPECT_TRUE(ends_run([&] { read({"missing.dat"}); }, 1, "missing.dat"));
    EXPECT_TRUE(ends_run([&] { read({"one"}); }, 1));  // no data points
    EXPECT_TRUE(ends_run([&] { read({"-s", "one"}); }, 1));
    EXPECT_TRUE(ends_run([&] { read({"same"}); }, 1));
    EXPECT_TRUE(ends_run([&] { read({"?"}); }, 0));
}

// ---- scene ---------------------------------------------------------------------

class Scene : public Viewer {
protected:
    // The main sequence up to the drawing, with the recording device.
    // The plot of the command line and data, started on the recording
    // device, and a frame set up for its parts to be drawn one by one.
    void start(args a, const std::string& data) {
        write_file("scene.dat", data);
        a.add("scene.dat");
        read(std::move(a));
        started();
        set_frame_view(*dw);
        f = std::make_unique<frame>(dw->core, dw->dev, *p, dw->view);
        rec.calls.clear();
    }
    void TearDown() override {
        f.reset();
        Viewer::TearDown();
    }
    graphics_core& core() { return dw->core; }
    view_state& view() { return dw->view; }
    std::unique_ptr<frame> f;
    std::vector<device_call> of(const std::string& what) {
        std::vector<device_call> out;
        for (const auto& c : rec.calls)
            if (c.what == what) out.push_back(c);
        return out;
    }
    scratch_dir dir;
};

TEST_F(Scene, AxisOrigin) {
    EXPECT_EQ(axis_origin(-2, 5), 0);
    EXPECT_EQ(axis_origin(3, 8), 3);
    EXPECT_EQ(axis_origin(-8, -3), -8);
    EXPECT_EQ(axis_origin(0, 0), 0);
}

TEST_F(Scene, AxesAndFrame) {
    start({}, "0 0 0\n1 1 1\n");
    draw_axes(*f);
    EXPECT_EQ(rec.count("line"), 3 + 15);
    auto texts = of("text");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "x");
    EXPECT_EQ(texts[1].text, "y");
    EXPECT_EQ(texts[2].text, "z");
    auto colors = of("color");
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0].a, 1);
    EXPECT_EQ(colors[1].a, 5);
}

TEST_F(Scene, NoFrameWithF) {
    start({"-f"}, "0 0 0\n1 1 1\n");
    draw_axes(*f);
    EXPECT_EQ(rec.count("line"), 3);
    EXPECT_EQ(rec.count("text"), 3);
}

TEST_F(Scene, DefaultStyleIsOneThinSolidPolyline) {
    start({}, "0 0 0\n0.5 0.2 0.3\n1 1 1\n0.2 0.9 0.5\n");
    draw_data(*f);
    EXPECT_EQ(rec.count("line"), 4);  // the first point is a zero-length line
    auto l = rec.lines();
    EXPECT_EQ(l[0].a, l[0].c);
    EXPECT_EQ(l[0].b, l[0].d);
    // One path: each line shares an end with the one before (the clipping
    // stage may hand a line on the other way round).
    for (size_t i = 1; i < l.size(); i++) {
        bool shared = (l[i].a == l[i - 1].c && l[i].b == l[i - 1].d) ||
                      (l[i].c == l[i - 1].c && l[i].d == l[i - 1].d) ||
                      (l[i].a == l[i - 1].a && l[i].b == l[i - 1].b) ||
                      (l[i].c == l[i - 1].a && l[i].d == l[i - 1].b);
        EXPECT_TRUE(shared) << i;
    }
    for (const auto& c : of("linestyle")) EXPECT_EQ(c.a, 0);
    EXPECT_EQ(of("color").front().a, 0);
    EXPECT_EQ(of("linewidth").front().a, 1);
}

TEST_F(Scene, StyleCodesSelectStyleColourWidthAndMarker) {
    struct {
        const char* code;
        int style, color, width, marker;  // marker 0: a line style
    } cases[] = {
        {"213", 2, 1, 2, 0}, {"1", 0, 0, 1, 0}, {"-25", -1, 2, -1, 5},
        {"-20", -1, 2, -1, 6}, {"0", -1, 0, -1, 6},
    };
    for (const auto& c : cases) {
        SetUp();
        scratch_dir d;
        start({"-m", c.code}, "0 0 0\n1 1 1\n");
        draw_data(*f);
        SCOPED_TRACE(c.code);
        EXPECT_EQ(of("color").front().a, c.color);
        if (c.marker == 0) {
            // The values in force when the piece's first line is drawn.
            int style = -1, width = -1;
            for (const auto& call : rec.calls) {
                if (call.what == "line") break;
                if (call.what == "linestyle") style = call.a;
                if (call.what == "linewidth") width = call.a;
            }
            EXPECT_EQ(style, c.style);
            EXPECT_EQ(width, c.width);
        } else {
            EXPECT_EQ(core().marker_symbol, c.marker);
        }
    }
}

TEST_F(Scene, RepeatCountsAndTheLastCode) {
    // Labels on points 1, 3, 5 break the line; 2*12 styles two pieces,
    // then 21 every later one; a 0 repeat count is passed over.
    start({"-m", "2*12", "0*33", "21"}, "0 0 0\n1 0 0 a\n0 1 0\n1 1 0 b\n0 0 1\n1 0 1 c\n0 1 1\n1 1 1\n");
    draw_data(*f);
    std::vector<int> colors;
    for (const auto& c : of("color")) colors.push_back(c.a);
    EXPECT_EQ(colors, (std::vector<int>{1, 1, 2, 2, 0}));

    SetUp();
    scratch_dir d;
    start({"-m", "-1*12", "21"}, "0 0 0\n1 0 0 a\n0 1 0\n1 1 0 b\n0 0 1\n");
    draw_data(*f);
    colors.clear();
    for (const auto& c : of("color")) colors.push_back(c.a);
    EXPECT_EQ(colors, (std::vector<int>{1, 1, 1, 0})) << "a negative count styles every piece";
}

TEST_F(Scene, PointsOutsideRangesAreLeftOut) {
    // The third point lies outside -x 0 1; the line resumes with a move.
    start({"-x", "0", "1"}, "0 0 0\n1 0 0\n2 0.5 0\n1 1 1\n0 1 1\n");
    draw_data(*f);
    auto l = rec.lines();
    ASSERT_EQ(l.size(), 4u);  // 0-1, then (after the gap) 3 as a new start, 3-4
    EXPECT_EQ(l[2].a, l[2].c) << "the piece after the gap starts with a zero-length line";
    EXPECT_FALSE(l[2].a == l[1].c && l[2].b == l[1].d);
}

TEST_F(Scene, DropLines) {
    start({"-t", "-m", "-12"}, "0 0 1\n1 1 0.5\n");
    draw_data(*f);
    EXPECT_EQ(rec.count("line"), 2 * 2 + 2) << "two plus-signs and one drop line each";

    SetUp();
    scratch_dir d;
    start({"-t"}, "0 0 1\n1 1 0.5\n");
    draw_data(*f);
    // Per point: the point, the drop line; from the second on the foot line.
    EXPECT_EQ(rec.count("line"), 2 + 2 + 1);
}

TEST_F(Scene, LabelBreaksTheLineWithB) {
    const char* data = "0 0 0\n1 0 0 mid\n1 1 0\n0 1 1\n";
    start({}, data);
    draw_data(*f);
    EXPECT_EQ(rec.count("line"), 4);
    ASSERT_EQ(of("text").size(), 1u);
    EXPECT_EQ(of("text")[0].text, "mid");

    SetUp();
    scratch_dir d;
    start({"-b"}, data);
    draw_data(*f);
    auto l = rec.lines();
    ASSERT_EQ(l.size(), 4u);  // 0, 0-1, then 2 anew (zero length), 2-3
    EXPECT_EQ(l[2].a, l[2].c);
    EXPECT_EQ(l[2].b, l[2].d);
}

TEST_F(Scene, BreakMarkerDrawsNothingButEndsThePiece) {
    write_file("first.dat", "0 0 0\n1 0 0\n");
    start({"first.dat"}, "1 1 0\n0 1 1\n");
    draw_data(*f);
    EXPECT_EQ(rec.count("text"), 0);
    auto l = rec.lines();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[2].a, l[2].c);
}

// ---- key commands --------------------------------------------------------------

class Keys : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        recording_reset(true, true, 3, /*screen=*/true);  // keys come from press()
        s = session{};
    }
    // The key commands until one asks for a new frame; false when the run is to end.
    bool key_command() { return ::key_command(*dw, s); }
    session s;
    void press(const std::string& bytes) {
        rec.keys = bytes;
        rec.keys_at = 0;
    }
    // The step-size line of the status screen.
    std::string status_line(const char* starting) {
        for (const auto& c : of("text"))
            if (c.text.rfind(starting, 0) == 0) return c.text;
        return "";
    }
};

// (How a terminal's bytes become keys and mouse reports is the terminal's
// own, tested with it; the recording device's keys are decoded the same way.)

// A click at column 81 in the X10 form holds the byte 'q': the program goes
// on, and a drag in that form turns the view as one in the SGR form does.
TEST_F(Keys, NoByteOfAMouseReportIsACommand) {
    start({}, "0 0 0\n3 4 12\n");
    const double oz = view().oz, h = view().height_step;
    press("\x1b[M q%\x1b[M#q%\x1b[A");  // press and release at column 81, then Up
    key_command();
    EXPECT_EQ(view().oz, oz + h) << "Up was the first key";
    EXPECT_EQ(rec.keys_at, rec.keys.size());
}

TEST_F(Keys, ADragInTheX10FormTurnsTheView) {
    start({}, "0 0 0\n3 4 12\n");
    const double r = std::hypot(view().ox, view().oy), angle = std::atan2(view().oy, view().ox);
    press("\x1b[M q%\x1b[M@{%");  // press at column 81, drag to 91: thirty degrees
    key_command();
    EXPECT_NEAR(std::atan2(view().oy, view().ox), angle - 10 * 3.14159 / 60, 1e-9);
    EXPECT_NEAR(std::hypot(view().ox, view().oy), r, 1e-9 * r);
}

// However many steps come, closer or back, by the keys or the wheel, the
// observer stays between half the data box's diagonal and a thousand
// diagonals from its centre, and the scale between 1/1000 and 1000; the
// + key stops where the zoom factor would have no finite value.  Nothing
// becomes zero, infinite or NaN.
TEST_F(Keys, TheObserverStaysInItsRange) {
    start({}, "0 0 0\n3 4 12\n");  // a diagonal of 13
    const double diagonal = view().box_diagonal;
    ASSERT_DOUBLE_EQ(diagonal, 13);
    auto distance = [&] { return std::sqrt(view().ox * view().ox + view().oy * view().oy + view().oz * view().oz); };
    auto storm = [&](const std::string& keys, int times) {
        for (int i = 0; i < times; i++) {
            press(keys);
            key_command();
        }
    };
    const double direction[3] = {view().ox / distance(), view().oy / distance(), view().oz / distance()};
    const struct {
        const char* name;
        std::string keys;
        double want;  // the distance, in diagonals
    } cases[] = {
        {"Page Up", "\x1b[5~", 0.5},
        {"Page Down", "\x1b[6~", 1000},
        {"the wheel, closer", "\x1b[<64;10;10M", 0.5},
        {"the wheel, back", "\x1b[<65;10;10M", 1000},
        {"X10 wheel, closer", "\x1b[M`**", 0.5},
        {"urxvt wheel, back", "\x1b[97;10;10M", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storm(c.keys, 6000);
        EXPECT_NEAR(distance(), c.want * diagonal, 1e-9 * c.want * diagonal);
        // Along the same line through the centre.
        EXPECT_NEAR(view().ox / distance(), direction[0], 1e-9);
        EXPECT_NEAR(view().oz / distance(), direction[2], 1e-9);
        EXPECT_GT(view().height_step, 0);
        EXPECT_TRUE(std::isfinite(view().height_step));
    }
    // Up and down with the largest steps: the observer goes no farther,
    // and never through the sphere around the box.
    // (+ and - wait for the next key: f, the frame on and off, returns.)
    storm("+f", 100);
    EXPECT_EQ(view().step_multiplier, 1024);
    EXPECT_TRUE(std::isfinite(view().zoom_factor));
    rec.calls.clear();
    storm("+f", 1);
    const auto flushes = of("flush");  // one before each key: the second says what + did
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_EQ(flushes[1].text, "the steps are at their largest");
    for (const char* keys : {"\x1b[A", "\x1b[B", "\x1b[6~", "\x1b[5~", "\x1b[<0;10;10M\x1b[<32;10;90M"}) {
        SCOPED_TRACE(keys + 1);
        storm(keys, 100);
        EXPECT_LE(distance(), 1000 * diagonal * (1 + 1e-12));
        EXPECT_GE(distance(), 0.5 * diagonal * (1 - 1e-12));
        EXPECT_TRUE(std::isfinite(view().ox) && std::isfinite(view().oy) && std::isfinite(view().oz));
    }
    storm("-f", 100);
    EXPECT_EQ(view().step_multiplier, 1.0 / 65536);
    EXPECT_GT(view().zoom_factor, 1);
    storm("+f", 8);
    EXPECT_EQ(view().step_multiplier, 1);
    EXPECT_NEAR(view().zoom_factor, 1.414, 1e-9) << "the steps come back";
    // In parallel projection the same keys and the wheel scale the picture.
    press("p");
    key_command();
    storm("\x1b[5~", 6000);
    EXPECT_EQ(view().scale_factor, 1000);
    storm("\x1b[<65;10;10M", 6000);
    EXPECT_EQ(view().scale_factor, 0.001);
    storm("\x1b[H", 50);
    EXPECT_EQ(view().scale_factor, 1000);
    EXPECT_TRUE(std::isfinite(view().window_scale) && view().window_scale > 0);
}

// Mouse reports already waiting are taken together: one frame for a storm
// of them, drawn once the last is taken.
TEST_F(Keys, MouseReportsWaitingAreOneFrame) {
    start({}, "0 0 0\n3 4 12\n");
    const double ox = view().ox;
    std::string storm;
    for (int i = 0; i < 3; i++) storm += "\x1b[<64;10;10M";
    press(storm + "\x1b[<0;10;10M");
    key_command();
    EXPECT_EQ(rec.keys_at, rec.keys.size()) << "all of them before the frame";
    EXPECT_DOUBLE_EQ(view().ox, ox / 1.414 / 1.414 / 1.414);
}

// A view given on the command line beyond a bound is kept; a step only
// moves it towards the range.
TEST_F(Keys, AViewGivenBeyondTheRangeIsNotMovedFurtherOut) {
    start({"-o", "1e6", "0", "0"}, "0 0 0\n3 4 12\n");
    press("\x1b[6~");
    key_command();
    EXPECT_EQ(view().ox, 1e6);
    press("\x1b[5~");
    key_command();
    EXPECT_DOUBLE_EQ(view().ox, 1e6 / 1.414);
}

TEST_F(Keys, TwelveRightStepsReachTheOppositeSide) {
    start({}, "0 0 0\n3 4 12\n");
    const double ox = view().ox, oy = view().oy, oz = view().oz;
    const double r = std::hypot(ox, oy);
    for (int i = 0; i < 12; i++) {
        press("\x1b[C");
        key_command();
    }
    EXPECT_NEAR(view().ox, -ox, 1e-4 * r);
    EXPECT_NEAR(view().oy, -oy, 1e-4 * r);
    EXPECT_EQ(view().oz, oz);
    EXPECT_NEAR(std::hypot(view().ox, view().oy), r, 1e-9 * r);
    for (int i = 0; i < 12; i++) {
        press("\x04");  // Ctrl+D turns right as well
        key_command();
    }
    EXPECT_NEAR(view().ox, ox, 1e-4 * r);
    EXPECT_NEAR(view().oy, oy, 1e-4 * r);
}

TEST_F(Keys, ControlKeysActLikeArrows) {
    start({}, "0 0 0\n3 4 12\n");
    const double oz = view().oz, h = view().height_step;
    press("\x05");
    key_command();
    EXPECT_DOUBLE_EQ(view().oz, oz + h);
    press("\x18");
    key_command();
    EXPECT_DOUBLE_EQ(view().oz, oz);
    const double ox = view().ox;
    press("\x13");  // Ctrl+S: left
    key_command();
    press("\x1b[C");
    key_command();
    EXPECT_NEAR(view().ox, ox, 1e-9 * std::fabs(ox));
}

TEST_F(Keys, PlusEnlargesStepsAndStatusShowsThem) {
    start({}, "0 0 0\n3 4 12\n");
    press("+?x");  // + waits for the next key; ? shows the status screen
    testing::internal::CaptureStdout();
    key_command();
    testing::internal::GetCapturedStdout();
    std::string steps = status_line("current step sizes are");
    EXPECT_NE(steps.find("and 60.00 degrees  (default * 4.00)"), std::string::npos) << steps;

    press("+?x");
    rec.calls.clear();
    testing::internal::CaptureStdout();
    key_command();
    testing::internal::GetCapturedStdout();
    steps = status_line("current step sizes are");
    EXPECT_NE(steps.find("and 240.00 degrees  (default * 16.00)"), std::string::npos) << steps;
    EXPECT_NEAR(view().zoom_factor, std::pow(1.414, 16), 1e-6);
}

TEST_F(Keys, PageUpInParallelEnlarges) {
    start({"-p"}, "0 0 0\n3 4 12\n");
    const double ox = view().ox;
    press("\x1b[5~");
    key_command();
    EXPECT_EQ(view().ox, ox);
    EXPECT_DOUBLE_EQ(view().scale_factor, 1.414);
    dw->draw_frame();
    EXPECT_DOUBLE_EQ(core().umax, view().window_base / 1.414 * recording().ndc_width);
}

TEST_F(Keys, PageUpInPerspectiveMovesCloser) {
    start({}, "0 0 0\n3 4 12\n");
    const double ox = view().ox, h = view().height_step;
    press("\x1b[5~");
    key_command();
    EXPECT_DOUBLE_EQ(view().ox, ox / 1.414);
    EXPECT_DOUBLE_EQ(view().height_step, h / 1.414);
    EXPECT_EQ(view().scale_factor, 1.0);
}

TEST_F(Keys, HomeThenEndRestoresScale) {
    start({}, "0 0 0\n3 4 12\n");
    press("\x1b[H");
    key_command();
    press("\x1b[F");
    key_command();
    EXPECT_NEAR(view().scale_factor, 1.0, 1e-12);
}

// A key of no meaning is said on the screen's status line, with a beep, and
// nothing is written.
TEST_F(Keys, IllegalKeysAreSaid) {
    start({}, "0 0 0\n3 4 12\n");
    const struct {
        const char* keys;
        const char* said;
    } cases[] = {
        {"\x1b[23~", "this key does nothing; ? for help"},  // F11
        {"\x1bOP", "key F1 does nothing; ? for help"},
        {"k", "key 'k' does nothing; ? for help"},
        {"\x01", "key Ctrl-A does nothing; ? for help"},
    };
    for (const auto& c : cases) {
        press(std::string(c.keys) + "\x1b[A");  // then Up, to return
        rec.calls.clear();
        testing::internal::CaptureStdout();
        key_command();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The frame shown before the next key says it, with a beep.
        const auto flushes = of("flush");
        ASSERT_EQ(flushes.size(), 2u);
        EXPECT_EQ(flushes[1].text, c.said);
        EXPECT_EQ(flushes[1].a, 1);
        EXPECT_EQ(flushes[0].a, 0);
    }
    EXPECT_FALSE(file_exists("debug"));
}

TEST_F(Keys, QuitOnStatusScreen) {
    start({}, "0 0 0\n3 4 12\n");
    press("?Q");
    EXPECT_FALSE(key_command()) << "Q on the status screen ends the run";
    press("?x");
    EXPECT_TRUE(key_command());  // any other key returns to the scene
    EXPECT_EQ(core().segment_open, 0);
}

TEST_F(Keys, EndOfKeyInputQuits) {
    start({}, "0 0 0\n3 4 12\n");
    press("");
    EXPECT_FALSE(key_command());
}

TEST_F(Keys, WaitingKeyStopsDrawing) {
    start({}, "0 0 0\n1 0 0 a\n0 1 0\n");
    press("x");
    draw_data(*f);
    EXPECT_EQ(rec.count("line"), 0);
    EXPECT_EQ(rec.keys_at, 0u) << "the key is left for the key commands";
}

}  // namespace

namespace {

// The fast number reader must agree with sscanf on every line, the odd ones
// included.
TEST(ScanNumbers, AgreesWithSscanf) {
    const char* lines[] = {
        "1 2 3",        "  -1.5e+3\t2.25 .5 label", "1e 2 3",     "1ex 2 3",   "+-1 2 3",
        "1-2 3 4",      "1.2.3 4",                  "0x1p3 2 3",  "nan inf -inf", "1e999 -1e-999 0",
        "7 8",          "hello",                    " ;1 2 3",    "",          "   ",
        "1,2,3",        "3 4 5e",                   "5. -.5 +.5", "1e+ 2 3",   "- 1 2",
        "12345678901234567890123 1 2",
        // The plain decimals read without strtod, and the ones next to them.
        "-0 0. -0.0", ". -. 5", "00012.5 -000.000 0.000000000000001", "123456789012345 1 2",
        "1234567890123456 9007199254740993 0.1", "0.30000000000000004 1.7976931348623157 2",
        "4.9e-324 2.2250738585072014e-308 1e-400", "-9.99999999999999 999999999999999.9 1",
        "1.5abc 2 3", "7\v8\f9",
    };
    auto agree = [](const std::string& line) {
        for (bool three : {true, false}) {
            double a1 = 11, b1 = 12, c1 = 13, a2 = 11, b2 = 12, c2 = 13;
            scan_numbers(line.c_str(), &a1, &b1, three ? &c1 : nullptr);
            if (three)
                sscanf(line.c_str(), "%lf %lf %lf", &a2, &b2, &c2);
            else
                sscanf(line.c_str(), "%lf %lf", &a2, &b2);
            // The same double, bit for bit (the sign of a zero included); NaNs alike.
            for (auto [x, y] : {std::pair{a1, a2}, std::pair{b1, b2}, std::pair{c1, c2}}) {
                if (std::isnan(y))
                    EXPECT_TRUE(std::isnan(x)) << line;
                else
                    EXPECT_EQ(memcmp(&x, &y, sizeof x), 0) << line << ": " << x << " against " << y;
            }
        }
    };
    for (const char* line : lines) agree(line);
    // Many random decimals of 1 to 20 digits, with and without a point and
    // an exponent.
    uint64_t seed = 12345;
    auto next = [&] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    for (int i = 0; i < 100000; i++) {
        std::string line;
        for (int k = 0; k < 3; k++) {
            if (next() % 2) line += '-';
            const int digits = 1 + next() % 20, point = next() % (digits + 2);
            for (int d = 0; d < digits; d++) {
                if (d == point) line += '.';
                line += static_cast<char>('0' + next() % 10);
            }
            if (next() % 8 == 0) line += "e" + std::to_string(static_cast<int>(next() % 40) - 20);
            line += ' ';
        }
        agree(line);
    }
}

TEST_F(Keys, AScreenShowsEachFrameBeforeItWaitsForAKey) {
    start({}, "0 0 0\n3 4 12\n");
    rec.calls.clear();
    press("?x+\x1b[A");  // the status screen, a key to leave it, a step change, Up
    key_command();
    key_command();
    // Every key read was preceded by a flush, the status screen's text before its own.
    EXPECT_EQ(rec.count("flush"), 4);
    size_t help_text = 0, first_flush = 0;
    for (size_t i = 0; i < rec.calls.size(); i++) {
        if (rec.calls[i].what == "text" && !help_text) help_text = i;
        if (rec.calls[i].what == "flush" && i > help_text && help_text && !first_flush) first_flush = i;
    }
    EXPECT_GT(help_text, 0u);
    EXPECT_GT(first_flush, help_text) << "the status screen is shown before its key is read";
}

// Many points handed over as arrays are measured in two halves side by
// side, and a large file is read in halves side by side: both draw the
// lines one reading draws, those of the same numbers in a file.
TEST_F(Viewer, ManyPointsFromArraysDrawAsTheirFile) {
    scratch_dir dir;
    const int n = 300000;
    std::vector<double> x(n), y(n), z(n);
    std::string text;
    char line[128];
    for (int i = 0; i < n; i++) {
        const double t = i * 0.002;
        x[i] = std::cos(t) * (1 + t / 100), y[i] = std::sin(t) * 3, z[i] = t / 50;
        if (i == n / 2 || i == n / 3) x[i] = NAN;  // holes, one where the halves meet
        snprintf(line, sizeof line, "%.17g %.17g %.17g\n", x[i], y[i], z[i]);
        text += line;
    }
    write_file("many.dat", text);
    read({"--table", "many.dat"});
    started().draw_frame();
    dw->finish();
    const std::vector<device_call> from_file = rec.lines();

    recording_reset();
    array_piece piece;
    piece.rows = 1, piece.cols = n;
    array_values* axis[3] = {&piece.x, &piece.y, &piece.z};
    const std::vector<double>* values[3] = {&x, &y, &z};
    for (int k = 0; k < 3; k++) {
        axis[k]->data = values[k]->data();
        axis[k]->row_step = static_cast<ptrdiff_t>(n * sizeof(double));
        axis[k]->col_step = sizeof(double);
    }
    const array_data arrays{&piece, 1};
    request r = parse({"--table"});
    r.files.clear();
    r.arrays = &arrays;
    check_request(r, recording());
    dw.reset();
    p = plot_of(std::move(r), recording());
    started().draw_frame();
    dw->finish();
    const std::vector<device_call> from_arrays = rec.lines();

    ASSERT_GT(from_file.size(), static_cast<size_t>(n) / 2);
    ASSERT_EQ(from_arrays.size(), from_file.size());
    for (size_t i = 0; i < from_file.size(); i++) {
        const device_call &a = from_arrays[i], &f = from_file[i];
        ASSERT_TRUE(a.a == f.a && a.b == f.b && a.c == f.c && a.d == f.d) << "line " << i;
    }
}

}  // namespace

// The viewer against the recording device: the command line, the data
// reader, the scene and the key commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core.h"
#include "core_state.h"
#include "device.h"
#include "recording_device.h"
#include "scratch.h"
#include "viewer.h"
#include "viewer_testing.h"

namespace {

// argv for the parser: the program name first.
struct args {
    std::vector<std::string> words;
    std::vector<char*> argv;
    args(std::initializer_list<const char*> list) {
        words.push_back("zelk");
        for (const char* w : list) words.push_back(w);
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
};

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        viewer_reset();
        core_reset();
        recording_reset();
        viewer_use_device(recording());
    }
    void TearDown() override { recording_reset(); }

    std::vector<const char*> parse(args a) {
        held.push_back(std::move(a));
        args& h = held.back();
        return parse_command_line(h.argc(), h.argv.data());
    }
    void read(args a) {
        held.push_back(std::move(a));
        args& h = held.back();
        read_data(h.argc(), h.argv.data());
    }
    std::vector<args> held;  // argv strings stay alive (labels, names point into them)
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
    auto files = parse({"-x", "0", "10", "-x", "5", "data.dat", "-o", "1", "-a", "0.5", "-d",
                        "&my.cfg", "-p", "-t", "-f", "more.dat"});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_STREQ(files[0], "data.dat");
    EXPECT_STREQ(files[1], "more.dat");
    EXPECT_EQ(viewer.x_min, 5);
    EXPECT_EQ(viewer.x_given, 1);
    EXPECT_EQ(viewer.ox, 1);
    EXPECT_EQ(viewer.observer_given, 1);
    EXPECT_EQ(viewer.abscissa_step, 0.5);
    EXPECT_EQ(viewer.abscissa_start, 0.0);
    EXPECT_EQ(viewer.abscissa_given, 1);
    EXPECT_EQ(viewer.auto_abscissa, 1);
    EXPECT_STREQ(recording().config_name, "my.cfg");
    EXPECT_EQ(viewer.perspective, 0);
    EXPECT_EQ(viewer.drop_lines, 1);
    EXPECT_EQ(viewer.draw_frame, 0);
}

TEST_F(Viewer, LoneDashIsX) {
    parse({"-", "1", "2"});
    EXPECT_EQ(viewer.x_given, 2);
    EXPECT_EQ(viewer.x_min, 1);
    EXPECT_EQ(viewer.x_max, 2);
}

TEST_F(Viewer, ScaleOption) {
    struct {
        std::initializer_list<const char*> argv;
        double scale;
        int cube;
    } cases[] = {
        {{"-s", "0"}, 0.0, 0},       {{"-s", "-2"}, -2.0, 0},    {{"-s", "2.5"}, 2.5, 0},
        {{"-s", "a.dat"}, 1.0, 1},   {{"-s", "3", "-s"}, 3.0, 1},
    };
    for (const auto& c : cases) {
        viewer_reset();
        parse(args(c.argv));
        EXPECT_EQ(viewer.scale_factor, c.scale);
        EXPECT_EQ(viewer.fill_cube, c.cube);
    }
}

TEST_F(Viewer, StyleCodes) {
    parse({"-m", "2*13", "22", "face"});
    ASSERT_EQ(viewer.style_count, 3);
    EXPECT_EQ(viewer.styles[0].code, 0x13);
    EXPECT_EQ(viewer.styles[0].repeat, 2);
    EXPECT_EQ(viewer.styles[1].code, 0x22);
    EXPECT_EQ(viewer.styles[1].repeat, 1);
    EXPECT_EQ(viewer.styles[2].code, static_cast<int16_t>(0xface));
    EXPECT_EQ(viewer.break_after_label, 1);

    viewer_reset();
    parse({"-m", "13"});
    EXPECT_EQ(viewer.style_count, 1);
    EXPECT_EQ(viewer.break_after_label, 0);

    viewer_reset();
    parse({"-m", "3*12"});
    EXPECT_EQ(viewer.break_after_label, 1);

    viewer_reset();
    auto files = parse({"-m"});
    EXPECT_EQ(viewer.style_count, 0);
    EXPECT_TRUE(files.empty());
}

TEST_F(Viewer, FiftyFirstStyleCodeIsNotConsumed) {
    std::vector<std::string> words = {"-m"};
    for (int i = 0; i < 51; i++) words.push_back("12");
    std::vector<char*> argv = {const_cast<char*>("zelk")};
    for (auto& w : words) argv.push_back(w.data());
    auto files = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(viewer.style_count, 50);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_STREQ(files[0], "12");

    viewer_reset();
    words.back() = "-12";
    argv = {const_cast<char*>("zelk")};
    for (auto& w : words) argv.push_back(w.data());
    EXPECT_EXIT(parse_command_line(static_cast<int>(argv.size()), argv.data()),
                ::testing::ExitedWithCode(EXIT_USAGE), "");
}

// A wrong command line ends with status 2; help and version asked for, 0.
TEST_F(Viewer, IllegalArgumentEndsWithUsage) {
    EXPECT_EXIT(parse({"-xy"}), ::testing::ExitedWithCode(2), "");
    EXPECT_EXIT(parse({"-q"}), ::testing::ExitedWithCode(2), "");
    EXPECT_EXIT(parse({"--bogus"}), ::testing::ExitedWithCode(2), "");
    EXPECT_EXIT(parse({"--"}), ::testing::ExitedWithCode(2), "");
    EXPECT_EXIT(parse({"data", "--help"}), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(parse({"--version"}), ::testing::ExitedWithCode(0), "");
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
    read({"data.dat"});
    ASSERT_EQ(viewer.n, 7);
    const float expect[7][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 6}, {7, 8, 6},
                                {7, 8, 6}, {1, 2, 3}, {9, 9, 9}};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(viewer.x[i], expect[i][0]) << i;
        EXPECT_EQ(viewer.y[i], expect[i][1]) << i;
        EXPECT_EQ(viewer.z[i], expect[i][2]) << i;
    }
    ASSERT_EQ(viewer.label_count, 3);
    EXPECT_EQ(viewer.labels[0].point, 0);
    EXPECT_STREQ(viewer.labels[0].text, "apex");
    EXPECT_EQ(viewer.labels[1].point, 1);
    EXPECT_STREQ(viewer.labels[1].text, "top of cone");
    EXPECT_EQ(viewer.labels[2].point, 6);
    EXPECT_STREQ(viewer.labels[2].text, "open quote to the end");
    EXPECT_STREQ(recording().output_name, "data.f");
}

TEST_F(Viewer, AutomaticAbscissas) {
    scratch_dir dir;
    write_file("run1", "4 5\n6 7 lab\n");
    read({"-a", "0.5", "10", "run1"});
    ASSERT_EQ(viewer.n, 2);
    EXPECT_EQ(viewer.x[0], 10);
    EXPECT_EQ(viewer.y[0], 4);
    EXPECT_EQ(viewer.z[0], 5);
    EXPECT_EQ(viewer.x[1], 10.5);
    EXPECT_EQ(viewer.z[1], 7);
    ASSERT_EQ(viewer.label_count, 1);
    EXPECT_STREQ(viewer.labels[0].text, "lab");
    EXPECT_STREQ(recording().output_name, "run1.f");
}

TEST_F(Viewer, AbscissasStartAtGivenXMinimum) {
    scratch_dir dir;
    write_file("d", "4 5\n6 7\n");
    read({"-a", "-x", "3", "d"});
    EXPECT_EQ(viewer.x[0], 3);
    EXPECT_EQ(viewer.x[1], 4);
}

TEST_F(Viewer, FirstLineWithoutCoordinatesTakesZero) {
    scratch_dir dir;
    write_file("d", "5\n1 1 1\n");
    read({"d"});
    EXPECT_EQ(viewer.x[0], 5);
    EXPECT_EQ(viewer.y[0], 0);
    EXPECT_EQ(viewer.z[0], 0);
}

TEST_F(Viewer, TwoFilesAreBrokenApart) {
    scratch_dir dir;
    write_file("a.dat", "0 0 0\n1 1 1\n");
    write_file("b.dat", "2 2 2\n3 3 3 end\n");
    read({"a.dat", "b.dat"});
    EXPECT_EQ(viewer.n, 4);
    EXPECT_EQ(viewer.break_after_label, 1);
    ASSERT_EQ(viewer.label_count, 2);
    EXPECT_EQ(viewer.labels[0].point, 1);
    EXPECT_STREQ(viewer.labels[0].text, "");
    EXPECT_EQ(viewer.labels[1].point, 3);
    EXPECT_STREQ(recording().output_name, "a.f");
}

TEST_F(Viewer, RangesFromDataAndCommandLine) {
    scratch_dir dir;
    write_file("d", "2 -1 4\n5 3 9\n");
    read({"-x", "0", "-z", "1", "20", "d"});
    EXPECT_EQ(viewer.x_min, 0);
    EXPECT_EQ(viewer.x_max, 5);
    EXPECT_EQ(viewer.y_min, -1);
    EXPECT_EQ(viewer.y_max, 3);
    EXPECT_EQ(viewer.z_min, 1);
    EXPECT_EQ(viewer.z_max, 20);
}

TEST_F(Viewer, CubeScalingKeepsOrigin) {
    scratch_dir dir;
    write_file("d", "2 0 0\n4 2 8\n");
    read({"-s", "d"});
    EXPECT_EQ(viewer.x[0], 1);
    EXPECT_EQ(viewer.x[1], 2);
    EXPECT_EQ(viewer.x_min, 1);
    EXPECT_EQ(viewer.x_max, 2);
    EXPECT_EQ(viewer.z[1], 1);
    // Window from a unit cube: half diagonal sqrt(3)/2 over the NDC height.
    EXPECT_DOUBLE_EQ(viewer.window_base, sqrt(3.0) / 2.0 / 0.72);
}

TEST_F(Viewer, DefaultObserverFromTheDataBox) {
    scratch_dir dir;
    write_file("d", "0 0 0\n3 4 12\n");
    read({"d"});
    const double s = 13.0 / 2.0 / 0.72;
    EXPECT_DOUBLE_EQ(viewer.height_step, s);
    EXPECT_DOUBLE_EQ(viewer.ox, 2.0 * s);
    EXPECT_DOUBLE_EQ(viewer.oy, sqrt(3.0) * (-2.0) * s);
    EXPECT_DOUBLE_EQ(viewer.oz, s);
    EXPECT_EQ(core.view_reference_point.x, 1.5);
    EXPECT_EQ(core.view_reference_point.z, 6);
    EXPECT_DOUBLE_EQ(core.umax, s);
    EXPECT_DOUBLE_EQ(core.vmax, s * 0.72);

    viewer_reset();
    read({"-o", "1", "2", "d"});
    EXPECT_EQ(viewer.ox, 1);
    EXPECT_EQ(viewer.oy, 2);
    EXPECT_DOUBLE_EQ(viewer.oz, s);
}

TEST_F(Viewer, NonFiniteValuesAreStoredButNotRanged) {
    scratch_dir dir;
    write_file("d", "nan 0 0\n1 inf 1\n2 1e308 2\n3 3 -1e308\n0 0 0\n");
    read({"d"});
    EXPECT_EQ(viewer.n, 5);
    EXPECT_TRUE(std::isnan(viewer.x[0]));
    EXPECT_TRUE(std::isinf(viewer.y[2]));
    EXPECT_EQ(viewer.x_min, 0);
    EXPECT_EQ(viewer.x_max, 3);
    EXPECT_EQ(viewer.y_max, 3);
    EXPECT_EQ(viewer.z_min, 0);
}

TEST_F(Viewer, PointAndLabelLimits) {
    scratch_dir dir;
    std::string many;
    for (int i = 0; i < 3010; i++) many += std::to_string(i) + " 1 2\n";
    write_file("many", many);
    read({"many"});
    EXPECT_EQ(viewer.n, MAX_POINTS);
    EXPECT_EQ(viewer.x[2999], 2999);

    viewer_reset();
    std::string labelled;
    for (int i = 0; i < 250; i++) labelled += std::to_string(i) + " 1 2 L" + std::to_string(i) + "\n";
    write_file("labelled", labelled);
    write_file("later", "500 1 2\n600 1 2\n");
    read({"labelled", "later"});
    EXPECT_EQ(viewer.label_count, MAX_LABELS);
    EXPECT_EQ(viewer.n, 199);  // the line that filled the table is not counted
    EXPECT_EQ(viewer.x_max, 500) << "uncounted lines still enter the ranges";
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
    read({"--table", "g.dat"});
    EXPECT_FALSE(viewer.streamed);
    EXPECT_EQ(viewer.grid_rows, 5);
    EXPECT_EQ(viewer.grid_cols, 4);
    viewer_reset();
    set_hold_budget(10);
    testing::internal::CaptureStderr();
    read({"--table", "-p", "-s", "0.5", "g.dat"});  // (parallel, small: every line inside)
    const std::string said = testing::internal::GetCapturedStderr();
    set_hold_budget(4000000);
    EXPECT_TRUE(viewer.streamed);
    EXPECT_EQ(viewer.grid_rows, 0);
    EXPECT_EQ(viewer.points, 20);
    EXPECT_NE(said.find("g.dat: a grid of 5 by 4 points, more than 10 to hold: its scans are drawn without the lines "
                        "across them"),
              std::string::npos)
        << said;
    start_core();
    draw_picture();
    // The axes, the box, and each scan: a dot and three segments.
    EXPECT_EQ(rec.lines().size(), 3u + 15 + 5 * 4);
}

TEST_F(Viewer, DataErrorsEndTheProgram) {
    scratch_dir dir;
    write_file("one", "1 2 3\n");
    write_file("same", "1 2 3\n1 2 3\n");
    EXPECT_EXIT(read({"missing.dat"}), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(read({"one"}), ::testing::ExitedWithCode(1), "");  // no data points
    EXPECT_EXIT(read({"-s", "one"}), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(read({"same"}), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(read({"?"}), ::testing::ExitedWithCode(0), "");
}

// ---- scene ---------------------------------------------------------------------

class Scene : public Viewer {
protected:
    // The main sequence up to the drawing, with the recording device.
    void start(args a, const std::string& data) {
        write_file("scene.dat", data);
        a.words.push_back("scene.dat");
        a.argv.clear();
        for (auto& w : a.words) a.argv.push_back(w.data());
        a.argv.push_back(nullptr);
        read(std::move(a));
        initialize_core(0, 0, 3);
        initialize_view_surface(1);
        prepare_markers(1);
        setup_view();
        set_projection_perspective(viewer.ox, viewer.oy, viewer.oz);
        set_view_plane_normal(-viewer.ox, -viewer.oy, -viewer.oz);
        create_temporary_segment(1);
        rec.calls.clear();
    }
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
    draw_axes();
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
    draw_axes();
    EXPECT_EQ(rec.count("line"), 3);
    EXPECT_EQ(rec.count("text"), 3);
}

TEST_F(Scene, DefaultStyleIsOneThinSolidPolyline) {
    start({}, "0 0 0\n0.5 0.2 0.3\n1 1 1\n0.2 0.9 0.5\n");
    draw_data();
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
        draw_data();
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
            EXPECT_EQ(core.marker_symbol, c.marker);
        }
    }
}

TEST_F(Scene, RepeatCountsAndTheLastCode) {
    // Labels on points 1, 3, 5 break the line; 2*12 styles two pieces,
    // then 21 every later one; a 0 repeat count is passed over.
    start({"-m", "2*12", "0*33", "21"}, "0 0 0\n1 0 0 a\n0 1 0\n1 1 0 b\n0 0 1\n1 0 1 c\n0 1 1\n1 1 1\n");
    draw_data();
    std::vector<int> colors;
    for (const auto& c : of("color")) colors.push_back(c.a);
    EXPECT_EQ(colors, (std::vector<int>{1, 1, 2, 2, 0}));

    SetUp();
    scratch_dir d;
    start({"-m", "-1*12", "21"}, "0 0 0\n1 0 0 a\n0 1 0\n1 1 0 b\n0 0 1\n");
    draw_data();
    colors.clear();
    for (const auto& c : of("color")) colors.push_back(c.a);
    EXPECT_EQ(colors, (std::vector<int>{1, 1, 1, 0})) << "a negative count styles every piece";
}

TEST_F(Scene, PointsOutsideRangesAreLeftOut) {
    // The third point lies outside -x 0 1; the line resumes with a move.
    start({"-x", "0", "1"}, "0 0 0\n1 0 0\n2 0.5 0\n1 1 1\n0 1 1\n");
    draw_data();
    auto l = rec.lines();
    ASSERT_EQ(l.size(), 4u);  // 0-1, then (after the gap) 3 as a new start, 3-4
    EXPECT_EQ(l[2].a, l[2].c) << "the piece after the gap starts with a zero-length line";
    EXPECT_FALSE(l[2].a == l[1].c && l[2].b == l[1].d);
}

TEST_F(Scene, DropLines) {
    start({"-t", "-m", "-12"}, "0 0 1\n1 1 0.5\n");
    draw_data();
    EXPECT_EQ(rec.count("line"), 2 * 2 + 2) << "two plus-signs and one drop line each";

    SetUp();
    scratch_dir d;
    start({"-t"}, "0 0 1\n1 1 0.5\n");
    draw_data();
    // Per point: the point, the drop line; from the second on the foot line.
    EXPECT_EQ(rec.count("line"), 2 + 2 + 1);
}

TEST_F(Scene, LabelBreaksTheLineWithB) {
    const char* data = "0 0 0\n1 0 0 mid\n1 1 0\n0 1 1\n";
    start({}, data);
    draw_data();
    EXPECT_EQ(rec.count("line"), 4);
    ASSERT_EQ(of("text").size(), 1u);
    EXPECT_EQ(of("text")[0].text, "mid");

    SetUp();
    scratch_dir d;
    start({"-b"}, data);
    draw_data();
    auto l = rec.lines();
    ASSERT_EQ(l.size(), 4u);  // 0, 0-1, then 2 anew (zero length), 2-3
    EXPECT_EQ(l[2].a, l[2].c);
    EXPECT_EQ(l[2].b, l[2].d);
}

TEST_F(Scene, BreakMarkerDrawsNothingButEndsThePiece) {
    write_file("first.dat", "0 0 0\n1 0 0\n");
    start({"first.dat"}, "1 1 0\n0 1 1\n");
    draw_data();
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
    }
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

TEST_F(Keys, DecodesTerminalKeys) {
    struct {
        const char* bytes;
        int code;
    } cases[] = {
        {"a", 'a'},        {"\x1b[A", 30},     {"\x1b[B", 31},    {"\x1b[D", 29},
        {"\x1b[C", 28},    {"\x1b[H", 200},    {"\x1bOF", 201},   {"\x1b[1~", 200},
        {"\x1b[4~", 201},  {"\x1b[5~", 202},   {"\x1b[6~", 203},  {"\x1b[1;5H", 204},
        {"\x1b[1;5F", 205}, {"\x1b[2~", 206},  {"\x1b[3~", 207},  {"\x1b[1;5C", 208},
        {"\x1b[1;5D", 209}, {"\x1bOP", 210},   {"\x1b[21~", 219}, {"\x1b[1;5P", 222},
        {"\x1b[21;5~", 231}, {"\x1b[1;3P", 234}, {"\x1b[21;3~", 243}, {"\x1b[23~", -1},
        {"\x1b", 27},      {"\xe9", 0xe9},     {"", KEY_INPUT_ENDED},
        // Arrows in application mode, F1 to F12 with and without modifiers.
        {"\x1bOA", KEY_UP}, {"\x1bOB", KEY_DOWN}, {"\x1bOC", KEY_RIGHT}, {"\x1bOD", KEY_LEFT},
        {"\x1bOQ", KEY_F1 + 1}, {"\x1b[15~", KEY_F1 + 4}, {"\x1b[17;5~", KEY_CTRL_F1 + 5},
        {"\x1b[20;3~", KEY_ALT_F1 + 8}, {"\x1b[24~", KEY_UNKNOWN}, {"\x1b[24;5~", KEY_UNKNOWN},
        {"\x1b[1;2A", KEY_UNKNOWN}, {"\x1b[99~", KEY_UNKNOWN}, {"\x1bX", KEY_UNKNOWN},
    };
    for (const auto& c : cases) {
        press(c.bytes);
        EXPECT_EQ(decode_key(recording()), c.code) << "sequence " << c.bytes + 1;
    }
}

TEST_F(Keys, BurstsAreSeveralKeys) {
    // Bytes that arrive in one read: every key in turn, none lost.
    press("\x1b[Ax\x1bOB\x1b[1;5C+\x1b");
    const int want[] = {KEY_UP, 'x', KEY_DOWN, KEY_CTRL_RIGHT, '+', 27, KEY_INPUT_ENDED};
    for (int code : want) EXPECT_EQ(decode_key(recording()), code);
}

// Mouse reports in the three forms a terminal may send (SGR; the X10 form
// of a terminal without it, any byte after ESC [ M; the urxvt form) are
// mouse reports, and no byte of one is ever a key.
TEST_F(Keys, DecodesMouseReportsOfEveryForm) {
    const struct {
        std::string bytes;
        mouse_event want;
    } cases[] = {
        {"\x1b[<0;81;5M", {0, 81, 5, false}},
        {"\x1b[<0;81;5m", {0, 81, 5, true}},
        {"\x1b[<64;10;3M", {64, 10, 3, false}},
        // X10: button, column and row each plus 32.  Column 81 is the byte 'q'.
        {"\x1b[M q%", {0, 81, 5, false}},
        {"\x1b[M@{%", {32, 91, 5, false}},  // a drag with the left button
        {"\x1b[M#q%", {0, 81, 5, true}},    // a release
        {"\x1b[M`(%", {64, 8, 5, false}},   // the wheel, up
        {"\x1b[Ma(%", {65, 8, 5, false}},   // and down
        {"\x1b[M0q%", {16, 81, 5, false}},  // a press with Ctrl
        {std::string("\x1b[M \xff\xfe", 6), {0, 223, 222, false}},  // as far as the form reaches
        {std::string("\x1b[M \x00\x1b", 6), {0, 0, 0, false}},       // no place: 0
        // urxvt: ESC [ button+32 ; column ; row M.
        {"\x1b[32;81;5M", {0, 81, 5, false}},
        {"\x1b[96;300;200M", {64, 300, 200, false}},
        {"\x1b[35;7;7M", {0, 7, 7, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(1));
        press(c.bytes + "x");
        last_mouse = {-1, -1, -1, false};
        EXPECT_EQ(decode_key(recording()), KEY_MOUSE);
        EXPECT_EQ(last_mouse.button, c.want.button);
        EXPECT_EQ(last_mouse.col, c.want.col);
        EXPECT_EQ(last_mouse.row, c.want.row);
        EXPECT_EQ(last_mouse.release, c.want.release);
        EXPECT_EQ(decode_key(recording()), 'x') << "the report is read whole, and no more";
    }
}

// A click at column 81 in the X10 form holds the byte 'q': the program goes
// on, and a drag in that form turns the view as one in the SGR form does.
TEST_F(Keys, NoByteOfAMouseReportIsACommand) {
    start({}, "0 0 0\n3 4 12\n");
    const double oz = viewer.oz, h = viewer.height_step;
    press("\x1b[M q%\x1b[M#q%\x1b[A");  // press and release at column 81, then Up
    key_command();
    EXPECT_EQ(viewer.oz, oz + h) << "Up was the first key";
    EXPECT_EQ(rec.keys_at, rec.keys.size());
}

TEST_F(Keys, ADragInTheX10FormTurnsTheView) {
    start({}, "0 0 0\n3 4 12\n");
    const double r = std::hypot(viewer.ox, viewer.oy), angle = std::atan2(viewer.oy, viewer.ox);
    press("\x1b[M q%\x1b[M@{%");  // press at column 81, drag to 91: thirty degrees
    key_command();
    EXPECT_NEAR(std::atan2(viewer.oy, viewer.ox), angle - 10 * 3.14159 / 60, 1e-9);
    EXPECT_NEAR(std::hypot(viewer.ox, viewer.oy), r, 1e-9 * r);
}

// However many steps come, closer or back, by the keys or the wheel, the
// observer stays between half the data box's diagonal and a thousand
// diagonals from its centre, and the scale between 1/1000 and 1000; the
// + key stops where the zoom factor would have no finite value.  Nothing
// becomes zero, infinite or NaN.
TEST_F(Keys, TheObserverStaysInItsRange) {
    start({}, "0 0 0\n3 4 12\n");  // a diagonal of 13
    const double diagonal = viewer.box_diagonal;
    ASSERT_DOUBLE_EQ(diagonal, 13);
    auto distance = [] { return std::sqrt(viewer.ox * viewer.ox + viewer.oy * viewer.oy + viewer.oz * viewer.oz); };
    auto storm = [&](const std::string& keys, int times) {
        for (int i = 0; i < times; i++) {
            press(keys);
            key_command();
        }
    };
    const double direction[3] = {viewer.ox / distance(), viewer.oy / distance(), viewer.oz / distance()};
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
        EXPECT_NEAR(viewer.ox / distance(), direction[0], 1e-9);
        EXPECT_NEAR(viewer.oz / distance(), direction[2], 1e-9);
        EXPECT_GT(viewer.height_step, 0);
        EXPECT_TRUE(std::isfinite(viewer.height_step));
    }
    // Up and down with the largest steps: the observer goes no farther,
    // and never through the sphere around the box.
    // (+ and - wait for the next key: f, the frame on and off, returns.)
    storm("+f", 100);
    EXPECT_EQ(viewer.step_multiplier, 1024);
    EXPECT_TRUE(std::isfinite(viewer.zoom_factor));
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
        EXPECT_TRUE(std::isfinite(viewer.ox) && std::isfinite(viewer.oy) && std::isfinite(viewer.oz));
    }
    storm("-f", 100);
    EXPECT_EQ(viewer.step_multiplier, 1.0 / 65536);
    EXPECT_GT(viewer.zoom_factor, 1);
    storm("+f", 8);
    EXPECT_EQ(viewer.step_multiplier, 1);
    EXPECT_NEAR(viewer.zoom_factor, 1.414, 1e-9) << "the steps come back";
    // In parallel projection the same keys and the wheel scale the picture.
    press("p");
    key_command();
    storm("\x1b[5~", 6000);
    EXPECT_EQ(viewer.scale_factor, 1000);
    storm("\x1b[<65;10;10M", 6000);
    EXPECT_EQ(viewer.scale_factor, 0.001);
    storm("\x1b[H", 50);
    EXPECT_EQ(viewer.scale_factor, 1000);
    EXPECT_TRUE(std::isfinite(viewer.window_scale) && viewer.window_scale > 0);
}

// Mouse reports already waiting are taken together: one frame for a storm
// of them, drawn once the last is taken.
TEST_F(Keys, MouseReportsWaitingAreOneFrame) {
    start({}, "0 0 0\n3 4 12\n");
    const double ox = viewer.ox;
    std::string storm;
    for (int i = 0; i < 3; i++) storm += "\x1b[<64;10;10M";
    press(storm + "\x1b[<0;10;10M");
    key_command();
    EXPECT_EQ(rec.keys_at, rec.keys.size()) << "all of them before the frame";
    EXPECT_DOUBLE_EQ(viewer.ox, ox / 1.414 / 1.414 / 1.414);
}

// A view given on the command line beyond a bound is kept; a step only
// moves it towards the range.
TEST_F(Keys, AViewGivenBeyondTheRangeIsNotMovedFurtherOut) {
    start({"-o", "1e6", "0", "0"}, "0 0 0\n3 4 12\n");
    press("\x1b[6~");
    key_command();
    EXPECT_EQ(viewer.ox, 1e6);
    press("\x1b[5~");
    key_command();
    EXPECT_DOUBLE_EQ(viewer.ox, 1e6 / 1.414);
}

TEST_F(Keys, TwelveRightStepsReachTheOppositeSide) {
    start({}, "0 0 0\n3 4 12\n");
    const double ox = viewer.ox, oy = viewer.oy, oz = viewer.oz;
    const double r = std::hypot(ox, oy);
    for (int i = 0; i < 12; i++) {
        press("\x1b[C");
        key_command();
    }
    EXPECT_NEAR(viewer.ox, -ox, 1e-4 * r);
    EXPECT_NEAR(viewer.oy, -oy, 1e-4 * r);
    EXPECT_EQ(viewer.oz, oz);
    EXPECT_NEAR(std::hypot(viewer.ox, viewer.oy), r, 1e-9 * r);
    for (int i = 0; i < 12; i++) {
        press("\x04");  // Ctrl+D turns right as well
        key_command();
    }
    EXPECT_NEAR(viewer.ox, ox, 1e-4 * r);
    EXPECT_NEAR(viewer.oy, oy, 1e-4 * r);
}

TEST_F(Keys, ControlKeysActLikeArrows) {
    start({}, "0 0 0\n3 4 12\n");
    const double oz = viewer.oz, h = viewer.height_step;
    press("\x05");
    key_command();
    EXPECT_DOUBLE_EQ(viewer.oz, oz + h);
    press("\x18");
    key_command();
    EXPECT_DOUBLE_EQ(viewer.oz, oz);
    const double ox = viewer.ox;
    press("\x13");  // Ctrl+S: left
    key_command();
    press("\x1b[C");
    key_command();
    EXPECT_NEAR(viewer.ox, ox, 1e-9 * std::fabs(ox));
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
    EXPECT_NEAR(viewer.zoom_factor, std::pow(1.414, 16), 1e-6);
}

TEST_F(Keys, PageUpInParallelEnlarges) {
    start({"-p"}, "0 0 0\n3 4 12\n");
    const double ox = viewer.ox;
    press("\x1b[5~");
    key_command();
    EXPECT_EQ(viewer.ox, ox);
    EXPECT_DOUBLE_EQ(viewer.scale_factor, 1.414);
    EXPECT_DOUBLE_EQ(core.umax, viewer.window_base / 1.414 * recording().ndc_width);
}

TEST_F(Keys, PageUpInPerspectiveMovesCloser) {
    start({}, "0 0 0\n3 4 12\n");
    const double ox = viewer.ox, h = viewer.height_step;
    press("\x1b[5~");
    key_command();
    EXPECT_DOUBLE_EQ(viewer.ox, ox / 1.414);
    EXPECT_DOUBLE_EQ(viewer.height_step, h / 1.414);
    EXPECT_EQ(viewer.scale_factor, 1.0);
}

TEST_F(Keys, HomeThenEndRestoresScale) {
    start({}, "0 0 0\n3 4 12\n");
    press("\x1b[H");
    key_command();
    press("\x1b[F");
    key_command();
    EXPECT_NEAR(viewer.scale_factor, 1.0, 1e-12);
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
    EXPECT_EXIT(key_command(), ::testing::ExitedWithCode(0), "");
    press("?x");
    key_command();  // any other key returns to the scene
    EXPECT_EQ(core.segment_open, 0);
}

TEST_F(Keys, EndOfKeyInputQuits) {
    start({}, "0 0 0\n3 4 12\n");
    press("");
    EXPECT_EXIT(key_command(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Keys, WaitingKeyStopsDrawing) {
    start({}, "0 0 0\n1 0 0 a\n0 1 0\n");
    press("x");
    draw_data();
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

}  // namespace

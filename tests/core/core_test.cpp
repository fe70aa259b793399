// The graphics core against the recording device: control and attributes,
// the viewing transformation, primitives and clipping, the line pipeline
// and text.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core.h"
#include "core_state.h"
#include "device.h"
#include "program_exit.h"
#include "recording_device.h"

namespace {

struct line_t {
    int x0, y0, x1, y1;
    bool operator==(const line_t&) const = default;
};

std::vector<line_t> drawn() {
    std::vector<line_t> out;
    for (const auto& c : rec.lines()) out.push_back({c.a, c.b, c.c, c.d});
    return out;
}

void PrintTo(const line_t& l, std::ostream* os) {
    *os << "(" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ")";
}

class Core : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A new core on the recording device made anew.
    void fresh(bool has_style = true, bool has_width = true, int unit = 3) {
        recording_reset(has_style, has_width, unit);
        core = graphics_core(recording());
    }
    graphics_core core{recording()};
    // Everything at its initial value, parallel projection, device open.
    void initial_parallel_segment() {
        core.create_temporary_segment(1);
        rec.calls.clear();
    }
    // The perspective example: NDC space 1 x 1, window -1..1, eye 10 units
    // in front of the origin along +z, looking down -z.
    void perspective_example(bool window_clipping) {
        core.set_ndc_space_2(1, 1);
        core.set_viewport_3(0, 1, 0, 1, 0, 1);
        core.set_window(-1, 1, -1, 1);
        core.set_view_reference_point(0, 0, 0);
        core.set_view_plane_normal(0, 0, -1);
        core.set_view_up_3(0, 1, 0);
        core.set_projection_perspective(0, 0, 10);
        core.set_window_clipping(window_clipping);
        core.create_temporary_segment(1);
        rec.calls.clear();
    }
    // The device point of a world point, as text output places it.
    std::pair<int, int> device_point(double x, double y, double z) {
        rec.calls.clear();
        core.move_abs_3(x, y, z);
        core.text("p");
        for (const auto& c : rec.calls)
            if (c.what == "move") return {c.a, c.b};
        return {-99999, -99999};
    }
};

// ---- control, attributes, inquiry -----------------------------------------

TEST_F(Core, AttributesAreClampedNeverRejected) {
    struct {
        void (graphics_core::*set)(int);
        const int* stored_in;
        int given, stored;
    } cases[] = {
        {&graphics_core::set_linestyle, &core.line_style, -3, 0},    {&graphics_core::set_linestyle, &core.line_style, 12, 9},
        {&graphics_core::set_linestyle, &core.line_style, 4, 4},     {&graphics_core::set_linewidth, &core.line_width, 0, 1},
        {&graphics_core::set_linewidth, &core.line_width, 40, 25},   {&graphics_core::set_linewidth, &core.line_width, 7, 7},
        {&graphics_core::set_marker_symbol, &core.marker_symbol, 0, 1},
        {&graphics_core::set_marker_symbol, &core.marker_symbol, 10, 9},
    };
    for (const auto& c : cases) {
        (core.*c.set)(c.given);
        EXPECT_EQ(*c.stored_in, c.stored) << "given " << c.given;
    }
}

TEST_F(Core, LineWidthIsZeroUntilFirstSet) { EXPECT_EQ(core.line_width, 0); }

TEST_F(Core, DeviceIsInitialisedOnceAndReopenedAfterTermination) {
    core.initialize_core(0, 0, 3);
    core.initialize_view_surface(1);
    core.prepare_markers(1);
    core.set_window_clipping(1);
    EXPECT_EQ(rec.init_count, 1);
    core.terminate_view_surface(1);
    core.terminate_view_surface(1);
    EXPECT_EQ(rec.close_count, 1);
    // The next drawing call opens the device again.
    core.line_abs_3(0.5, 0.5, 0);
    EXPECT_EQ(rec.init_count, 2);
    EXPECT_GE(rec.count("line"), 1);
}

TEST_F(Core, NewFrameCallsEndPageEvenOnClosedDevice) {
    core.new_frame();
    EXPECT_EQ(rec.count("end_page"), 1);
    EXPECT_EQ(rec.init_count, 0);
}

TEST_F(Core, LevelWarningOnlyAboveLevelOne) {
    char path[] = "/tmp/zelk_core_inXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "xy", 2), 2);
    close(fd);
    ASSERT_TRUE(freopen(path, "r", stdin));

    testing::internal::CaptureStdout();
    core.initialize_core(1, 1, 3);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    core.initialize_core(2, 0, 3);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: no retained segments or input primitives supported\n\n");
    EXPECT_EQ(getchar(), 'y') << "exactly one character is consumed";
    EXPECT_EQ(rec.init_count, 1);
    remove(path);
}

TEST_F(Core, SegmentOpenBetweenCreateAndClose) {
    EXPECT_EQ(core.segment_open, 0);
    core.create_temporary_segment(1);
    EXPECT_EQ(core.segment_open, 1);
    core.close_temporary_segment();
    EXPECT_EQ(core.segment_open, 0);
}

TEST_F(Core, SegmentStartsSolidAndThinAtTheOrigin) {
    core.set_linestyle(3);
    core.set_linewidth(5);
    core.move_abs_3(4, 5, 6);
    core.create_temporary_segment(1);
    EXPECT_EQ(core.line_style, 0);
    EXPECT_EQ(core.line_width, 1);
    EXPECT_EQ(core.current_position.x, 0);
    EXPECT_EQ(core.current_position.y, 0);
    EXPECT_EQ(core.current_position.z, 0);
}

// ---- viewing transformation ------------------------------------------------

TEST_F(Core, InitialValuesParallelExample) {
    initial_parallel_segment();
    const int* vp = core.device_viewport;
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 2375);
    EXPECT_EQ(vp[2], 0);
    EXPECT_EQ(vp[3], 2549);
    core.move_abs_3(0, 0, 0);
    EXPECT_NEAR(core.current.X, 0, 1e-9);
    EXPECT_NEAR(core.current.Y, 2549, 1e-9);
    core.move_abs_3(1, 1, 0);
    EXPECT_NEAR(core.current.X, 2375.28, 1e-9);
    EXPECT_NEAR(core.current.Y, 0, 1e-9);
    EXPECT_EQ(core.device_position[0], 2375);
    EXPECT_EQ(core.device_position[1], 0);
}

TEST_F(Core, NdcSpaceOfDeviceShapeUsesSecondBranch) {
    core.set_ndc_space_2(1, 0.72);
    core.set_viewport_3(0, 1, 0, 0.72, 0, 1);
    core.create_temporary_segment(1);
    EXPECT_EQ(core.device_viewport[1], 3299);
    EXPECT_NEAR(core.device_viewport[3], 2549, 1);
    // The window's top right corner lands on the device's top right corner.
    core.move_abs_3(1, 1, 0);
    EXPECT_NEAR(core.current.X, 3299, 1e-6);
    EXPECT_NEAR(core.current.Y, 0, 1e-6);
}

TEST_F(Core, PerspectiveExampleMatrixAndPoints) {
    perspective_example(true);
    const double(*M)[4] = core.view_matrix;
    const double expected[3][4] = {{-1187.64, 0, -118.764, 1187.64},
                                   {0, -1274.5, -127.45, 1274.5},
                                   {0, 0, -0.1, 1}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(M[r][c], expected[r][c], 1e-9) << r << "," << c;
    EXPECT_EQ(device_point(0, 0, 0), std::make_pair(1187, 1274));
    EXPECT_EQ(device_point(0, 1, 0), std::make_pair(1187, 0));
    EXPECT_EQ(device_point(1, 0, 0), std::make_pair(0, 1274));
    EXPECT_EQ(device_point(1, 0, -10), std::make_pair(593, 1274));
}

TEST_F(Core, ViewportToleranceAndItsMessage) {
    core.set_viewport_3(0, 1.0005, 0, 1, 0, 1);
    testing::internal::CaptureStdout();
    core.create_temporary_segment(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    core.set_viewport_3(0, 1.002, 0, 1, 0, 1);
    testing::internal::CaptureStdout();
    core.create_temporary_segment(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "invalid viewport\n"
              "\n need 0 <= 0.000000=vp_xmin < 1.002000=vp_xmax <= 1.000000=ndc_width"
              "\n  and 0 <= 0.000000=vp_ymin < 1.000000=vp_ymax <= 1.000000=ndc_height");
    EXPECT_EQ(core.vp_xmax, 1.0);
}

TEST_F(Core, SubstitutesPersistOrApplyToOneSegment) {
    // An up vector without length is replaced for good.
    core.set_view_up_3(0, 0, 0);
    testing::internal::CaptureStdout();
    core.create_temporary_segment(1);
    core.create_temporary_segment(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "up vector has no length\n\n");
    EXPECT_EQ(core.view_up.y, 1.0);

    // A normal along the up vector is replaced in each segment only.
    core.set_view_plane_normal(0, 1, 0);
    testing::internal::CaptureStdout();
    core.create_temporary_segment(1);
    core.create_temporary_segment(1);
    const std::string same = "view plane normal and up vector are in same direction\n\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), same + same);
    EXPECT_EQ(core.view_plane_normal.y, 1.0);

    // u = (1, 0, 0), v = (0, 1, 0): the parallel initial mapping.
    core.move_abs_3(1, 1, 0);
    EXPECT_EQ(core.device_position[0], 2375);
}

TEST_F(Core, BadParameterMessagesExactly) {
    struct {
        const char* name;
        void (*setup)(graphics_core&);
        const char* message;
    } cases[] = {
        {"normal", [](graphics_core& core) { core.set_view_plane_normal(0, 0, 0); }, "view plane normal has no length\n\n"},
        {"projection", [](graphics_core& core) { core.set_projection_perspective(0, 0, 0); },
         "parallel/perspective vector has no length\n\n"},
        {"ndc",
         [](graphics_core& core) {
             core.set_ndc_space_2(0, 1);
             core.set_viewport_3(0, 1, 0, 1, 0, 1);
         },
         "invalid ndc coordinate limits\n"},
        {"unprojectable",
         [](graphics_core& core) {
             core.set_view_plane_normal(0, 0, 1);
             core.set_projection_perspective(1, 0, 0);
         },
         "can't project view reference point onto view plane \n\n"},
        {"window", [](graphics_core& core) { core.set_window(1, 1, 0, 1); }, "window has no width or height\n\n"},
    };
    for (const auto& c : cases) {
        fresh();
        c.setup(core);
        testing::internal::CaptureStdout();
        core.create_temporary_segment(1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.name;
        // Whatever the substitute, the transformation stays finite.
        for (auto& row : core.view_matrix)
            for (double m : row) EXPECT_TRUE(std::isfinite(m)) << c.name;
    }
    // The projection vector substitute is stored.
    fresh();
    core.set_projection_perspective(0, 0, 0);
    testing::internal::CaptureStdout();
    core.create_temporary_segment(1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(core.projection_vector.z, 1.0);
}

TEST_F(Core, CoordinateSystemTypeNegatesDirections) {
    core.set_coordinate_system_type(1);
    core.set_view_plane_normal(0, 0, 1);
    EXPECT_EQ(core.view_plane_normal.z, -1.0);
    core.set_coordinate_system_type(0);
    core.set_view_plane_normal(0, 0, 1);
    EXPECT_EQ(core.view_plane_normal.z, 1.0);
}

TEST_F(Core, NdcSpaceShrinksViewport) {
    core.set_viewport_3(0, 1, 0, 1, 0, 1);
    core.set_ndc_space_2(1, 0.5);
    EXPECT_EQ(core.vp_xmax, 1.0);
    EXPECT_EQ(core.vp_ymax, 0.5);
}

// ---- primitives and clipping -----------------------------------------------

TEST_F(Core, ClipPlaneMovesOutsideEndToThePlane) {
    clip_plane_t plane{1, 0, 0, 1};
    hpoint p{0.5, 3, 1}, q{2, 6, 4};
    EXPECT_FALSE(clip_plane(p, q, plane));
    EXPECT_DOUBLE_EQ(p.X, 1.0);
    EXPECT_DOUBLE_EQ(p.Y, 4.0);
    EXPECT_DOUBLE_EQ(p.Z, 2.0);
    EXPECT_DOUBLE_EQ(q.X, 2.0);

    // The same with the ends given the other way round.
    hpoint a{2, 6, 4}, b{0.5, 3, 1};
    EXPECT_FALSE(clip_plane(a, b, plane));
    EXPECT_DOUBLE_EQ(b.X, 1.0);
    EXPECT_DOUBLE_EQ(a.X, 2.0);

    hpoint in0{1.5, 0, 0}, in1{3, 0, 0};
    EXPECT_FALSE(clip_plane(in0, in1, plane));
    EXPECT_EQ(in0.X, 1.5);

    // An endpoint exactly on the plane counts as outside when both are.
    hpoint out0{0.5, 0, 0}, on{1, 0, 0};
    EXPECT_TRUE(clip_plane(out0, on, plane));
}

TEST_F(Core, MarkerScalingExample) {
    core.prepare_markers(1);
    const marker_stroke* m = core.markers;
    // Symbol 2 (plus): strokes 1 and 2.
    EXPECT_EQ(m[1].y0, -12);
    EXPECT_EQ(m[1].y1, 12);
    EXPECT_EQ(m[2].x0, -11);
    EXPECT_EQ(m[2].x1, 11);
    core.prepare_markers(1);  // once per run
    EXPECT_EQ(m[2].x0, -11);
}

TEST_F(Core, MarkerOnlyItsPositionIsClipped) {
    core.prepare_markers(1);
    core.set_window_clipping(1);
    core.set_marker_symbol(1);
    initial_parallel_segment();
    const double per_unit = 2375.28;  // device x per world x in this set-up
    core.marker_abs_3(2375.5 / per_unit, 0.5, 0);
    ASSERT_EQ(rec.count("line"), 1);
    EXPECT_EQ(drawn()[0].x0, 2375);
    EXPECT_EQ(drawn()[0].x0, drawn()[0].x1) << "symbol 1 is one zero-length stroke";
    rec.calls.clear();
    core.marker_abs_3(2376.5 / per_unit, 0.5, 0);
    EXPECT_EQ(rec.count("line"), 0);
    // Its strokes may reach past the viewport.
    core.set_marker_symbol(2);
    core.marker_abs_3(2375.5 / per_unit, 0.5, 0);
    ASSERT_EQ(rec.count("line"), 2);
    EXPECT_EQ(drawn()[1].x1, 2375 + 11);
}

TEST_F(Core, MarkerIsDrawnSolidOnDashingDevice) {
    initial_parallel_segment();
    core.set_linestyle(2);
    core.set_marker_symbol(5);
    rec.calls.clear();
    core.marker_abs_3(0.5, 0.5, 0);
    ASSERT_GE(rec.calls.size(), 4u);
    EXPECT_EQ(rec.calls[0].what, "linestyle");
    EXPECT_EQ(rec.calls[0].a, 0);
    EXPECT_EQ(rec.calls[1].what, "line");
    EXPECT_EQ(rec.calls[2].what, "line");
    bool restored = false;
    for (size_t i = 3; i < rec.calls.size(); i++)
        restored |= rec.calls[i].what == "linestyle" && rec.calls[i].a == 2;
    EXPECT_TRUE(restored);
}

TEST_F(Core, LineThroughTheEyeIsCutByTheViewingPyramid) {
    perspective_example(true);
    core.move_abs_3(0, 0, 0);
    core.line_abs_3(5, 0, 20);  // ends behind the centre of projection
    ASSERT_EQ(rec.count("line"), 1);
    line_t l = drawn()[0];
    const int* vp = core.device_viewport;
    // The visible part runs from the middle to the edge of the viewport.
    bool from_middle = (l.x0 == 1187 && l.y0 == 1274) || (l.x1 == 1187 && l.y1 == 1274);
    EXPECT_TRUE(from_middle);
    for (int x : {l.x0, l.x1}) EXPECT_TRUE(x >= vp[0] && x <= vp[1]);
    EXPECT_TRUE(l.x0 == vp[0] || l.x1 == vp[0] || l.x0 == vp[1] || l.x1 == vp[1]);

    fresh();
    perspective_example(false);
    core.move_abs_3(0, 0, 0);
    core.line_abs_3(5, 0, 20);
    EXPECT_EQ(rec.count("line"), 0);
}

// A polyline given at once is drawn as its lines one by one: the same
// device lines, the same current point and projection after it, the same
// note of how near a unit's edge it came; in parallel and in perspective,
// through and behind the eye, with and without the viewing pyramid, solid
// (whose segments the core clips and hands over many at once) and dashed,
// and over more points than the core projects in one block.
TEST_F(Core, APolylineIsDrawnAsItsLinesOneByOne) {
    std::vector<double> points;
    for (int i = 0; i < 300; i++) {
        const double t = i * 0.05;
        // A spiral that comes toward the eye (at z = 10) and passes it.
        points.insert(points.end(), {0.8 * std::cos(t * 3), 0.7 * std::sin(t * 2.3), -5 + 0.06 * i});
    }
    // Back in front, and a line that ends behind the eye whose near part
    // is in sight (as in the test above), then on from in front.
    points.insert(points.end(), {0, 0, 0, 5, 0, 20, 0.3, 0.2, 0.1, 0, 0, 0});
    for (const int style : {0, 2})
    for (const int setting : {0, 1, 2}) {  // parallel; perspective with and without the pyramid
        SCOPED_TRACE("style " + std::to_string(style));
        std::vector<line_t> lines[2];
        std::pair<int, int> after[2];
        double nearest[2];
        for (int batch = 0; batch < 2; batch++) {
            fresh();
            if (setting == 0)
                initial_parallel_segment();
            else
                perspective_example(setting == 1);
            core.set_linestyle(style);  // (dashes: the pipeline's state runs on from line to line)
            core.move_abs_3(points[0], points[1], points[2]);
            if (batch) {
                core.polyline_abs_3(points.data() + 3, points.size() / 3 - 1);
            } else {
                for (size_t i = 3; i < points.size(); i += 3) core.line_abs_3(points[i], points[i + 1], points[i + 2]);
            }
            lines[batch] = drawn();
            nearest[batch] = core.nearest_edge;
            core.line_abs_3(0.1, 0.2, 0.3);  // on from where it ended
            const std::vector<line_t> all = drawn();
            after[batch] = all.empty() ? std::pair<int, int>{-1, -1} : std::pair<int, int>{all.back().x0, all.back().y0};
        }
        EXPECT_GT(lines[0].size(), 100u) << "setting " << setting;
        EXPECT_EQ(lines[0], lines[1]) << "setting " << setting;
        EXPECT_EQ(nearest[0], nearest[1]) << "setting " << setting;
        EXPECT_EQ(after[0], after[1]) << "setting " << setting;
    }
}

// ---- line pipeline -----------------------------------------------------------

TEST_F(Core, ApproxLength) {
    core.aspect10 = 10;
    EXPECT_EQ(core.approx_length(100, 0), 100);
    EXPECT_EQ(core.approx_length(0, 100), 100);
    EXPECT_EQ(core.approx_length(30, 40), 45);
    EXPECT_EQ(core.approx_length(-30, -40), 45);
    EXPECT_EQ(core.approx_length(0, 0), 0);
}

TEST_F(Core, AspectIsRaisedToTen) {
    core.setup_pipeline();  // 10 * 0.72 * 3300 / 2550 = 9.3
    EXPECT_EQ(core.aspect10, 10);
    rec.x_pixels = 6000;
    core.terminate_view_surface(1);
    core.setup_pipeline();  // 10 * 0.72 * 6000 / 2550 = 16.9
    EXPECT_EQ(core.aspect10, 16);
}

TEST_F(Core, SoftwareDashExample) {
    fresh(false, true, 3);
    core.set_linewidth(1);
    core.set_linestyle(1);
    for (int j = 0; j < 8; j++) EXPECT_EQ(core.dash_pattern[j], j % 2 ? 27 : 18);
    rec.calls.clear();
    core.pipeline_entry(0, 0, 100, 0);
    EXPECT_EQ(drawn(), (std::vector<line_t>{{0, 0, 18, 0}, {36, 0, 63, 0}, {81, 0, 100, 0}}));
    EXPECT_EQ(core.dash_left, 8);
    EXPECT_EQ(core.dash_index, 5);
    // The pattern runs on into the next segment: 8 more units of dash.
    rec.calls.clear();
    core.pipeline_entry(100, 0, 200, 0);
    ASSERT_FALSE(drawn().empty());
    EXPECT_EQ(drawn()[0], (line_t{100, 0, 108, 0}));
}

TEST_F(Core, SoftwareWidthExample) {
    fresh(true, false, 3);
    core.set_linestyle(0);
    core.set_linewidth(2);
    rec.calls.clear();
    core.pipeline_entry(0, 0, 100, 0);
    EXPECT_EQ(drawn(), (std::vector<line_t>{
                           {0, 0, 0, 3}, {0, 3, 100, 3}, {0, 0, 100, 0}, {100, 3, 100, 0}}));
}

TEST_F(Core, HardwareOrSoftwareForEachDevice) {
    struct {
        bool has_style, has_width;
        int style, width;
        int expect_linestyle;  // last value sent, -1: entry never called
        int expect_linewidth;
        bool software;  // the line reaches the device as several pieces
    } cases[] = {
        {true, true, 2, 3, 2, 3, false},     // both in hardware
        {true, false, 2, 3, 0, -1, true},    // wide dashed: all in software
        {true, false, 2, 1, 2, -1, false},   // thin dashed: hardware dashes
        {false, true, 2, 3, -1, 1, true},    // wide dashed: all in software
        {false, true, 0, 3, -1, 3, false},   // wide solid: hardware width
        {false, false, 2, 1, -1, -1, true},  // software dashes
        {false, false, 0, 4, -1, -1, true},  // software width
        {false, false, 0, 1, -1, -1, false},
    };
    for (const auto& c : cases) {
        fresh(c.has_style, c.has_width, 3);
        core.set_linewidth(c.width);
        core.set_linestyle(c.style);
        int style_sent = -1, width_sent = -1;
        for (const auto& call : rec.calls) {
            if (call.what == "linestyle") style_sent = call.a;
            if (call.what == "linewidth") width_sent = call.a;
        }
        rec.calls.clear();
        core.pipeline_entry(0, 0, 1000, 0);
        const char* label = c.has_style ? (c.has_width ? "both" : "style only")
                                        : (c.has_width ? "width only" : "neither");
        SCOPED_TRACE(std::string(label) + " style " + std::to_string(c.style) + " width " +
                     std::to_string(c.width));
        EXPECT_EQ(style_sent, c.expect_linestyle);
        EXPECT_EQ(width_sent, c.expect_linewidth);
        EXPECT_EQ(rec.count("line") > 1, c.software);
    }
}

TEST_F(Core, ClippedSegmentsArriveTopDown) {
    core.set_window_clipping(1);
    initial_parallel_segment();
    core.pipeline_entry(100, 200, 50, 10);
    core.pipeline_entry(100, 5, 50, 5);
    EXPECT_EQ(drawn(), (std::vector<line_t>{{50, 10, 100, 200}, {50, 5, 100, 5}}));
}

TEST_F(Core, ViewportClippingCutsWithTruncatingDivision) {
    core.set_window_clipping(1);
    initial_parallel_segment();
    core.pipeline_entry(-10, 0, -1, 30);  // wholly left of x_lo
    core.pipeline_entry(-10, 0, 20, 31);
    core.pipeline_entry(2000, 2000, 3000, 3000);  // crosses the right and bottom edges
    EXPECT_EQ(drawn(), (std::vector<line_t>{{0, 10, 20, 31}, {2000, 2000, 2375, 2375}}));
}

TEST_F(Core, ClippedRightToLeftDashesStartAtCallersStart) {
    fresh(false, true, 3);
    core.set_window_clipping(1);
    initial_parallel_segment();
    core.set_linestyle(1);
    rec.calls.clear();
    core.pipeline_entry(110, 10, -10, 10);
    EXPECT_EQ(drawn(),
              (std::vector<line_t>{{110, 10, 92, 10}, {74, 10, 47, 10}, {29, 10, 2, 10}}));
}

TEST_F(Core, ZeroLengthSegmentsMakeNoDashesOrStrokes) {
    fresh(false, false, 3);
    core.set_linestyle(1);
    core.set_linewidth(1);
    rec.calls.clear();
    core.pipeline_entry(5, 5, 5, 5);
    EXPECT_EQ(rec.count("line"), 0);
    core.set_linestyle(0);
    core.set_linewidth(3);
    rec.calls.clear();
    core.pipeline_entry(5, 5, 5, 5);
    EXPECT_EQ(rec.count("line"), 0);
}

TEST_F(Core, LargeDevicesDoNotWrap) {
    fresh(false, false, 12);
    rec.x_pixels = 30000;
    rec.y_pixels = 21600;
    core.set_linewidth(25);
    core.set_linestyle(9);
    rec.calls.clear();
    core.pipeline_entry(0, 100, 30000, 100);
    // Dashes of (10 + 25) * 12 = 420 units and more, each a bundle of 25
    // strokes 12 units apart with two caps.
    auto lines = drawn();
    ASSERT_FALSE(lines.empty());
    for (const auto& l : lines) {
        EXPECT_GE(l.x0, 0);
        EXPECT_LE(l.x1, 30000);
        EXPECT_LE(std::abs(l.y0 - 100), 150);
    }
    core.set_linestyle(0);
    rec.calls.clear();
    core.pipeline_entry(0, 100, 30000, 100);
    EXPECT_EQ(rec.count("line"), 25 + 2);
}

TEST_F(Core, DeviceCoordinatesAreClampedNotWrapped) {
    EXPECT_EQ(to_device(1e12), DEV_COORD_LIMIT);
    EXPECT_EQ(to_device(-1e12), -DEV_COORD_LIMIT);
    EXPECT_EQ(to_device(NAN), 0);
    EXPECT_EQ(to_device(-12.9), -12);
    EXPECT_EQ(to_device(40000.7), 40000);
}

// ---- text ------------------------------------------------------------------

TEST_F(Core, BlankTextDrawsNothing) {
    initial_parallel_segment();
    core.move_abs_3(0.5, 0.5, 0);
    core.text("");
    core.text("  \t");
    EXPECT_TRUE(rec.calls.empty());
    core.text("  a");
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].what, "move");
    EXPECT_EQ(rec.calls[1].what, "text");
    EXPECT_EQ(rec.calls[1].text, "  a");
}

TEST_F(Core, TextReferencePointIsClipped) {
    core.set_window_clipping(1);
    initial_parallel_segment();
    const double per_unit = 2375.28;
    core.move_abs_3(2375.5 / per_unit, 0.5, 0);
    core.text("edge");
    EXPECT_EQ(rec.count("text"), 1);
    core.move_abs_3(2376.5 / per_unit, 0.5, 0);
    core.text("past");
    EXPECT_EQ(rec.count("text"), 1);
}

TEST_F(Core, TextBehindTheEyeIsNotDrawn) {
    perspective_example(true);
    core.move_abs_3(0, 0, 20);
    core.text("behind");
    EXPECT_EQ(rec.count("text"), 0);
}

TEST_F(Core, TextKeepsCurrentPosition) {
    initial_parallel_segment();
    core.move_abs_3(0.25, 0.25, 0);
    core.text("label");
    core.line_abs_3(0.5, 0.25, 0);
    ASSERT_EQ(rec.count("line"), 1);
    EXPECT_EQ(drawn()[0].x0, 593);
}

// The process writing a screen's view is ended with the run: sent the
// signal (and woken, if it was stopped), and waited for, so that it is gone
// when the run ends; with none, nothing happens.
TEST(WriterProcess, EndsWithTheRun) {
    end_writer_process(SIGTERM);  // none: nothing
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "running");
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (;;) pause();
        }
        if (stopped) {
            kill(writer, SIGSTOP);
            int status;
            ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
            ASSERT_TRUE(WIFSTOPPED(status));
        }
        set_writer_process(writer);
        end_writer_process(SIGHUP);
        // Already waited for: no such child any more.
        errno = 0;
        EXPECT_EQ(waitpid(writer, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        end_writer_process(SIGHUP);  // (forgotten: nothing)
    }
}

}  // namespace

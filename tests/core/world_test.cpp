// The core and a device that draws the scene itself from any view (a page
// that turns): it is given the 3D lines, markers and labels in world
// coordinates, whole, wherever the view of the moment puts them.
#include <gtest/gtest.h>

#include <string>

#include "core.h"
#include "device.h"
#include "recording_device.h"

namespace {

class World : public ::testing::Test {
protected:
    void SetUp() override {
        recording_reset();
        recording_world(true);
        core = graphics_core(recording());
        // The eye 10 units in front of the origin along +z, looking down -z;
        // the window -1..1.
        core.set_ndc_space_2(1, 1);
        core.set_viewport_3(0, 1, 0, 1, 0, 1);
        core.set_window(-1, 1, -1, 1);
        core.set_view_reference_point(0, 0, 0);
        core.set_view_plane_normal(0, 0, -1);
        core.set_view_up_3(0, 1, 0);
        core.set_projection_perspective(0, 0, 10);
        core.set_window_clipping(1);
        core.prepare_markers(1);
        core.create_temporary_segment(1);
        rec.calls.clear();
    }
    void TearDown() override { recording_world(false); }
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& c : rec.calls) out.push_back(c.what + (c.text.empty() ? "" : " " + c.text));
        return out;
    }
    graphics_core core{recording()};
};

TEST_F(World, LinesGoWholeInWorldCoordinatesAndNeverAsDeviceLines) {
    // Inside the window, far outside it, and through the eye: each as given.
    const struct {
        double from[3], to[3];
        const char* want;
    } cases[] = {
        {{0, 0, 0}, {0.5, 0.25, 0}, "world_line 0 0 0 0.5 0.25 0"},
        {{0.5, 0.25, 0}, {40, -30, 2}, "world_line 0.5 0.25 0 40 -30 2"},
        {{40, -30, 2}, {0, 0, 20}, "world_line 40 -30 2 0 0 20"},
    };
    core.move_abs_3(0, 0, 0);
    for (const auto& c : cases) {
        rec.calls.clear();
        core.line_abs_3(c.to[0], c.to[1], c.to[2]);
        EXPECT_EQ(calls(), std::vector<std::string>{c.want});
    }
    EXPECT_EQ(rec.count("line"), 0);
}

TEST_F(World, AMarkerIsItsPointAndItsStrokesAroundIt) {
    core.set_marker_symbol(2);  // a plus: two strokes
    for (double x : {0.25, 50.0}) {  // in sight, and far outside the window
        rec.calls.clear();
        core.marker_abs_3(x, 0.5, 1);
        ASSERT_EQ(rec.calls.size(), 4u) << testing::PrintToString(calls());
        EXPECT_EQ(rec.calls[0].what, "world_point");
        EXPECT_EQ(rec.calls[0].text, (x == 50 ? "50" : "0.25") + std::string(" 0.5 1"));
        // The strokes as offsets from the point: the symbol's own table.
        const marker_stroke* m = core.markers;
        EXPECT_EQ(rec.calls[1].what, "line");
        EXPECT_EQ((std::vector<int>{rec.calls[1].a, rec.calls[1].b, rec.calls[1].c, rec.calls[1].d}),
                  (std::vector<int>{m[1].x0, m[1].y0, m[1].x1, m[1].y1}));
        EXPECT_EQ(rec.calls[2].what, "line");
        EXPECT_EQ(rec.calls[3].what, "world_end");
    }
}

TEST_F(World, ALabelAtTheCurrentPositionGoesWithIt) {
    core.move_abs_3(30, 0, 0);  // outside the window: still given
    core.text("far");
    EXPECT_EQ(calls(), (std::vector<std::string>{"world_point 30 0 0", "move", "text far", "world_end"}));
    EXPECT_EQ(rec.calls[1].a, 0);
    EXPECT_EQ(rec.calls[1].b, 0);
}

TEST_F(World, ALabelPlacedBesideAPointGoesWithThePoint) {
    core.move_abs_3(0.25, 0.5, 1);
    int at[2];
    ASSERT_TRUE(core.current_device_point(at));
    rec.calls.clear();
    core.text_at(at[0] - 40, at[1] + 7, "left of it");
    ASSERT_EQ(calls(), (std::vector<std::string>{"world_point 0.25 0.5 1", "move", "text left of it", "world_end"}));
    EXPECT_EQ(rec.calls[0].a, at[0]);
    EXPECT_EQ(rec.calls[0].b, at[1]);
    EXPECT_EQ(rec.calls[1].a, at[0] - 40);
    EXPECT_EQ(rec.calls[1].b, at[1] + 7);
    // What the viewer lays out on the page itself stays on the page.
    rec.calls.clear();
    core.text_at(100, 200, "a title");
    EXPECT_EQ(calls(), (std::vector<std::string>{"move", "text a title"}));
    core.line_at(1, 2, 3, 4);
    EXPECT_EQ(rec.count("line"), 1);
    EXPECT_EQ(rec.count("world_point"), 0);
}

TEST_F(World, WithoutTheEntriesTheDeviceGetsThePictureAsAlways) {
    recording_world(false);
    core.move_abs_3(0, 0, 0);
    core.line_abs_3(0.5, 0.25, 0);
    core.set_marker_symbol(2);
    core.marker_abs_3(0.25, 0.5, 1);
    core.text("label");
    for (const auto& c : rec.calls) EXPECT_EQ(c.what.rfind("world", 0), std::string::npos) << c.what;
    EXPECT_EQ(rec.count("line"), 1 + 2);  // the line, the marker's strokes
    EXPECT_EQ(rec.count("text"), 1);
}

}  // namespace

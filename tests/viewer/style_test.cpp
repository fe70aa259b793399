// Styles as a person writes them: the words of a --style value, CSS colour
// names, and what a device with pens alone draws a colour with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style.h"

namespace {

TEST(Style, ColoursByNameAndByValue) {
    const struct {
        const char* text;
        double rgb[3];
    } cases[] = {
        {"red", {1, 0, 0}},
        {"RebeccaPurple", {0x66 / 255.0, 0x33 / 255.0, 0x99 / 255.0}},
        {"darkslategray", {0x2f / 255.0, 0x4f / 255.0, 0x4f / 255.0}},
        {"green", {0, 128 / 255.0, 0}},  // CSS's green, not X11's
        {"#1f77b4", {0x1f / 255.0, 0x77 / 255.0, 0xb4 / 255.0}},
        {"#abc", {0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double rgb[3] = {-1, -1, -1};
        ASSERT_TRUE(colour_by_name(c.text, rgb));
        for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(rgb[i], c.rgb[i]);
    }
    for (const char* wrong : {"reddish", "#12345", "#ggg", "", "#"}) {
        double rgb[3];
        EXPECT_FALSE(colour_by_name(wrong, rgb)) << wrong;
    }
}

TEST(Style, TheWordsOfALook) {
    std::vector<look> looks;
    std::string why;
    ASSERT_TRUE(parse_looks("red, #1f77b4 2pt dashed,points circle 4pt, dotted", looks, why)) << why;
    ASSERT_EQ(looks.size(), 4u);
    EXPECT_TRUE(looks[0].has_colour);
    EXPECT_EQ(looks[0].rgb[0], 1);
    EXPECT_FALSE(looks[0].points);
    EXPECT_EQ(looks[1].width_pt, 2);
    EXPECT_EQ(looks[1].dash, 1);
    EXPECT_TRUE(looks[2].points);
    EXPECT_EQ(looks[2].marker, 4);
    EXPECT_EQ(looks[2].size_pt, 4);  // a length with points is the marker's size
    EXPECT_EQ(looks[2].width_pt, 0);
    EXPECT_FALSE(looks[3].has_colour);
    EXPECT_EQ(looks[3].dash, 3);
    for (const char* wrong : {"red,", "red blu", "2furlongs", "points -3pt", ""}) {
        EXPECT_FALSE(parse_looks(wrong, looks, why)) << wrong;
        EXPECT_FALSE(why.empty());
    }
}

TEST(Style, APenForEachColourIsTheNearest) {
    const struct {
        const char* name;
        int pen;
    } cases[] = {{"black", 0}, {"#1f77b4", 1}, {"red", 2}, {"green", 3}, {"orange", 4}, {"gray", 5}};
    for (const auto& c : cases) {
        double rgb[3];
        ASSERT_TRUE(colour_by_name(c.name, rgb));
        EXPECT_EQ(nearest_pen(rgb), c.pen) << c.name;
    }
}

TEST(Style, LengthsAsTheCoreDrawsThem) {
    EXPECT_EQ(width_steps(0.1), 1);   // never thinner than a step
    EXPECT_EQ(width_steps(2), 3);     // 2.16 points
    EXPECT_EQ(width_steps(100), 25);  // the widest
    EXPECT_DOUBLE_EQ(marker_scale(5.76), 1);
}

}  // namespace

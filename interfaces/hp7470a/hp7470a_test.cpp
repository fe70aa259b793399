// The HP 7470A interface: set-up dialogue and HP-GL output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common.h"
#include "device.h"
#include "hp7470a.h"
#include "hp7470a_testing.h"
#include "interface_test.h"

namespace {

class Hp : public InterfaceTest {};

// Three empty answers cover velocity, margins and size; the output file is named without a
// question.
TEST_F(Hp, DefaultAnswers) {
    EXPECT_EQ(init("\n\n\n"),
              "\noutput written to alpha.hp\n"
              "\nEnter pen velocity                 (default 38 cm/sec): "
              "\nEnter left and top margin in inches \n"
              "                             (default  1.50 and  1.30): "
              "\nEnter width and height of plot area in inches \n"
              "                             (default, 8.000 by 6.200): ");
    EXPECT_EQ(tested().x_pixels, 7999);
    EXPECT_EQ(tested().y_pixels, 6200);
    EXPECT_EQ(tested().ndc_width, 1.0);
    EXPECT_EQ(tested().ndc_height, 6200.0 / 7999.0);
    // \003 is the ETX that DT defines; SI0.170,0.212 comes from the default cell of 100 by 167.
    EXPECT_EQ(close_and_read(),
              "\033.Y DT\003;  DF; \033.R \nVS38;SI0.170,0.212;\nPU0,7200; SP; \033.Z \n");
}

// Plot y runs down from the top: y 6199 is plotter 999 and y 0 is 999 + 6199 = 7198, while x 7998
// is 1499 + 7998 = 9497. The first point needs no PU because the pen already stands there, and a
// zero-length line is still drawn with PD.
TEST_F(Hp, OffsetsPlaceThePlotArea) {
    init("\n\n\n");
    set_pen(0);
    draw_line(0, 6199, 0, 6199);  // the lower left corner, where the pen starts
    draw_line(7998, 0, 7998, 0);  // the upper right corner
    EXPECT_NE(close_and_read().find("SP1;\nPD1499,999,\nPU9497,7198,\nPD9497,7198,"),
              std::string::npos);
}

// Both margin messages appear when both margins are wrong; after a rejected size the question
// offers 8.000 by 6.250.
TEST_F(Hp, RejectedAnswers) {
    struct {
        const char* answers;
        const char* expected;  // printed in this order
    } cases[] = {
        {"\n0.1 2\n\n\n",
         "left margin outside valid range .2 - 10.\n"
         "\nEnter left and top margin in inches \n"
         "                             (default  1.50 and  1.30): "},
        {"\n0.1 0.5\n\n\n",
         "left margin outside valid range .2 - 10.\ntop margin outside valid range 1.3 - 7.2\n"},
        {"\n\n50 5\n\n",
         "width outside valid range 0.1 to 48.000\n"
         "\nEnter width and height of plot area in inches \n"
         "                             (default, 8.000 by 6.250): "},
        {"\n\n5 49\n\n", "height outside valid range 0.1 to 48.000\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        std::string out = init(c.answers);
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.answers << "\n" << out;
        close_device();
    }
    SetUp();
    // 8.004 and 6.2 answer the margins, not the size, so they move the area but leave it 7999 by
    // 6200.
    init("\n\n8.004 6.2\n");
    EXPECT_EQ(tested().x_pixels, 7999);
    EXPECT_EQ(tested().y_pixels, 6200);
    close_device();
}

// Zero, negative, unreadable and empty answers all give the default 38, and 99 is written as
// given. 12.9 from the configuration is truncated to 12 and drops the question.
TEST_F(Hp, Velocity) {
    struct {
        const char* answer;
        const char* written;
    } cases[] = {{"0", "VS38;"}, {"-5", "VS38;"}, {"abc", "VS38;"}, {"99", "VS99;"}, {"", "VS38;"}};
    for (const auto& c : cases) {
        SetUp();
        init(std::string(c.answer) + "\n\n\n");
        EXPECT_NE(close_and_read().find(std::string("\n") + c.written + "SI"), std::string::npos)
            << c.answer;
    }
    SetUp();
    write_file("VORAMHP.CFG", "-v 12.9\n");
    std::string out = init("\n\n");
    EXPECT_EQ(out.find("pen velocity"), std::string::npos);
    EXPECT_NE(close_and_read().find("VS12;"), std::string::npos);
}

// Each line that continues from the pen adds one point to the same PD list; the third line, given
// from its far end, is turned round so it continues too.
TEST_F(Hp, ConnectedLinesContinueOnePenDown) {
    attach(hp7470a_attach);
    set_pen(0);
    draw_line(0, 0, 10, 0);
    draw_line(10, 0, 10, 10);
    EXPECT_EQ(drawn(), "SP1;\nPU1499,7198,\nPD1509,7198,1509,7188,");
    draw_line(10, 20, 10, 10);  // given from its far end
    EXPECT_EQ(drawn(), "SP1;\nPU1499,7198,\nPD1509,7198,1509,7188,1509,7178,");
}

// Colour 9 clamps to SP6, its repeat writes nothing, and −1 gives SP1. Style 7 clamps to 5 and
// writes LT6,3, and style 0 writes LT; only once.
TEST_F(Hp, PensAndLineTypesOnlyOnChange) {
    attach(hp7470a_attach);
    set_pen(9);
    set_pen(9);
    set_pen(-1);
    set_style(1);  // line type 1 is in force at the start
    set_style(7);
    set_style(0);
    set_style(0);
    set_style(3);
    EXPECT_EQ(drawn(), "SP6;SP1;LT6,3;LT;LT4,3;");
}

// Without set_pen, the first line selects pen 1 on its own.
TEST_F(Hp, FirstLineSelectsAPen) {
    attach(hp7470a_attach);
    draw_line(0, 0, 5, 0);
    EXPECT_EQ(drawn().rfind("SP1;", 0), 0u);
}

TEST_F(Hp, LabelsAndCharacters) {
    attach(hp7470a_attach);
    set_pen(2);
    // Tab, newline and DEL become spaces, while the byte 0xe9 passes into the label.
    draw_text("a\tb\nc\x7f\xe9");
    EXPECT_EQ(drawn(), "SP3;LBa b c \xe9\003\n");
    draw_line(0, 0, 10, 0);  // the pen is unknown after a label
    EXPECT_NE(drawn().find("\003\n\nPU1499,7198,\nPD"), std::string::npos);
    std::string before = drawn();
    // draw_char refuses each of newline, ETX, 0xe9 and DEL.
    for (int c : {10, 3, 0xe9, 127}) draw_char(c);
    EXPECT_EQ(drawn(), before);
    draw_char('Q');
    EXPECT_EQ(drawn(), before + "LBQ\003");
}

TEST_F(Hp, MovesAreClampedAndDroppedAtThePen) {
    attach(hp7470a_attach);
    // 9000 and 7000 clamp to the last column 7998 and the last row 6199, giving 9497,999; the
    // repeated move lands on the pen and writes nothing.
    move_to(9000, 7000);  // right of and below the plot area
    move_to(9000, 7000);
    EXPECT_EQ(drawn(), "PU9497,999,");
}

TEST_F(Hp, CharacterSizeIsClamped) {
    attach(hp7470a_attach);
    // Width 10 clamps to 30 (0.051 cm) and height 8000 clamps to 7100 (9.017 cm).
    set_charsize(10, 8000);
    EXPECT_EQ(drawn(), "SI0.051,9.017;\n");
}

TEST_F(Hp, OutputNames) {
    // The plot goes beside its data.
    mkdir("data", 0700);
    // The output takes the data's directory and base name, with the extension hp.
    tested().output_name = "./data/x.f";
    EXPECT_EQ(init("\n\n\n").rfind("\noutput written to ./data/x.hp\n", 0), 0u);
    close_device();
    EXPECT_TRUE(file_exists("data/x.hp"));

    SetUp();
    // An output name from the configuration becomes the question's default, which adds a fourth
    // answer.
    write_file("VORAMHP.CFG", "+f plot.hp\n");
    EXPECT_EQ(init("\n\n\n\n").rfind("Enter output file                        (default plot.hp): ", 0),
              0u);
    close_device();
    EXPECT_TRUE(file_exists("plot.hp"));
}

TEST_F(Hp, EnvironmentVariables) {
    // An empty set-up string leaves only the separating space; $e in PLOT_SETUP becomes ESC.
    setenv("PLOT_SETUP", "", 1);
    init("\n\n\n");
    EXPECT_EQ(close_and_read().rfind("\033.Y DT\003; \nVS38;", 0), 0u);

    SetUp();
    setenv("PLOT_SETUP", "IN;$eX\\", 1);
    init("\n\n\n");
    EXPECT_EQ(close_and_read().rfind("\033.Y DT\003; IN;\033X\\\n", 0), 0u)
        << "a trailing backslash stays";
    unsetenv("PLOT_SETUP");

    SetUp();
    // An empty PLOT_PORT makes init end the run, which ends_run checks against 1.
    setenv("PLOT_PORT", "", 1);
    EXPECT_TRUE(ends_run([&] { init("\n\n\n"); }, 1));
    unsetenv("PLOT_PORT");
}

TEST_F(Hp, CloseTwice) {
    init("\n\n\n");
    close_device();
    std::string once = read_file("alpha.hp");
    close_device();
    EXPECT_EQ(read_file("alpha.hp"), once);
}

// A 40-inch width gives 39999 columns, and x 39998 plus the 1499 offset is written in full as
// 41497.
TEST_F(Hp, WidePlotsKeepTrueCoordinates) {
    init("\n\n40 5\n");
    EXPECT_EQ(tested().x_pixels, 39999);
    draw_line(39998, 0, 39998, 10);
    EXPECT_NE(close_and_read().find("41497,"), std::string::npos);
}

}  // namespace

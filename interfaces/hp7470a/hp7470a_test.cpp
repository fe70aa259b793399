// The HP 7470A interface: set-up dialogue and HP-GL output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common.h"
#include "device.h"
#include "hp7470a.h"
#include "interface_test.h"

namespace {

class Hp : public InterfaceTest {};

TEST_F(Hp, DefaultAnswers) {
    EXPECT_EQ(init("\n\n\n"),
              "\noutput written to alpha.hp\n"
              "\nEnter pen velocity                 (default 38 cm/sec): "
              "\nEnter left and top margin in inches \n"
              "                             (default  1.50 and  1.30): "
              "\nEnter width and height of plot area in inches \n"
              "                             (default, 8.000 by 6.200): ");
    EXPECT_EQ(dev_x_pixels, 7999);
    EXPECT_EQ(dev_y_pixels, 6200);
    EXPECT_EQ(dev_ndc_width, 1.0);
    EXPECT_EQ(dev_ndc_height, 6200.0 / 7999.0);
    EXPECT_EQ(close_and_read(),
              "\033.Y DT\003;  DF; \033.R \nVS38;SI0.170,0.212;\nPU0,7200; SP; \033.Z \n");
}

TEST_F(Hp, OffsetsPlaceThePlotArea) {
    init("\n\n\n");
    dev_set_color(0);
    dev_table.dev_line(0, 6199, 0, 6199);  // the lower left corner, where the pen starts
    dev_table.dev_line(7998, 0, 7998, 0);  // the upper right corner
    EXPECT_NE(close_and_read().find("SP1;\nPD1499,999,\nPU9497,7198,\nPD9497,7198,"),
              std::string::npos);
}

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
        dev_close();
    }
    SetUp();
    init("\n\n8.004 6.2\n");
    EXPECT_EQ(dev_x_pixels, 7999);
    EXPECT_EQ(dev_y_pixels, 6200);
    dev_close();
}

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

TEST_F(Hp, ConnectedLinesContinueOnePenDown) {
    attach();
    dev_set_color(0);
    dev_table.dev_line(0, 0, 10, 0);
    dev_table.dev_line(10, 0, 10, 10);
    EXPECT_EQ(drawn(), "SP1;\nPU1499,7198,\nPD1509,7198,1509,7188,");
    dev_table.dev_line(10, 20, 10, 10);  // given from its far end
    EXPECT_EQ(drawn(), "SP1;\nPU1499,7198,\nPD1509,7198,1509,7188,1509,7178,");
}

TEST_F(Hp, PensAndLineTypesOnlyOnChange) {
    attach();
    dev_set_color(9);
    dev_set_color(9);
    dev_set_color(-1);
    dev_set_linestyle(1);  // line type 1 is in force at the start
    dev_set_linestyle(7);
    dev_set_linestyle(0);
    dev_set_linestyle(0);
    dev_set_linestyle(3);
    EXPECT_EQ(drawn(), "SP6;SP1;LT6,3;LT;LT4,3;");
}

TEST_F(Hp, FirstLineSelectsAPen) {
    attach();
    dev_table.dev_line(0, 0, 5, 0);
    EXPECT_EQ(drawn().rfind("SP1;", 0), 0u);
}

TEST_F(Hp, LabelsAndCharacters) {
    attach();
    dev_set_color(2);
    dev_table.dev_text("a\tb\nc\x7f\xe9");
    EXPECT_EQ(drawn(), "SP3;LBa b c \xe9\003\n");
    dev_table.dev_line(0, 0, 10, 0);  // the pen is unknown after a label
    EXPECT_NE(drawn().find("\003\n\nPU1499,7198,\nPD"), std::string::npos);
    std::string before = drawn();
    for (int c : {10, 3, 0xe9, 127}) dev_table.dev_char(c);
    EXPECT_EQ(drawn(), before);
    dev_table.dev_char('Q');
    EXPECT_EQ(drawn(), before + "LBQ\003");
}

TEST_F(Hp, MovesAreClampedAndDroppedAtThePen) {
    attach();
    dev_move(9000, 7000);  // right of and below the plot area
    dev_move(9000, 7000);
    EXPECT_EQ(drawn(), "PU9497,999,");
}

TEST_F(Hp, CharacterSizeIsClamped) {
    attach();
    dev_set_charsize(10, 8000);
    EXPECT_EQ(drawn(), "SI0.051,9.017;\n");
}

TEST_F(Hp, OutputNames) {
    // The plot goes beside its data.
    mkdir("data", 0700);
    dev_output_name = "./data/x.f";
    EXPECT_EQ(init("\n\n\n").rfind("\noutput written to ./data/x.hp\n", 0), 0u);
    dev_close();
    EXPECT_TRUE(file_exists("data/x.hp"));

    SetUp();
    write_file("VORAMHP.CFG", "+f plot.hp\n");
    EXPECT_EQ(init("\n\n\n\n").rfind("Enter output file                        (default plot.hp): ", 0),
              0u);
    dev_close();
    EXPECT_TRUE(file_exists("plot.hp"));
}

TEST_F(Hp, EnvironmentVariables) {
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
    EXPECT_EXIT(
        {
            setenv("PLOT_PORT", "", 1);
            init("\n\n\n");
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(Hp, CloseTwice) {
    init("\n\n\n");
    dev_close();
    std::string once = read_file("alpha.hp");
    dev_close();
    EXPECT_EQ(read_file("alpha.hp"), once);
}

TEST_F(Hp, WidePlotsKeepTrueCoordinates) {
    init("\n\n40 5\n");
    EXPECT_EQ(dev_x_pixels, 39999);
    dev_table.dev_line(39998, 0, 39998, 10);
    EXPECT_NE(close_and_read().find("41497,"), std::string::npos);
}

}  // namespace

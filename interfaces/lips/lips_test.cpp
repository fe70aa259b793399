// The LIPS 10 interface: set-up dialogue and printer commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common.h"
#include "device.h"
#include "lips.h"
#include "lips_testing.h"
#include "interface_test.h"

namespace {

// Uses InterfaceTest's helpers to feed answers, draw and read back the command file.
class Lips : public InterfaceTest {};

TEST_F(Lips, DefaultAnswers) {
    // The three empty answers accept the default orientation, margins and size.
    EXPECT_EQ(init("\n\n\n"),
              "\noutput written to alpha.li\n"
              "Portrait or landscape orientation? ('p' or 'l', default l): "
              "\nEnter left and top margin in inches \n"
              "                                 (default 1.500 and 1.125): "
              "\nEnter width and height of plot area in inches \n"
              "maximum for landscape orientation, 9.250 by 7.025\n"
              "                                 (default, 8.000 by 6.250): ");
    EXPECT_EQ(tested().x_pixels, 2399);
    EXPECT_EQ(tested().y_pixels, 1874);
    EXPECT_EQ(tested().ndc_width, 1.0);
    // In landscape the width gets 1.0 and the height its ratio, 1874/2399.
    EXPECT_EQ(tested().ndc_height, 1874.0 / 2399.0);
    // 1.5 and 1.125 inches times 300 give SLM 450 and STM 337.5; with nothing drawn there is no
    // PAGE.
    EXPECT_EQ(close_and_read(),
              "(O] DAF; DAM; UNIT D; SCF; FONT 2;\n"
              "SLM 450.000000; STM 337.500000;\n"
              "SPO L; FONT 3;"
              "SPO P; UNIT I; RPF; EXIT;");
}

TEST_F(Lips, PortraitAnswer) {
    std::string out = init("p\n\n\n\n");
    // The width limit and the portrait default size show in the dialogue.
    EXPECT_NE(out.find("width outside valid range 0.1 to 6.650\n"), std::string::npos);
    EXPECT_NE(out.find("(default, 5.875 by 8.375): "), std::string::npos);
    EXPECT_EQ(tested().x_pixels, 1763);
    EXPECT_EQ(tested().y_pixels, 2514);
    EXPECT_EQ(tested().ndc_width, 1763.0 / 2514.0);
    EXPECT_EQ(tested().ndc_height, 1.0);
    // A portrait page gets no landscape command.
    EXPECT_EQ(close_and_read().find("SPO L"), std::string::npos);
}

TEST_F(Lips, OrientationFromConfiguration) {
    // -p sets portrait and keeps the built-in landscape: no maximum line,
    // both sides limited by the short side, and the landscape command.
    write_file("VORAMLI.CFG", "-p\n+s 6 6\n");
    // With the orientation set by the configuration, its question is not asked.
    std::string out = init("\n\n");
    EXPECT_EQ(out.find("Portrait or landscape"), std::string::npos);
    EXPECT_EQ(out.find("maximum for"), std::string::npos);
    EXPECT_NE(close_and_read().find("SPO L; FONT 3;"), std::string::npos);

    // A rejected size is followed by a proposal within both limits, which
    // an empty answer accepts.
    SetUp();
    write_file("VORAMLI.CFG", "-p\n+s 7 6\n");
    out = init("\n\n\n");
    EXPECT_NE(out.find("width outside valid range 0.1 to 6.650\n"), std::string::npos) << out;
    // The proposal that follows the rejected width is accepted by an empty answer.
    EXPECT_NE(out.find("(default, 6.650 by 7.030): "), std::string::npos) << out;
    EXPECT_EQ(tested().x_pixels, 1994);
    EXPECT_EQ(tested().y_pixels, 2108);
    close_device();

    SetUp();
    write_file("VORAMLI.CFG", "-l\n");
    init("\n\n");
    EXPECT_EQ(tested().x_pixels, 2399);
    EXPECT_NE(close_and_read().find("SPO L; FONT 3;"), std::string::npos);
}

TEST_F(Lips, SetupStringEscapes) {
    setenv("PLOT_SETUP", "A$eB\\nC", 1);
    init("\n\n\n");
    // $e becomes ESC and \n a line end in the setup string.
    EXPECT_EQ(close_and_read().rfind("(O] A\033B\nC\n", 0), 0u);
}

TEST_F(Lips, OutputFileQuestion) {
    write_file("VORAMLI.CFG", "+f plot.li\n");
    // +f only changes the offered default; -f below names the file without asking.
    EXPECT_EQ(init("\n\n\n\n").rfind("Enter output file                        (default plot.li): ", 0),
              0u);
    close_device();
    EXPECT_TRUE(file_exists("plot.li"));

    SetUp();
    write_file("VORAMLI.CFG", "-f plot.li\n");
    EXPECT_EQ(init("\n\n\n").rfind("\noutput written to plot.li\n", 0), 0u);
    close_device();
}

TEST_F(Lips, MovesAndDraws) {
    attach(lips_attach);
    draw_line(10, 10, 20, 10);
    draw_line(20, 10, 20, 30);
    // The end nearer the pen, (20,30), is taken as the start, so no MAP is written and the DAP
    // goes to 40,30.
    draw_line(40, 30, 20, 30);  // from its far end: drawn from the pen
    EXPECT_EQ(drawn(), "MAP 10,10;DAP 20,10;\nDAP 20,30;\nDAP 40,30;\n");
    // This move writes nothing; the next one writes its MAP.
    move_to(5000, -3);
    move_to(2398, 0);
    EXPECT_EQ(drawn(), "MAP 10,10;DAP 20,10;\nDAP 20,30;\nDAP 40,30;\nMAP 2398,0;");
}

TEST_F(Lips, TextRuns) {
    attach(lips_attach);
    draw_text("it's");
    // An apostrophe cannot sit inside a run, so it gets a quoted TEXT of its own and splits the
    // run.
    EXPECT_EQ(drawn(), "TEXT 'it', E;\nTEXT \"'\", E;TEXT 's', E;\n");
    fclose(drawing);
    attach(lips_attach);
    draw_text(std::string(100, 'w').c_str());
    // 100 characters go out as runs of 79 and 21.
    EXPECT_EQ(drawn(), "TEXT '" + std::string(79, 'w') + "', E;\nTEXT '" + std::string(21, 'w') +
                           "', E;\n");
    fclose(drawing);
    attach(lips_attach);
    draw_text("a\tb\nc");
    // The tab becomes a space; the line end becomes its own N command.
    EXPECT_EQ(drawn(), "TEXT 'a b', E;\nTEXT '', N;TEXT 'c', E;\n");
    draw_line(0, 0, 1, 1);  // after text the pen is unknown
    // Text leaves the pen at -2000, so the next line always starts with a MAP.
    EXPECT_NE(drawn().find("MAP 0,0;DAP 1,1;\n"), std::string::npos);
}

TEST_F(Lips, PenSizeEveryTime) {
    attach(lips_attach);
    set_width(30);
    set_width(1);
    set_width(1);
    // Width 30 gives 90, clamped to 64; width 1 gives 3, written again even when repeated.
    EXPECT_EQ(drawn(), "SPD 64;\nSPD 3;\nSPD 3;\n");
}

TEST_F(Lips, PageEndOnlyAfterDrawing) {
    init("\n\n\n");
    draw_line(0, 0, 10, 10);
    std::string file = close_and_read();
    const std::string end = "PAGE;\nSPO P; UNIT I; RPF; EXIT;";
    // A page that was drawn on ends with PAGE before the closing commands.
    EXPECT_EQ(file.substr(file.size() - end.size()), end);
}

}  // namespace

// The DMP-29/DMP-7 interface: set-up dialogue and plotter commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common.h"
#include "device.h"
#include "dmp.h"
#include "dmp_testing.h"
#include "interface_test.h"

namespace {

// Model, instructions (one character), velocity, displacement, size.
const char* const default_answers = "\n\n\n\n\n";

// Each test starts from a fresh device; tests with several cases call SetUp again for each case
// and close the device between cases.
class Dmp : public InterfaceTest {};

// The five empty answers take every default: model DMP-29, velocity 8, origin 1.5 by 1.125 inches
// and plot area 8 by 6.25 inches.
TEST_F(Dmp, DefaultAnswers) {
    std::string out = init(default_answers);
    EXPECT_EQ(out.rfind("Enter plotter name:  DMP-29 or DMP-7  (default DMP-29): "
                        "\noutput written to alpha.hi\n"
                        "Please...\n"
                        "    Position paper.\n"
                        "    Take tip protectors off the pens to be used and turn them over.\n"
                        "To put origin at top left of plot surface:\n"
                        "    Press \"LOCAL\" on plotter.\n"
                        "    Press \"small chart\".\n"
                        "    Press \"REMOTE\".\n"
                        "(type <return> when finished.)\n"
                        "\nEnter pen velocity     (power of 2, default  8 in/sec): "
                        "\nEnter x and y displacement of plot origin in inches\n"
                        "                               (default 1.50 and ",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("\nEnter width and height of plot area in inches \n"
                       "                             (default, 8.000 by 6.250): "),
              std::string::npos);
    // 8 by 6.25 inches in steps of 0.005 inch give 1599 by 1249, and ndc_height follows from these
    // instead of the class's 0.648.
    EXPECT_EQ(dmp_plotter_model(tested()), 29);
    EXPECT_EQ(tested().x_pixels, 1599);
    EXPECT_EQ(tested().y_pixels, 1249);
    EXPECT_EQ(tested().ndc_height, 1249.0 / 1599.0);
    // Nothing is drawn, so the file holds the set-up string, then V8, then the origin of 1.5 and
    // 1.125 inches written as 299,224, then ET5f naming '_' as the terminator, and finally the
    // closing P0@.
    EXPECT_EQ(close_and_read(), "\n\n\n;: EC5 V8 A 0,40 O @;: V8 299,224 O ET5f P0@");
    // A run with a dialogue asks the operator at close to cap the pens.
    EXPECT_EQ(closing, "Please put caps back on pens.\n");
}

// Answers are upper-cased before they are compared, so dmp-7 and dmp-29 are accepted. DMP7 names
// no model, so the question is asked again and two prompts appear. An empty answer takes the
// offered DMP-29.
TEST_F(Dmp, ModelAnswers) {
    struct {
        const char* answers;
        int model;
        int questions;
    } cases[] = {{"dmp-7\n", 7, 1}, {"7\n", 7, 1}, {"29\n", 29, 1}, {"\n", 29, 1},
                 {"DMP7\n7\n", 7, 2}, {"dmp-29\n", 29, 1}};
    for (const auto& c : cases) {
        SetUp();
        // The four extra newlines answer instructions, velocity, displacement and size.
        std::string out = init(std::string(c.answers) + "\n\n\n\n");
        EXPECT_EQ(dmp_plotter_model(tested()), c.model) << c.answers;
        size_t n = 0;
        for (size_t p = out.find("Enter plotter name"); p != std::string::npos;
             p = out.find("Enter plotter name", p + 1))
            n++;
        EXPECT_EQ(n, size_t(c.questions)) << c.answers;
        close_device();
    }
}

// A plotter named in the configuration file drops the question whether its key is written with -
// or +, because choose_model clears ask_plotter whenever a name is set; only four answers are
// needed.
TEST_F(Dmp, ModelFromConfigurationOrEnvironment) {
    write_file("VORAMHI.CFG", "-n DMP-7\n");
    std::string out = init("\n\n\n\n");
    EXPECT_EQ(out.find("plotter name"), std::string::npos);
    EXPECT_EQ(dmp_plotter_model(tested()), 7);
    close_device();

    SetUp();
    write_file("VORAMHI.CFG", "+n 29\n");
    out = init("\n\n\n\n");
    EXPECT_EQ(out.find("plotter name"), std::string::npos);
    EXPECT_EQ(dmp_plotter_model(tested()), 29);
    close_device();

    // PLOTTER is the default the question offers.
    SetUp();
    // Removing the file keeps its plotter name from overriding PLOTTER.
    remove("VORAMHI.CFG");
    setenv("PLOTTER", "DMP-7", 1);
    out = init(default_answers);
    EXPECT_EQ(out.rfind("Enter plotter name:  DMP-29 or DMP-7  (default DMP-7): ", 0), 0u);
    EXPECT_EQ(dmp_plotter_model(tested()), 7);
    close_device();

    SetUp();
    // HP names no model, so the question still offers DMP-29 and the empty answer takes it.
    setenv("PLOTTER", "HP", 1);  // names no model: not offered
    out = init(default_answers);
    EXPECT_EQ(out.rfind("Enter plotter name:  DMP-29 or DMP-7  (default DMP-29): ", 0), 0u);
    close_device();
}

// The answer is cut to a power of 2 by halving from 16: 20 gives 16, 12 gives 8 and 3 gives 2,
// while 0 and -2 are written as V8.
TEST_F(Dmp, VelocityIsAPowerOfTwo) {
    struct {
        const char* answer;
        const char* written;
    } cases[] = {{"20", ";: V16 "}, {"16", ";: V16 "}, {"12", ";: V8 "}, {"3", ";: V2 "},
                 {"1", ";: V1 "},   {"0", ";: V8 "},   {"-2", ";: V8 "}};
    for (const auto& c : cases) {
        SetUp();
        init(std::string("\n\n") + c.answer + "\n\n\n");
        // The search sits between the set-up string's @ and the origin's 299, so it matches only
        // the velocity command.
        EXPECT_NE(close_and_read().find(std::string("@") + c.written + "299,"), std::string::npos)
            << c.answer;
    }
}

// An x of 20 is rejected, and the question then offers 1.50 and 0.00, the values the rejection
// resets; the empty answer then writes 299,0.
TEST_F(Dmp, OriginDisplacement) {
    std::string out = init("\n\n\n20 0\n\n\n");
    EXPECT_NE(out.find("x displacement outside valid range -4...16\n"
                       "\nEnter x and y displacement of plot origin in inches\n"
                       "                               (default 1.50 and 0.00): "),
              std::string::npos)
        << out;
    EXPECT_NE(close_and_read().find(";: V8 299,0 O ET5f "), std::string::npos);

    SetUp();
    // Both ends of -4...16 are accepted: -4 and 16 inches become -799 and 3199.
    init("\n\n\n-4 16\n\n");
    EXPECT_NE(close_and_read().find("-799,3199 O ET5f "), std::string::npos);

    SetUp();
    out = init("\n\n\n-4 17\n\n\n");
    EXPECT_NE(out.find("y displacement outside valid range -4...16\n"), std::string::npos);
    close_device();

    SetUp();
    // An origin from the configuration file suppresses its question, and 1 inch becomes 199 steps;
    // the plot area keeps its default width.
    write_file("VORAMHI.CFG", "-o 1 1\n");
    out = init("\n\n\n\n");  // model, instructions, velocity, size: no line for the origin
    EXPECT_EQ(out.find("displacement"), std::string::npos);
    EXPECT_NE(close_and_read().find("199,199 O ET5f "), std::string::npos);
    EXPECT_EQ(tested().x_pixels, 1599);
}

// 18 inches exceeds the 17-inch limit that dmp_init passes, so the size is asked again.
TEST_F(Dmp, SizeLimit) {
    std::string out = init("\n\n\n\n18 5\n\n");
    EXPECT_NE(out.find("width outside valid range 0.1 to 17.000\n"
                       "\nEnter width and height of plot area in inches \n"
                       "                             (default, 8.000 by 6.250): "),
              std::string::npos);
    close_device();
}

// An empty PLOT_SETUP replaces the whole set-up string, so the file begins with the velocity.
TEST_F(Dmp, EmptySetupString) {
    setenv("PLOT_SETUP", "", 1);
    init(default_answers);
    EXPECT_EQ(close_and_read().rfind(";: V8 ", 0), 0u);
}

// The y axis is turned: device y 0 is plotter y 1248 in an area 1249 steps high. The second line
// starts where the pen stands, so it continues the same D run.
TEST_F(Dmp, LinesContinueOnePenDownRun) {
    attach(dmp_attach);
    set_pen(0);
    draw_line(0, 0, 10, 0);
    draw_line(10, 0, 10, 10);
    EXPECT_EQ(drawn(), "P1 0,1248 D 10,1248 10,1238 ");
}

// Style 4 selects the line type character '3'.
TEST_F(Dmp, DashedLinesKeepTheirDirection) {
    attach(dmp_attach);
    set_pen(0);
    set_style(4);
    draw_line(0, 0, 10, 0);
    // Its far end is at the pen; under a dashed line type it is not turned.
    draw_line(20, 0, 10, 0);
    EXPECT_EQ(drawn(), "P1 L3 0,1248 D 10,1248 U 20,1248 D 10,1248 ");
    set_style(0);
    draw_line(0, 0, 10, 0);  // solid again: drawn on from the pen's end
    EXPECT_EQ(drawn(), "P1 L3 0,1248 D 10,1248 U 20,1248 D 10,1248 L0 0,1248 ");
}

// Styles 0 and 1 both mean type "0", which is already in force. Style 12 clamps to the 11 already
// set, and pens 8 and 7 both clamp to P8, so each repeat writes nothing.
TEST_F(Dmp, LineTypesAndPensOnChange) {
    attach(dmp_attach);
    set_style(0);  // line type "0" is in force at the start
    set_style(1);
    set_style(5);
    set_style(0);
    set_style(1);
    set_style(11);
    set_style(12);
    set_pen(8);
    set_pen(7);
    EXPECT_EQ(drawn(), "L4 L0 L: P8 ");
}

// The terminator inside the text is written as a space so it cannot end the label early; size
// index 2 gives "2 ".
TEST_F(Dmp, TextAndItsSizes) {
    attach(dmp_attach);
    set_pen(0);
    draw_text("a_b");
    EXPECT_EQ(drawn(), "P1 S12 a b_ U ");
    draw_line(0, 0, 5, 0);
    EXPECT_EQ(drawn(), "P1 S12 a b_ U 0,1248 D 5,1248 ") << "a line after text starts with a move";
    struct {
        int height;
        const char* code;
    } sizes[] = {{35, "2 "}, {36, "2+"}, {500, "5 "}, {1, "1 "}, {14, "1 "}, {224, "5 "}};
    for (const auto& s : sizes) {
        set_charsize(0, s.height);
        // Each size goes to a fresh file, so drawn() shows that character alone.
        fclose(drawing);
        attach(dmp_attach);
        draw_char('Z');
        EXPECT_EQ(drawn(), std::string("S1") + s.code + "Z_ U ") << s.height;
    }
    // The terminator, a newline and 200 cannot be drawn, so nothing follows the last character,
    // drawn at size 224 with "5 ".
    for (int c : {95, 10, 200}) draw_char(c);  // '_' is the terminator
    EXPECT_EQ(drawn(), "S15 Z_ U ");
}

// The newline answers the request for new paper. end_page writes H before close's P0@, and a
// second close finds the output closed.
TEST_F(Dmp, EndPageThenClose) {
    init(default_answers);
    feed_stdin("\n");
    testing::internal::CaptureStdout();
    end_page();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "please replace paper (press <return> when finished)\n");
    std::string file = close_and_read();
    EXPECT_EQ(file.substr(file.size() - 4), "HP0@");
    close_device();
    EXPECT_EQ(read_file("alpha.hi"), file) << "a second close writes nothing";
}

}  // namespace

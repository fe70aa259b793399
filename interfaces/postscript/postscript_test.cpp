// The PostScript interface: its set-up dialogue, file header and drawing
// commands, driven through standard input in a scratch directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common.h"
#include "device.h"
#include "postscript.h"
#include "postscript_testing.h"
#include "interface_test.h"

namespace {

// Each test drives the device through the base fixture's `tested()`, so anything a test sets there
// (output name, heights, names) holds until `SetUp` runs again.
class PostScript : public InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        // The dialogues below expect `data.ps`, so the name given here is shown with its ending
        // swapped for `.ps`; an empty name becomes just `.ps`.
        tested().output_name = "data.f";
    }
    // The drawing on a plot area of that height.
    void attach(int y_pixels) {
        // The device then writes straight to the fixture's capture, with no set-up dialogue or
        // header.
        InterfaceTest::attach(postscript_attach);
        // `flip_y` turns device y into upward interface y against this height, so the expected
        // numbers in the drawing tests depend on it.
        tested().y_pixels = y_pixels;
    }
    // What the drawing commands wrote, the lines still waiting in the
    // device's block included.
    std::string drawn() {
        // The device is built with deferred lines, so segments sit in `st.lines` until flushed;
        // without this, `drawn()` would miss the last of them.
        postscript_flush_lines(tested());
        return InterfaceTest::drawn();
    }
};

const char* const landscape_questions =
    "\noutput written to data.ps\n"
    "Portrait or landscape orientation? ('p' or 'l', default l): "
    "\nEnter left and top margin in inches \n"
    "                      (default 1.500 and 1.125): "
    "\nEnter width and height of plot area in inches \n"
    "maximum for landscape orientation, 9.250 by 7.025\n"
    "                         (default, 8.000 by 6.250): ";

// With the defaults, 8 by 6.25 inches comes out as 2399 by 1874 units, and in landscape
// `ndc_height` is y over x.
TEST_F(PostScript, DefaultAnswers) {
    EXPECT_EQ(init("\n\n\n"), landscape_questions);
    EXPECT_EQ(tested().x_pixels, 2399);
    EXPECT_EQ(tested().y_pixels, 1874);
    EXPECT_EQ(tested().ndc_width, 1.0);
    EXPECT_EQ(tested().ndc_height, 1874.0 / 2399.0);
    std::string file = close_and_read();
    EXPECT_EQ(file.rfind("%!PS-Adobe-2.0\n%%Creator: ", 0), 0u);
    const char* in_order[] = {
        "%%Title:   VORAM PostScript Output\n%%BoundingBox: 0 0 612 792\n%%Pages: 1\n"
        "%%EndComments\n%\n% VORAM PostScript driver version 1.46\n%\n",
        "%\n% ------------------------ Prologue  -------------------------------\n",
        "%begin(plot)\n\n%Abbreviations\n"
        "/cpt  /currentpoint   load   def\n/l    /lineto         load   def\n"
        "/m    /moveto         load   def\n/sd   /setdash        load   def\n"
        "/sf   /setfont        load   def\n/sg   /setgray        load   def\n"
        "/st   /stroke         load   def\n\n/inch { 72 mul } def\n"
        "/linethick 10 def     %default line thickness\n\n",
        "/setorigin { 7.375 inch 1.500 inch translate \n             90 rotate \n"
        "             0 0 m  } def \n\n",
        "% landscape orientation\n\n",
        "%   left margin: 1.500 in =  3.81 cm\n"
        "%    plot width: 7.997 in = 20.31 cm =  2399 pixels\n"
        "%  right margin: 1.500 in =  3.81 cm\n\n"
        "%    top margin: 1.125 in =  2.86 cm\n"
        "%   plot height: 6.247 in = 15.87 cm =  1874 pixels\n"
        "% bottom margin: 1.125 in =  2.86 cm\n",
        "\n%FontDefinitions\n/font0 /Helvetica-Bold findfont 181 scalefont def\n%EndFonts\n"
        "%%EndProlog\n%%BeginSetup\ngsave\nstatusdict /jobname (VORAM) put\n"
        "statusdict /waittimeout 30 put\nnewpath\nsetorigin\n"
        "0.072 0.072 scale                % set scale to 1/1000 inch\n"
        "linethick setlinewidth\n"
        "1 setlinecap                     % round caps: a dot is a line of no length\n"
        "%%EndSetup\n%StartLabels\n%EndLabels\n\n%StartGraph\n"
        "[] 0 sd \n0 sg \n% initialization complete\n",
    };
    // Each fixed part must appear after the one before, so the comment blocks between them can be
    // checked separately.
    size_t at = 0;
    for (const char* part : in_order) {
        size_t found = file.find(part, at);
        EXPECT_NE(found, std::string::npos) << part;
        if (found != std::string::npos) at = found + strlen(part);
    }
    // Nothing was drawn, so `page_dirty` is still 0 and closing writes no trailer; the header's
    // last line is the file's end.
    EXPECT_EQ(at, file.size()) << "nothing drawn: no trailer after the header";
}

// Only the count of these free comment lines and their leading `%` are pinned, so their wording
// can change without breaking the file as PostScript.
TEST_F(PostScript, FreeCommentBlocks) {
    init("\n\n\n");
    std::string file = close_and_read();
    // Six, two and four comment lines between the fixed ones.
    const char* version_lines = "% VORAM PostScript driver version 1.46\n%\n";
    // The lone `%` line that ends the six-line block is found from here; the two-line block
    // follows it.
    size_t a = file.find(version_lines) + strlen(version_lines);
    size_t b = file.find("%\n", a);
    std::string six = file.substr(a, b - a);
    EXPECT_EQ(std::count(six.begin(), six.end(), '\n'), 6);
    size_t c = file.find("%\n% ---", b + 2);
    std::string two = file.substr(b + 2, c - b - 2);
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2);
    // The four-line block starts after the dashed Prologue line and ends before `%begin(plot)`.
    size_t d = file.find("-\n", c) + 2;
    size_t e = file.find("%begin(plot)", d);
    std::string four = file.substr(d, e - d);
    EXPECT_EQ(std::count(four.begin(), four.end(), '\n'), 4);
    for (const std::string* block : {&six, &two})
        for (size_t p = 0; p < block->size(); p = block->find('\n', p) + 1)
            EXPECT_EQ(block->compare(p, 2, "% "), 0);
    for (size_t p = 0; p < four.size(); p = four.find('\n', p) + 1)
        EXPECT_EQ(four.compare(p, 4, "%   "), 0);
}

TEST_F(PostScript, PortraitRejectsWidthAndProposesSize) {
    // Answers portrait, then takes every default; the default 8-inch width is refused and the
    // prompt comes back with a proposal that fits, 5.875 by 8.375.
    std::string out = init("p\n\n\n\n");
    EXPECT_NE(out.find("maximum for portrait orientation,  6.650 by 9.625\n"
                       "                         (default, 8.000 by 6.250): "
                       "width outside valid range 0.1 to 6.650\n"
                       "\nEnter width and height of plot area in inches \n"
                       "maximum for portrait orientation,  6.650 by 9.625\n"
                       "                         (default, 5.875 by 8.375): "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("maximum for landscape"), std::string::npos);
    EXPECT_EQ(tested().x_pixels, 1763);
    EXPECT_EQ(tested().y_pixels, 2514);
    // Portrait makes the height the unit: `ndc_width` is x over y.
    EXPECT_EQ(tested().ndc_width, 1763.0 / 2514.0);
    EXPECT_EQ(tested().ndc_height, 1.0);
    std::string file = close_and_read();
    EXPECT_NE(file.find("/setorigin { 1.500 inch 1.495 inch translate \n"
                        "             0 0 m  } def \n\n% portrait orientation\n"),
              std::string::npos);
    // Only landscape writes `90 rotate` into `setorigin`.
    EXPECT_EQ(file.find("rotate"), std::string::npos);
}

// Each case gives the dialogue's answers, the refusal expected, and, where given, the prompt that
// must follow it, so the question is asked again.
TEST_F(PostScript, MarginAndSizeRejections) {
    struct {
        const char* answers;
        const char* message;
        const char* asked_again;
    } cases[] = {
        {"\n9 9\n\n\n", "no room left for plot!\n",
         "                      (default 1.500 and 1.125): "},
        {"\n-1 1\n\n\n", "left margin outside valid range 0-10.75\n", nullptr},
        {"\n1 11\n\n\n", "top margin outside valid range 0-10.75\n", nullptr},
        {"\nnan 1\n\n\n", "left margin outside valid range 0-10.75\n", nullptr},
        // The limit 8.15 - 1.125 is rounded to hundredths like the answers.
        {"\n\n8 0.05\n\n", "height outside valid range 0.1 to 7.030\n",
         "                         (default, 8.000 by 6.250): "},
        {"\n1 1\n8 7.2\n\n", "height outside valid range 0.1 to 7.150\n",
         "                         (default, 8.500 by 6.375): "},
        {"\n\n9.3 5\n\n", "width outside valid range 0.1 to 9.250\n", nullptr},
    };
    for (const auto& c : cases) {
        // Called again so that each case starts from the fixture's first state.
        SetUp();
        std::string out = init(c.answers);
        size_t at = out.find(c.message);
        EXPECT_NE(at, std::string::npos) << c.answers << out;
        if (c.asked_again && at != std::string::npos) {
            EXPECT_NE(out.find(c.asked_again, at), std::string::npos) << out;
        }
        // Whatever was refused, the dialogue still ends with a usable width.
        EXPECT_GT(tested().x_pixels, 0);
        close_device();
    }
}

TEST_F(PostScript, ConfigurationFileAnswers) {
    // With orientation, margins and size all answered by `-` entries, only the output line is
    // printed: 5 by 7 inches gives 1499 by 2099 units.
    write_file("VORAMPS.CFG", "-p\n-o 1 1\n-s 5 7\n");
    std::string out = init("");
    EXPECT_EQ(out, "\noutput written to data.ps\n");
    EXPECT_EQ(tested().x_pixels, 1499);
    EXPECT_EQ(tested().y_pixels, 2099);
    close_device();

    SetUp();
    // A `+p` entry still asks the question, offering `p` as its default; the typed `l` wins, as
    // the landscape `ndc_width` of 1 shows.
    write_file("other.cfg", "+p\n");
    tested().config_name = "other.cfg";
    out = init("l\n\n\n");
    EXPECT_NE(out.find("default p): "), std::string::npos);
    EXPECT_EQ(tested().ndc_width, 1.0) << "answered landscape";
    close_device();
}

TEST_F(PostScript, NeitherOrientationIsLandscape) {
    // With neither orientation chosen and nothing asked, the page is landscape: its limits, and
    // the rotation in `setorigin`.
    write_file("VORAMPS.CFG", "-l-\n");
    std::string out = init("\n\n");
    EXPECT_EQ(out.find("Portrait or landscape"), std::string::npos);
    EXPECT_NE(out.find("maximum for landscape orientation"), std::string::npos);
    EXPECT_EQ(out.find("maximum for portrait orientation"), std::string::npos);
    EXPECT_NE(close_and_read().find("90 rotate"), std::string::npos);
}

TEST_F(PostScript, OutputNameSources) {
    // The `PLOT_PORT` environment variable names the file; it is unset afterwards so the later
    // cases use other sources.
    setenv("PLOT_PORT", "port.ps", 1);
    EXPECT_EQ(init("\n\n\n").rfind("\noutput written to port.ps\n", 0), 0u);
    close_device();
    EXPECT_TRUE(file_exists("port.ps"));
    unsetenv("PLOT_PORT");

    SetUp();
    write_file("VORAMPS.CFG", "-f named.ps\n");
    EXPECT_EQ(init("\n\n\n").rfind("\noutput written to named.ps\n", 0), 0u);
    close_device();

    SetUp();
    write_file("VORAMPS.CFG", "+f named.ps\n");
    EXPECT_EQ(init("\n\n\n").rfind("\noutput written to named.ps\n", 0), 0u)
        << "a configured name is used without asking";
    close_device();

    SetUp();
    // A `+f` entry with no name asks for one, offering the fixture's name as default; the typed
    // answer is the only file made.
    write_file("VORAMPS.CFG", "+f");
    std::string out = init("answer.ps\n\n\n\n");
    EXPECT_EQ(out.rfind("Enter output file (default data.ps): ", 0), 0u);
    close_device();
    EXPECT_TRUE(file_exists("answer.ps"));
    EXPECT_FALSE(file_exists("data.ps"));

    SetUp();
    tested().output_name = "";
    // Removed so the last case's configured name does not apply.
    remove("VORAMPS.CFG");
    EXPECT_EQ(init("\n\n\n").rfind("\noutput written to .ps\n", 0), 0u);
    close_device();
}

TEST_F(PostScript, ProposalsFitTheLimits) {
    // A left margin of 9.6 used to give a proposal wider than the page.
    std::string out = init("\n9.6 1\n\n\n");
    EXPECT_NE(out.find("width outside valid range 0.1 to 1.150\n"), std::string::npos) << out;
    EXPECT_NE(out.find("(default, 1.150 by 6.375): "), std::string::npos) << out;
    EXPECT_EQ(tested().x_pixels, 344);
    EXPECT_EQ(tested().y_pixels, 1913);
    close_device();

    SetUp();
    // Removed first, so that the check after the run sees only what this run left.
    remove("data.ps");
    // Input runs out in the middle of the dialogue: the run ends with status 1 and its message.
    EXPECT_TRUE(ends_run([&] { init("\n9.6 1\n"); }, 1, "console input ended"));
    tested_device().reset();  // the run ends: its device goes, and with it what it began to write
    EXPECT_FALSE(file_exists("data.ps"));
    EXPECT_FALSE(file_exists("alpha.ps"));
}

TEST_F(PostScript, ConnectedLinesFormOnePath) {
    // With 1874 rows, device y 0 is interface y 1873, and `thousandths(1873)` is 6243; x 10
    // becomes 33.
    attach(1874);
    draw_line(0, 0, 10, 0);
    draw_line(10, 0, 10, 10);
    // The pen is at interface (10, 1863), the segment's second end, so the segment is written from
    // the pen to (10, 1873), with no move.
    draw_line(10, 0, 10, 10);  // given again from its far end: drawn from the pen
    EXPECT_EQ(drawn(), "0 6243 m \n33 6243 l \n33 6210 l \n33 6243 l \n");
}

TEST_F(PostScript, EveryHundredAndFirstLineStrokes) {
    // With 1000 rows, device y 0 is file y 3330.
    attach(1000);
    for (int i = 0; i < 100; i++) draw_line(i, 0, i + 1, 0);
    EXPECT_EQ(drawn().find("st"), std::string::npos);
    // The count reaches 101 with the pen at the start, so the path is stroked and continued with
    // `cpt st m` before the `l`.
    draw_line(100, 0, 101, 0);  // the 101st continues the path
    std::string s = drawn();
    EXPECT_NE(s.find("cpt st m\n336 3330 l \n"), std::string::npos);
    // These segments are disjoint, each with its own `m`; the count was reset at the 101st, so
    // these 100 bring it back to 100 and none strokes.
    for (int i = 0; i < 100; i++) draw_line(500, i * 3, 500, i * 3 + 1);
    EXPECT_EQ(drawn().find("st \n1666 "), std::string::npos);
    draw_line(600, 0, 600, 1);  // the 101st since the last stroke starts anew
    // x 600 gives 2000, and device y 1 gives 998, i.e. 3326; the stroke comes before the move
    // because the pen is elsewhere.
    EXPECT_NE(drawn().find("st \n2000 3326 m \n"), std::string::npos);
}

TEST_F(PostScript, MovesAreClampedAndDroppedAtThePen) {
    attach(1874);
    tested().x_pixels = 2399;
    // The pen starts at interface (0, 0), so `move_target` drops this move and nothing is written.
    move_to(0, 1873);  // interface point (0, 0): the pen is there
    move_to(5000, -50);
    // Out-of-range coordinates are clamped to the plot area, so x 5000 becomes 2398 (7993
    // thousandths).
    EXPECT_EQ(drawn(), "7993 6243 m \n");  // (2398, 1873)
}

TEST_F(PostScript, TextIsEscaped) {
    attach(1874);
    // Text made only of whitespace writes nothing at all, not even the `cpt st m`.
    draw_text(" \t ");
    EXPECT_EQ(drawn(), "");
    draw_text("a(b)\\c");
    EXPECT_EQ(drawn(), "cpt st m\nfont0 sf (a\\(b\\)\\\\c) show \n");
    draw_line(0, 1873, 3, 1873);  // the pen is unknown after text
    // After text the pen is set to -2000, so the next line always starts with a move.
    EXPECT_NE(drawn().find("0 0 m \n10 0 l \n"), std::string::npos);
}

TEST_F(PostScript, StringsAreSevenBit) {
    attach(1874);
    // A job end, a printer-language switch, a carriage return and Latin-1.
    draw_text("\x04\x1b%-12345X@PJL\r%%EOF caf\xe9\x7f~");
    // Bytes below 0x20 or above 0x7e come out as three-digit octal escapes; printable ones such as
    // `%` are kept as they are.
    EXPECT_EQ(drawn(), "cpt st m\nfont0 sf (\\004\\033%-12345X@PJL\\015%%EOF caf\\351\\177~) show \n");
}

TEST_F(PostScript, DashPatternsFollowTheWidth) {
    attach(1874);
    // Asked twice but written once: the style is compared with `current_style`.
    set_style(1);
    set_style(1);
    // At width 3, each dash element e becomes (3/3 + e − 1)·15, i.e. 15e.
    EXPECT_EQ(drawn(), "cpt st m\n[120 30 ] 0 sd\n");
    set_style(0);
    EXPECT_NE(drawn().find("cpt st m\n[] 0 sd  % solid line\n"), std::string::npos);
    // Width 1 clamps to 3, which is already in force, so nothing is written.
    set_width(1);
    EXPECT_EQ(drawn().find("setlinewidth"), std::string::npos) << "width 10 is in force";
    set_width(3);
    set_style(1);
    // Width 3 gives a = 9, written as 9·10/3 = 30; the dash elements grow by 2·15 each, so 120 30
    // becomes 150 60.
    EXPECT_NE(drawn().find("cpt st m\n30 setlinewidth\ncpt st m\n[150 60 ] 0 sd\n"),
              std::string::npos);
    set_style(12);
    EXPECT_NE(drawn().find("[270 60 270 60 45 60 45 60 ] 0 sd\n"), std::string::npos)
        << "styles 9 and above are style 8";
    set_width(25);
    // 25 gives 75, clamped to 64, written as 64·10/3 = 213.
    EXPECT_NE(drawn().find("cpt st m\n213 setlinewidth\n"), std::string::npos);
}

// A drawn line sets `page_dirty`, so closing writes the trailer as the file's last bytes.
TEST_F(PostScript, TrailerOnlyAfterDrawing) {
    init("\n\n\n");
    draw_line(0, 0, 10, 10);
    std::string file = close_and_read();
    const std::string trailer = "stroke \n%EndGraph\n%end(plot)\n showpage grestore\n%%Trailer\n";
    ASSERT_GE(file.size(), trailer.size());
    EXPECT_EQ(file.substr(file.size() - trailer.size()), trailer);
}

}  // namespace

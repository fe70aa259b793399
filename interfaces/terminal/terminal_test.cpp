// The terminal screen interface: the picture in braille or ASCII cells, the
// text over it, colours per cell, the status row, and frames written as the
// cells that changed.  The escape sequences it writes are played on a small
// model of a terminal here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device.h"
#include "interface_test.h"
#include "terminal.h"
#include "terminal_testing.h"

namespace {

// A terminal of 40 by 11 cells that understands what the interface writes:
// cursor positions, colours, synchronized output, UTF-8 characters.
struct model_terminal {
    std::vector<std::u32string> cells = std::vector<std::u32string>(11, std::u32string(40, U' '));
    std::vector<std::vector<int>> colours = std::vector<std::vector<int>>(11, std::vector<int>(40, 39));
    int row = 0, col = 0, colour = 39, written = 0;

    void play(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            if (s[i] == '\033') {
                size_t end = s.find_first_of("HhlmJC", i);
                ASSERT_NE(end, std::string::npos);
                const std::string args = s.substr(i + 2, end - i - 2);
                if (s[end] == 'H') {
                    sscanf(args.c_str(), "%d;%d", &row, &col);
                    row--, col--;
                } else if (s[end] == 'C') {
                    col += atoi(args.c_str());
                } else if (s[end] == 'm') {
                    const int v = atoi(args.c_str());
                    colour = v == 0 ? 39 : v;
                }
                i = end + 1;
                continue;
            }
            if (s[i] == '\r') {
                col = 0;
                i++;
                continue;
            }
            if (s[i] == '\n') {
                row++;
                i++;
                continue;
            }
            char32_t cp = static_cast<unsigned char>(s[i]);
            int extra = cp >= 0xf0 ? 3 : cp >= 0xe0 ? 2 : cp >= 0xc0 ? 1 : 0;
            if (extra) cp &= 0x3f >> extra;
            for (int k = 1; k <= extra; k++) cp = (cp << 6) | (s[i + k] & 0x3f);
            i += extra + 1;
            ASSERT_TRUE(row >= 0 && row < 11 && col >= 0 && col < 40) << row << "," << col;
            cells[row][col] = cp;
            colours[row][col] = colour;
            col++;
            written++;
        }
    }
    // A row's characters from a column on (ASCII ones as they are).
    std::u32string at(int r, int c, size_t n = std::u32string::npos) const { return cells[r].substr(c, n); }
    std::string ascii(int r) const { return std::string(cells[r].begin(), cells[r].end()); }
};

class Terminal : public InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        terminal_attach(tested());  // 40 by 11 cells: 80 by 40 dots and a status row
        terminal_set_modes(tested(), true, true);
        tested().view_status = "viewpoint (1.00, 2.00, 3.00)  scale 1.00";
    }
    model_terminal screen;
};

TEST_F(Terminal, TheGridIsTwoByFourDotsACell) {
    EXPECT_EQ(tested().x_pixels, 80);
    EXPECT_EQ(tested().y_pixels, 40);
    // 40 cells across, 10 cells of twice that height down: 40 by 20 units.
    EXPECT_EQ(tested().ndc_width, 1.0);
    EXPECT_EQ(tested().ndc_height, 0.5);
    EXPECT_EQ(tested().cls->hardcopy, 0);
    EXPECT_NE(tested().cls->flush, nullptr);
    EXPECT_EQ(tested().cls->set_linestyle, nullptr);
    EXPECT_EQ(tested().cls->set_linewidth, nullptr);
}

TEST_F(Terminal, LinesAndTextInBraille) {
    draw_line(0, 0, 79, 0);    // along the top dot row
    draw_line(0, 4, 0, 39);    // down the left dot column, from the second cell row
    draw_line(10, 4, 17, 11);  // a diagonal through two cells... and a half
    move_to(20, 20);
    draw_text("abc\n");
    screen.play(terminal_render(tested(), true));
    EXPECT_EQ(screen.at(0, 0), std::u32string(40, U'\u2809')) << "dots 1 and 4 of every cell";
    for (int r = 1; r < 10; r++) EXPECT_EQ(screen.at(r, 0, 1), U"\u2847") << r;  // dots 1, 2, 3, 7
    EXPECT_EQ(screen.at(1, 5, 2), U"\u2811\u2884");  // the diagonal: dots 1, 5, then 3, 8
    EXPECT_EQ(screen.at(2, 7, 2), U"\u2811\u2884");
    EXPECT_EQ(screen.at(5, 10, 4), U"abc ") << "text at cell (10, 5); the line end takes none";
    // The status row: the view as the viewer gives it, and the frame count
    // (on a narrow screen the end of it).
    EXPECT_EQ(screen.ascii(10), "(1.00, 2.00, 3.00)  scale 1.00  frame 0 ");
}

TEST_F(Terminal, AsciiWhereBrailleCannotBeShown) {
    terminal_set_modes(tested(), false, false);
    draw_line(0, 0, 79, 0);
    draw_line(0, 4, 0, 39);
    draw_line(8, 4, 15, 11);
    move_to(20, 20);
    draw_text("caf\xc3\xa9");  // only ASCII on an ASCII screen
    screen.play(terminal_render(tested(), true));
    EXPECT_EQ(screen.ascii(0), std::string(40, '-'));
    EXPECT_EQ(screen.ascii(3).substr(0, 1), "|");
    EXPECT_EQ(screen.ascii(1).substr(4, 2), "\\\\");
    EXPECT_EQ(screen.ascii(5).substr(10, 5), "caf? ");
    for (int r = 0; r < 11; r++)
        for (char32_t c : screen.cells[r]) EXPECT_LT(c, 0x80u);
}

TEST_F(Terminal, EachCellHasTheColourOfTheLastPenToTouchIt) {
    set_pen(2);
    draw_line(0, 0, 79, 0);
    set_pen(5);
    draw_line(0, 0, 9, 0);  // the first five cells again
    screen.play(terminal_render(tested(), true));
    EXPECT_EQ(screen.colours[0][0], 34);  // pen 5: blue
    EXPECT_EQ(screen.colours[0][4], 34);
    EXPECT_EQ(screen.colours[0][5], 31);  // pen 2: red
    EXPECT_EQ(screen.colours[0][39], 31);
    // Monochrome: no colour at all.
    terminal_set_modes(tested(), true, false);
    const std::string mono = terminal_render(tested(), true);
    for (int code : {31, 32, 33, 34, 35, 36, 37, 39, 90, 97})
        EXPECT_EQ(mono.find("\033[" + std::to_string(code) + "m"), std::string::npos) << code;
}

TEST_F(Terminal, AFrameWritesOnlyWhatChanged) {
    draw_line(0, 0, 79, 39);
    const std::string full = terminal_render(tested(), true);
    screen.play(full);
    const int everything = screen.written;
    EXPECT_EQ(everything, 40 * 10 + 39) << "every cell once, and the status row";
    // A new frame with one more dot: one cell (and its position) is written.
    end_page();
    draw_line(0, 0, 79, 39);
    draw_line(79, 0, 79, 0);
    screen.written = 0;
    const std::string next = terminal_render(tested(), false);
    screen.play(next);
    EXPECT_EQ(screen.written, 1 + 1) << "the dot's cell and, in the status row, the frame count's digit";
    EXPECT_EQ(next.rfind("\033[?2026h", 0), 0u) << "one synchronized update";
    EXPECT_EQ(next.substr(next.size() - 8), "\033[?2026l");
    EXPECT_EQ(screen.at(0, 39), U"\u2808") << "the new dot, alone in its cell";
    EXPECT_EQ(terminal_frames(tested()), 1);
}

TEST_F(Terminal, LinesFarOutsideTheGridAreCut) {
    draw_line(-16777215, -16777215, 16777215, 16777215);  // through the whole grid
    draw_line(-5000, 100, 5000, 100);                      // below it
    screen.play(terminal_render(tested(), true));
    EXPECT_NE(screen.at(0, 0, 1), U" ");
    EXPECT_NE(screen.at(9, 19, 1), U" ") << "the diagonal reaches the bottom row";
    for (char32_t c : screen.at(9, 20, 20)) EXPECT_EQ(c, U' ') << "nothing of the line below it";
}

TEST_F(Terminal, TextKeepsToItsRowAndShowsNoControls) {
    move_to(76, 8);
    draw_text("abcdef");  // from cell 38: two characters fit
    move_to(0, 12);
    draw_text("\x07x\xff\xe2\x82\xac\xe4\xb8\xad");  // BEL, x, a bad byte, euro, a wide one (two cells)
    screen.play(terminal_render(tested(), true));
    EXPECT_EQ(screen.at(2, 38), U"ab");
    EXPECT_EQ(screen.at(3, 0, 5), U"?x?\u20ac\u4e2d");
}

}  // namespace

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
#include "terminal_keys.h"
#include "terminal_testing.h"

namespace {

// A terminal of 40 by 11 cells that understands what the interface writes:
// cursor positions, colours, synchronized output, UTF-8 characters, wide
// characters (two cells) and combining marks (none: drawn in the cell
// before).  Any other control character, or any escape sequence it does
// not know, is a failure: the screen would do something else.
struct model_terminal {
    int rows = 11, cols = 40;
    std::vector<std::vector<std::u32string>> cells;
    std::vector<std::vector<int>> colours;
    int row = 0, col = 0, colour = 39, written = 0;
    model_terminal(int r = 11, int c = 40) : rows(r), cols(c) { clear(); }
    void clear() {
        cells.assign(rows, std::vector<std::u32string>(cols, U" "));
        colours.assign(rows, std::vector<int>(cols, 39));
    }

    // The widths a terminal's wcwidth gives the characters of these tests.
    static int width(char32_t cp) {
        if ((cp >= 0x300 && cp <= 0x36f) || (cp >= 0x20d0 && cp <= 0x20ff)) return 0;
        if ((cp >= 0x1100 && cp <= 0x115f) || (cp >= 0x2e80 && cp <= 0xa4cf) || (cp >= 0xac00 && cp <= 0xd7a3) ||
            (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0xff00 && cp <= 0xff60) || (cp >= 0x1f300 && cp <= 0x1faff))
            return 2;
        return 1;
    }

    void play(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            if (s[i] == '\033') {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[') << "only CSI sequences: " << s.substr(i, 12);
                size_t end = s.find_first_of("HhlmJC", i);
                ASSERT_NE(end, std::string::npos);
                const std::string args = s.substr(i + 2, end - i - 2);
                for (char c : args) ASSERT_TRUE(isdigit(static_cast<unsigned char>(c)) || c == ';' || c == '?') << args;
                if (s[end] == 'H') {
                    sscanf(args.c_str(), "%d;%d", &row, &col);
                    row--, col--;
                } else if (s[end] == 'C') {
                    col += atoi(args.c_str());
                } else if (s[end] == 'm') {
                    const int v = atoi(args.c_str());
                    colour = v == 0 ? 39 : v;
                } else if (s[end] == 'J') {
                    EXPECT_EQ(args, "2");
                    clear();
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
            ASSERT_FALSE(static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7f) << "a control character";
            char32_t cp = static_cast<unsigned char>(s[i]);
            int extra = cp >= 0xf0 ? 3 : cp >= 0xe0 ? 2 : cp >= 0xc0 ? 1 : 0;
            if (extra) cp &= 0x3f >> extra;
            for (int k = 1; k <= extra; k++) cp = (cp << 6) | (s[i + k] & 0x3f);
            i += extra + 1;
            ASSERT_FALSE(cp >= 0x80 && cp < 0xa0) << "a C1 control character";
            if (width(cp) == 0) {
                ASSERT_GT(col, 0) << "a mark with no character before it";
                cells[row][col - 1] += cp;
                continue;
            }
            ASSERT_TRUE(row >= 0 && row < rows && col >= 0 && col + width(cp) <= cols) << row << "," << col;
            cells[row][col] = cp;
            colours[row][col] = colour;
            col++;
            if (width(cp) == 2) cells[row][col++] = U"";
            written++;
        }
    }
    // A row's characters from a column on, n cells of it (ASCII ones as
    // they are; a wide character's right half adds nothing).
    std::u32string at(int r, int c, size_t n = std::string::npos) const {
        std::u32string text;
        for (int k = c; k < cols && (n == std::string::npos || static_cast<size_t>(k - c) < n); k++) text += cells[r][k];
        return text;
    }
    // A row, a character a cell: ASCII as it is, anything else (a wide
    // character's right half too) a '#'; marks left out.
    std::string ascii(int r) const {
        std::string text;
        for (const auto& cell : cells[r]) text += !cell.empty() && cell[0] < 0x80 ? static_cast<char>(cell[0]) : '#';
        return text;
    }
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
        for (const auto& cell : screen.cells[r])
            for (char32_t c : cell) EXPECT_LT(c, 0x80u);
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

// Every text the screen shows is filtered as labels are: a control
// character or a byte of no UTF-8 character is a '?', so that a file's
// name holding an escape sequence neither retitles the window nor clears
// the screen, and the user sees that something was there.  (The model
// terminal fails on any control character or sequence it does not know.)
TEST_F(Terminal, NoTextReachesTheTerminalAsControls) {
    const struct {
        const char* text;
        const char* shown;  // its first cells
    } cases[] = {
        {"a\033]0;pwned\007b", "a?]0;pwned?b"},       // OSC: the window's title
        {"a\033[2J\033[Hb", "a?[2J?[Hb"},             // CSI: clear the screen
        {"a\xc2\x9b" "2Jb", "a?2Jb"},                 // CSI as the C1 character U+009B
        {"a\x9b" "2Jb", "a?2Jb"},                     // as the byte alone
        {"a\x7f\x08\x0d\x0a\x09z", "a?????z"},        // DEL, backspace, CR, LF, tab
        {"a\xe2\x80\xa8z", "a?z"},                    // U+2028, a line separator
        {"\xc0\xaf\xed\xa0\x80z", "???z"},            // an overlong '/' (two bytes), a surrogate
    };
    tested().view_status = "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tested().message = c.text;
        model_terminal status_screen;
        status_screen.play(terminal_render(tested(), true));
        EXPECT_EQ(status_screen.ascii(10).substr(0, strlen(c.shown)), c.shown);
        // As a label (where a line end takes no cell), the same.
        end_page();
        move_to(0, 8);
        draw_text(c.text);
        model_terminal label_screen;
        label_screen.play(terminal_render(tested(), true));
        std::string shown = c.shown;
        if (std::string(c.text).find('\n') != std::string::npos) shown = "a???z";
        EXPECT_EQ(label_screen.ascii(2).substr(0, shown.size()), shown);
    }
}

// A character takes the cells a terminal gives it: a combining mark none
// (drawn with the letter before it, or composed with it), a format
// character none (left out), a wide one two.  Where the text ends the
// next cell is free, and the label's box is as wide as the cells it takes.
TEST_F(Terminal, CharactersTakeTheCellsATerminalGivesThem) {
    const struct {
        const char* text;
        std::u32string cells;  // as shown, a wide character's right half adding nothing
        int width;             // in cells
    } cases[] = {
        {"Zu\xcc\x88rich|", U"Z\u00fcrich|", 7},                  // u + diaeresis: composed
        {"a\xe2\x80\x8b" "b\xe2\x80\x8d" "c\xe2\x81\xa0" "d|", U"abcd|", 5},  // zero width space, joiner, word joiner
        {"x\xcc\x81\xcc\x82\xcc\x83y|", U"x\u0301\u0302y|", 3},  // two marks kept, a third left out
        {"e\xe2\x83\x97|", U"e\u20d7|", 2},                        // a mark with no composed form
        {"\xcc\x81" "a|", U"a|", 2},                               // a mark with nothing before it
        {"\xe4\xb8\xad\xe6\x96\x87|", U"\u4e2d\u6587|", 5},        // two wide characters
        {"a\xef\xb8\x8f" "b|", U"ab|", 3},                         // a variation selector
        {"\xe2\x80\xae" "abc|", U"abc|", 4},                       // right-to-left override
        {"a\xcd\xb8" "b|", U"a?b|", 4},                            // U+0378, not assigned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int box[3];
        tested().cls->text_box(tested(), c.text, box);
        EXPECT_EQ(box[0], 2 * c.width + 1) << "two dots a cell, and one";
        end_page();
        move_to(0, 8);
        draw_text(c.text);
        move_to(2 * c.width, 12);  // a text on the next row, right where the first ends
        draw_text("#");
        screen.clear();
        screen.play(terminal_render(tested(), true));
        EXPECT_EQ(screen.at(2, 0, c.width), c.cells);
        EXPECT_EQ(screen.at(2, c.width, 1), U" ") << "the text takes no more cells";
        EXPECT_EQ(screen.at(3, c.width, 1), U"#");
    }
    // On a plain ASCII screen: a letter and its accent one '?', a wide
    // character two, a format character nothing: as wide as on a UTF-8
    // screen.
    terminal_set_modes(tested(), false, false);
    int box[3];
    tested().cls->text_box(tested(), "Zu\xcc\x88rich\xe4\xb8\xad\xe2\x80\x8b|", box);
    EXPECT_EQ(box[0], 2 * 9 + 1);
    end_page();
    move_to(0, 8);
    draw_text("Zu\xcc\x88rich\xe4\xb8\xad\xe2\x80\x8b|");
    screen.clear();
    screen.play(terminal_render(tested(), true));
    EXPECT_EQ(screen.ascii(2).substr(0, 10), "Z?rich??| ");
}

// The closing report's probe takes the terminal's entries for a device of
// its own state: a text's box reads nothing of the terminal's.
TEST_F(Terminal, ATextsBoxNeedsNoTerminal) {
    device_class probe_like = terminal_device;
    probe_like.create = nullptr;
    probe_like.destroy = nullptr;
    const device_kind kind = {"probe", nullptr, "VORAMTE.CFG", &probe_like};
    device probe(kind);
    ASSERT_EQ(probe.state, nullptr);
    int box[3];
    probe_like.text_box(probe, "ab\xe4\xb8\xad", box);
    EXPECT_EQ(box[0], 2 * 4 + 1);
}

// The status row in cells: a wide character takes two, a mark none; the
// frame count stays at its end, the last cell stays free; and however the
// message changes, a frame that writes only what changed shows what a
// frame written whole shows.
TEST_F(Terminal, TheStatusRowInCells) {
    tested().view_status = "";
    const char* const messages[] = {
        "plain",   "\xe4\xb8\xad\xe6\x96\x87 wide",  "x\xcc\x81\xcc\x82 marks", "plain again",
        "\xe4\xb8\xad" "a\xe6\x96\x87" "b",          "a\xe4\xb8\xad" "b\xe6\x96\x87",
        "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87"
        "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87",
        "",
    };
    model_terminal incremental;
    incremental.play(terminal_render(tested(), true));
    for (const char* m : messages) {
        SCOPED_TRACE(m);
        tested().message = m;
        end_page();
        incremental.play(terminal_render(tested(), false));
        model_terminal whole;
        whole.play(terminal_render(tested(), true));
        EXPECT_EQ(incremental.at(10, 0), whole.at(10, 0));
        const std::string row = whole.ascii(10);
        const std::string frame = "frame " + std::to_string(terminal_frames(tested()));
        EXPECT_EQ(row.substr(39 - frame.size()), frame + " ") << row;
    }
    tested().message = "\xe4\xb8\xad\xe6\x96\x87 wide";
    model_terminal shown;
    shown.play(terminal_render(tested(), true));
    EXPECT_EQ(shown.at(10, 0, 9), U"\u4e2d\u6587 wide");
}

// A terminal larger than the largest grid (a window of 20000 by 20000
// cells) gets a picture of 2000 by 1000 cells in its corner, and is told
// so; nothing is ever written beyond it.
TEST_F(Terminal, AHugeTerminalGetsTheLargestGrid) {
    terminal_set_grid(tested(), 20000, 20000);
    EXPECT_EQ(tested().x_pixels, 2 * 2000);
    EXPECT_EQ(tested().y_pixels, 4 * 999);
    EXPECT_NE(std::string(tested().message).find("the terminal is 20000 by 20000 cells; the picture takes at most "
                                                 "2000 by 1000 of them"),
              std::string::npos)
        << tested().message;
    draw_line(0, 0, 1000000, 1000000);
    const std::string frame = terminal_render(tested(), true);
    int most_row = 0, most_col = 0;
    for (size_t at = frame.find("\033["); at != std::string::npos; at = frame.find("\033[", at + 1)) {
        int r = 0, c = 0;
        char end = 0;
        if (sscanf(frame.c_str() + at, "\033[%d;%d%c", &r, &c, &end) == 3 && end == 'H')
            most_row = std::max(most_row, r), most_col = std::max(most_col, c);
    }
    EXPECT_EQ(most_row, 1000) << "the status row";
    EXPECT_LE(most_col, 2000);
    // And back to a size that fits: no word of it.
    tested().message = "";
    terminal_set_grid(tested(), 120, 40);
    EXPECT_EQ(tested().x_pixels, 240);
    EXPECT_STREQ(tested().message, "");
}

// ---- keys ------------------------------------------------------------------

// The bytes a terminal sends, one key press or a burst of them: what
// follows an ESC is there at once (it comes soon while bytes are left).
struct byte_script {
    std::string bytes;
    size_t at = 0;
    key_bytes source() {
        return {[](void* s) {
                    byte_script& b = *static_cast<byte_script*>(s);
                    return b.at < b.bytes.size() ? static_cast<unsigned char>(b.bytes[b.at++]) : -1;
                },
                [](void* s) {
                    const byte_script& b = *static_cast<byte_script*>(s);
                    return b.at < b.bytes.size();
                },
                this};
    }
    int key(mouse_event& m) { return decode_terminal_key(source(), m); }
    int key() {
        mouse_event ignored{};
        return key(ignored);
    }
};

TEST_F(Terminal, ADensityImageColoursTheCellsBehindTheirDots) {
    int size[2] = {0, 0};
    double unit[2] = {0, 0};
    ASSERT_NE(tested().cls->image_grid, nullptr);
    tested().cls->image_grid(tested(), size, unit);
    EXPECT_EQ(size[0], 40);  // the picture's cells, the status row not among them
    EXPECT_EQ(size[1], 10);
    EXPECT_EQ(unit[0], 2);
    EXPECT_EQ(unit[1], 4);
    std::vector<uint32_t> cells(400, IMAGE_CLEAR);
    cells[0] = 0xff0000;           // pure red: the colour cube's 16 + 5 * 36
    cells[3 * 40 + 7] = 0x00ff00;  // pure green: 16 + 5 * 6, in row 3, column 7
    tested().cls->image(tested(), cells.data(), 40, 10);
    draw_line(0, 0, 79, 0);  // dots over the red cell
    const std::string out = terminal_render(tested(), true);
    EXPECT_NE(out.find("\033[48;5;196m"), std::string::npos);
    EXPECT_NE(out.find("\033[48;5;46m"), std::string::npos);
    size_t backs = 0;
    for (size_t at = out.find("\033[48;5;"); at != std::string::npos; at = out.find("\033[48;5;", at + 1)) backs++;
    EXPECT_EQ(backs, 2u) << "only the two cells that hold points";
    screen.play(out);
    EXPECT_EQ(screen.at(0, 0, 1), U"\u2809") << "the line's dots over the density";
    EXPECT_EQ(screen.at(3, 7, 1), U" ");
}

TEST(TerminalKeys, DecodesTerminalKeys) {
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
        byte_script script{c.bytes};
        EXPECT_EQ(script.key(), c.code) << "sequence " << (c.bytes[0] ? c.bytes + 1 : "(none)");
        EXPECT_EQ(script.at, script.bytes.size()) << "the whole sequence is one key: " << c.bytes + (c.bytes[0] ? 1 : 0);
    }
}

TEST(TerminalKeys, BurstsAreSeveralKeys) {
    // Bytes that arrive in one read: every key in turn, none lost.
    byte_script script{"\x1b[Ax\x1bOB\x1b[1;5C+\x1b"};
    const int want[] = {KEY_UP, 'x', KEY_DOWN, KEY_CTRL_RIGHT, '+', 27, KEY_INPUT_ENDED};
    for (int code : want) EXPECT_EQ(script.key(), code);
}

// Mouse reports in the three forms a terminal may send (SGR; the X10 form
// of a terminal without it, any byte after ESC [ M; the urxvt form) are
// mouse reports, and no byte of one is ever a key.
TEST(TerminalKeys, DecodesMouseReportsOfEveryForm) {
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
        byte_script script{c.bytes + "x"};
        mouse_event got = {-1, -1, -1, false};
        EXPECT_EQ(script.key(got), KEY_MOUSE);
        EXPECT_EQ(got.button, c.want.button);
        EXPECT_EQ(got.col, c.want.col);
        EXPECT_EQ(got.row, c.want.row);
        EXPECT_EQ(got.release, c.want.release);
        EXPECT_EQ(script.key(), 'x') << "the report is read whole, and no more";
    }
}

TEST(TerminalKeys, ANewSizeIsAKeyOfItsOwn) {
    // The bytes' source says the screen has a new size: the viewer is told
    // to draw again, and the next byte is a key as ever.
    struct sized {
        int calls = 0;
    } s;
    const key_bytes in = {[](void* p) { return static_cast<sized*>(p)->calls++ == 0 ? BYTE_RESIZED : 'q'; },
                          [](void*) { return false; }, &s};
    mouse_event m{};
    EXPECT_EQ(decode_terminal_key(in, m), KEY_RESIZED);
    EXPECT_EQ(decode_terminal_key(in, m), 'q');
}

// The device hands the viewer keys and mouse events, decoded from the
// bytes it is given (here instead of a terminal's), and says whether more
// are waiting.
byte_script device_bytes;
TEST_F(Terminal, TheDeviceGivesKeysAndMouseEvents) {
    device_bytes = byte_script{"\x1b[Ak\x1b[<65;3;4M"};
    terminal_use_bytes(
        tested(),
        [](device&) {
            return device_bytes.at < device_bytes.bytes.size() ? static_cast<unsigned char>(device_bytes.bytes[device_bytes.at++])
                                                               : -1;
        },
        [](device&) { return device_bytes.at < device_bytes.bytes.size(); });
    const device_class& c = *tested().cls;
    ASSERT_NE(c.next_key, nullptr);
    ASSERT_NE(c.key_waiting, nullptr);
    mouse_event m = {-1, -1, -1, false};
    EXPECT_TRUE(c.key_waiting(tested()));
    EXPECT_EQ(c.next_key(tested(), &m), KEY_UP);
    EXPECT_EQ(c.next_key(tested(), &m), 'k');
    EXPECT_TRUE(c.key_waiting(tested()));
    EXPECT_EQ(c.next_key(tested(), &m), KEY_MOUSE);
    EXPECT_EQ(m.button, 65);
    EXPECT_EQ(m.col, 3);
    EXPECT_EQ(m.row, 4);
    EXPECT_FALSE(m.release);
    EXPECT_FALSE(c.key_waiting(tested()));
    EXPECT_EQ(c.next_key(tested(), nullptr), KEY_INPUT_ENDED) << "a caller may not want the mouse";
}

}  // namespace

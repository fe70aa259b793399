#include "terminal.h"
#include "terminal_keys.h"
#include "terminal_testing.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <langinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "common.h"
#include "device.h"
#include "error.h"
#include "program_exit.h"

// ---- state ------------------------------------------------------------------

// The picture off screen, and what the screen shows.  A cell holds its
// braille dots, or a character of a text over them with up to two
// combining marks drawn with it (accents that take no cell of their own).
constexpr int MARKS = 2;
struct cell {
    uint8_t dots;   // braille dots: bit 0-2 and 6 the left column top down, 3-5 and 7 the right
    uint8_t pen;
    int16_t back;   // a filled face's colour behind it: 1 + an xterm 256-colour index, or 0 for none
    uint32_t text;  // a character written there (a code point), 0 for none
    uint32_t marks[MARKS];  // its combining marks, 0 for none
};
// The text of the cell a wide character's right half covers.
constexpr uint32_t wide_tail = 0xffffffffu;
// What a cell of the screen shows when we do not know.
constexpr uint32_t unknown_glyph = 0xfffffffeu;

// A character the screen shows in two cells (East Asian wide, emoji).
static bool wide_character(uint32_t cp) {
    return cp >= 0x1100 && cp <= 0x10ffff && utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)) == 2;
}
struct shown_cell {
    uint32_t glyph;
    int pen;       // -1: unknown
    int back = 0;  // as cell::back
    uint32_t marks[MARKS] = {0, 0};
};

// The largest picture drawn: a terminal larger than this (a window of
// 20000 by 20000 cells) gets a picture of this size in its top left
// corner, and is told so.  Two million cells are a few tens of megabytes.
constexpr int MAX_COLS = 2000, MAX_ROWS = 1000;

struct terminal_state : device_state {
    // Set-up, from the configuration file.
    double cell_aspect = 2.0;    // a cell's height over its width: cells are about twice as high
    int16_t colour_mode = -1;    // 1 colours, 0 monochrome, -1 as the environment says
    int16_t unicode_mode = -1;   // 1 braille, 0 plain ASCII, -1 as the locale says
    // The session, while the screen is ours.
    int open = 0;
    int tty = -1;          // the terminal we draw on: a copy of standard output
    int saved_err = -1;    // standard error as it was
    int capture_out = -1;  // where standard output and error go meanwhile
    int capture_err = -1;
    int cols = 80, rows = 24;  // the grid's size in cells (the terminal's, up to MAX_COLS by
                               // MAX_ROWS); the picture has rows - 1, the status row is the last
    bool clear = false;        // the terminal is cleared before the next frame (a new grid)
    char size_note[160] = {};  // what is said of a terminal larger than the largest grid
    int colour = 1, braille = 1;
    int pen = 0;                  // 0..15
    int text_x = 0, text_y = 0;   // where move left the text position (device dots)
    int frames = 0;               // frames begun, shown in the status row
    struct termios saved_mode {};
    // The terminal's input, read in bursts into a buffer of our own (never
    // through stdio, so that nothing typed early waits where we cannot see it).
    unsigned char pending[64] = {};
    int pending_at = 0, pending_end = 0;
    // Keys from elsewhere than a terminal (tests, the fuzzer, the
    // benchmark): the bytes come from these.
    int (*bytes_from)(device&) = nullptr;
    bool (*bytes_waiting)(device&) = nullptr;
    std::vector<cell> picture;
    std::vector<shown_cell> screen;
    std::vector<shown_cell> shown_status;  // the status row as shown (empty: unknown)
    const config_param config[4] = {
        {'a', CFG_DOUBLE, nullptr, &cell_aspect, 1},
        {'c', CFG_INT, nullptr, &colour_mode, 1},
        {'u', CFG_INT, nullptr, &unicode_mode, 1},
        {0, 0, nullptr, nullptr, 0},
    };
};

static terminal_state& state(device& d) { return state_of<terminal_state>(d); }

// The session a signal handler gives back: the one screen of the run.
static terminal_state* session = nullptr;
static const char* session_report = "";  // the closing report, as the viewer keeps it

// Set from signal handlers.
static volatile sig_atomic_t size_changed = 0;  // read the size again at the next frame
static volatile sig_atomic_t repaint_all = 0;   // the screen shows nothing we know of

// The extents of a grid of cols by rows cells, the last row for the status.
static void set_grid(device& d, int cols, int rows) {
    terminal_state& st = state(d);
    st.cols = std::clamp(cols, 1, MAX_COLS);
    st.rows = std::clamp(rows, 2, MAX_ROWS);
    d.x_pixels = 2 * st.cols;
    d.y_pixels = 4 * (st.rows - 1);
    // The NDC extents follow the picture's true shape, cells being
    // cell_aspect times as high as wide.
    const double aspect = st.cell_aspect > 0 && std::isfinite(st.cell_aspect) ? st.cell_aspect : 2.0;
    const double width = st.cols, height = (st.rows - 1) * aspect;
    d.ndc_width = width >= height ? 1.0 : width / height;
    d.ndc_height = width >= height ? height / width : 1.0;
    st.picture.assign(static_cast<size_t>(st.cols) * (st.rows - 1), cell{});
    st.screen.assign(static_cast<size_t>(st.cols) * st.rows, shown_cell{unknown_glyph, -1});
    st.shown_status.clear();
    st.clear = true;  // (the terminal may be larger than the grid: nothing old stays beside it)
    // Beyond the largest grid the picture keeps to its corner, and says so.
    if (cols > MAX_COLS || rows > MAX_ROWS) {
        snprintf(st.size_note, sizeof st.size_note,
                 "the terminal is %d by %d cells; the picture takes at most %d by %d of them", cols, rows,
                 MAX_COLS, MAX_ROWS);
        d.message = st.size_note;
    }
}

void terminal_attach(device& d) { set_grid(d, 40, 11); }

int terminal_frames(device& d) { return state(d).frames; }

void terminal_set_grid(device& d, int cols, int rows) { set_grid(d, cols, rows); }

void terminal_set_modes(device& d, bool braille, bool colour) {
    state(d).braille = braille;
    state(d).colour = colour;
}

// ---- rendering ---------------------------------------------------------------

// The dot at (x, y) of a cell, as a braille bit.
static int dot_bit(int x, int y) {
    static const int bits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
    return bits[x][y];
}

// A plain ASCII character for a cell's dots: the shape they make.
static uint32_t ascii_for(int dots) {
    if (dots == 0) return ' ';
    int n = 0, rows_lo = 4, rows_hi = -1;
    double sum[2] = {0, 0};
    int count[2] = {0, 0};
    for (int x = 0; x < 2; x++)
        for (int y = 0; y < 4; y++)
            if (dots & dot_bit(x, y)) {
                n++;
                sum[x] += y;
                count[x]++;
                if (y < rows_lo) rows_lo = y;
                if (y > rows_hi) rows_hi = y;
            }
    if (n >= 6) return '#';
    const int span = rows_hi - rows_lo;
    if (count[0] == 0 || count[1] == 0) return span >= 2 ? '|' : (rows_lo >= 2 ? '.' : '\'');
    // Both columns: level (a line across), or falling or rising to the right.
    const double fall = sum[1] / count[1] - sum[0] / count[0];
    if (std::fabs(fall) < 0.5) return span >= 2 ? '|' : (rows_lo >= 2 ? '_' : '-');
    return fall > 0 ? '\\' : '/';
}

static uint32_t glyph_of(const terminal_state& st, const cell& c) {
    if (c.text) return c.text;
    if (c.dots == 0) return ' ';
    return st.braille ? 0x2800u + c.dots : ascii_for(c.dots);
}

// ---- text ---------------------------------------------------------------------

// A character of a text as the screen shows it: in one cell or two, with
// the combining marks drawn over it.
struct screen_char {
    uint32_t glyph;
    uint32_t marks[MARKS];
    int width;
};

// The code points of a text; a byte that is no part of a valid UTF-8
// character (a broken, overlong or surrogate sequence) is a '?'.
static std::vector<uint32_t> code_points(const char* s) {
    std::vector<uint32_t> out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
        const unsigned char c = *p++;
        if (c < 0x80) {
            out.push_back(c);
            continue;
        }
        const int extra = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 && c < 0xf0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : -1;
        uint32_t cp = c & (0x3f >> (extra < 0 ? 0 : extra));
        int taken = 0;
        while (taken < extra && (*p & 0xc0) == 0x80) {
            cp = (cp << 6) | (*p++ & 0x3f);
            taken++;
        }
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        out.push_back(extra < 0 || taken < extra || overlong || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff
                          ? '?'
                          : cp);
    }
    return out;
}

// Accents written after their letters joined with them where Unicode has
// the composed character (NFC): one cell and no mark for the terminal to
// place.
static std::vector<uint32_t> composed(const std::vector<uint32_t>& cps) {
    std::string text;
    for (uint32_t cp : cps) put_utf8(text, cp);
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                            static_cast<utf8proc_ssize_t>(text.size()), &out,
                                            static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (n < 0) return cps;  // (only when memory runs out) as they are
    std::vector<uint32_t> result = code_points(reinterpret_cast<const char*>(out));
    free(out);
    return result;
}

// Text as the screen shows it, whatever it holds (a label, a file's name,
// a message).  No control character reaches the terminal: each is a '?',
// as is each byte that is no part of a valid UTF-8 character, so that an
// escape sequence in a name is seen and does nothing.  A character takes
// the cells a terminal gives it (utf8proc's widths): two for a wide one,
// none for a combining mark, which is drawn with the character before it
// (at most MARKS of them; more are left out).  Format characters (zero
// width spaces and joiners, direction marks and overrides) and variation
// selectors are left out: they take no cell, and terminals do not agree
// on what they do.  Characters whose width terminals do not agree on (not
// yet assigned, or symbols beyond U+1F000 that are not wide) are a '?'.
// On a plain ASCII screen every other character is a '?' for each cell it
// takes (so that a text is as wide on either screen).  With
// `line_ends` false a line end is a '?' too; else it takes no cell.
static std::vector<screen_char> screen_text(const char* s, bool unicode, bool line_ends) {
    std::vector<uint32_t> cps;
    for (uint32_t cp : code_points(s)) {
        if (line_ends && (cp == '\n' || cp == '\r')) continue;
        cps.push_back(cp < 0x20 || (cp >= 0x7f && cp < 0xa0) ? '?' : cp);
    }
    std::vector<screen_char> out;
    bool any_beyond_ascii = false;
    for (uint32_t cp : cps) any_beyond_ascii |= cp >= 0x80;
    if (any_beyond_ascii) cps = composed(cps);  // (on an ASCII screen: one '?' for a letter and its accent)
    for (uint32_t cp : cps) {
        if (cp < 0x80) {
            out.push_back({cp, {0, 0}, 1});
            continue;
        }
        const auto c = static_cast<utf8proc_int32_t>(cp);
        const utf8proc_category_t category = utf8proc_category(c);
        const int width = utf8proc_charwidth(c);
        const bool variation_selector = (cp >= 0xfe00 && cp <= 0xfe0f) || (cp >= 0xe0100 && cp <= 0xe01ef);
        if (category == UTF8PROC_CATEGORY_CF || variation_selector) continue;
        const bool unknown = category == UTF8PROC_CATEGORY_CN || category == UTF8PROC_CATEGORY_CC ||
                             category == UTF8PROC_CATEGORY_CS || category == UTF8PROC_CATEGORY_ZL ||
                             category == UTF8PROC_CATEGORY_ZP || (cp >= 0x1f000 && width != 2);
        if (width == 0 && !unknown) {
            if (!unicode || out.empty()) continue;
            uint32_t* marks = out.back().marks;
            for (int k = 0; k < MARKS; k++)
                if (!marks[k]) {
                    marks[k] = cp;
                    break;
                }
            continue;
        }
        if (unknown) {
            out.push_back({'?', {0, 0}, 1});
        } else if (!unicode) {
            // As many '?' as the character takes cells: the text is as
            // wide on either screen.
            for (int k = 0; k < (width == 2 ? 2 : 1); k++) out.push_back({'?', {0, 0}, 1});
        } else {
            out.push_back({cp, {0, 0}, width == 2 ? 2 : 1});
        }
    }
    return out;
}

static int cells_of(const std::vector<screen_char>& text) {
    int n = 0;
    for (const screen_char& c : text) n += c.width;
    return n;
}

// ---- rendering ---------------------------------------------------------------

// Terminal colours by pen: 0 the terminal's own, then the eight colours and
// their bright forms.  The axes are pen 1, the frame pen 5.
static const int pen_colours[16] = {39, 36, 31, 32, 33, 34, 35, 37, 90, 91, 92, 93, 94, 95, 96, 97};

static bool same_marks(const uint32_t a[MARKS], const uint32_t b[MARKS]) {
    for (int k = 0; k < MARKS; k++)
        if (a[k] != b[k]) return false;
    return true;
}

static void put_character(std::string& out, uint32_t glyph, const uint32_t marks[MARKS]) {
    put_utf8(out, glyph);
    for (int k = 0; k < MARKS && marks[k]; k++) put_utf8(out, marks[k]);
}

// The status row: what the viewer last said, the view when there is room
// beside it, and the frame count, in cells (a wide character's right half
// as wide_tail).  It never reaches the last cell (no scrolling).
static std::vector<shown_cell> status_row(const device& d, const terminal_state& st) {
    const int width = st.cols - 1;
    const std::vector<screen_char> message = screen_text(d.message ? d.message : "", st.braille, false);
    const std::string frame = "frame " + std::to_string(st.frames);
    std::vector<screen_char> right =
        screen_text((std::string(d.view_status ? d.view_status : "") + "  " + frame).c_str(), st.braille, false);
    if (d.prompt && cells_of(message) + 2 + cells_of(right) > width)
        right = screen_text(frame.c_str(), st.braille, false);
    // The end of it where it is too long: the frame count stays.
    while (cells_of(right) > width) right.erase(right.begin());
    const int room = width - cells_of(right);
    std::vector<shown_cell> row;
    for (const screen_char& c : message) {
        if (static_cast<int>(row.size()) + c.width > room - 2) break;
        row.push_back({c.glyph, 0, 0, {c.marks[0], c.marks[1]}});
        if (c.width == 2) row.push_back({wide_tail, 0, 0});
    }
    while (static_cast<int>(row.size()) < room) row.push_back({' ', 0, 0});
    for (const screen_char& c : right) {
        row.push_back({c.glyph, 0, 0, {c.marks[0], c.marks[1]}});
        if (c.width == 2) row.push_back({wide_tail, 0, 0});
    }
    return row;
}

std::string terminal_render(device& d, bool full) {
    terminal_state& st = state(d);
    std::vector<shown_cell>& screen = st.screen;
    std::string out = "\033[?2026h";  // synchronized output: the frame appears at once
    if (full || repaint_all || st.clear) {
        repaint_all = 0;
        for (auto& s : screen) s = {unknown_glyph, -1};
        st.shown_status.clear();
    }
    if (st.clear) {
        // A new grid: the terminal may hold what an earlier size left
        // beside it.
        out += "\033[0m\033[2J";
        st.clear = false;
    }
    int cursor_row = -1, cursor_col = -1, sgr_pen = -1;
    int sgr_back = 0;  // the background colour set (as cell::back): none at a frame's start
    auto digits = [](int v) { return v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5; };
    // The cheapest way to the cell: a full cursor position, a move right
    // along the row, the next row's start (and a move right), or, over a
    // short gap of plain characters the screen already shows as they must
    // stay, those characters again.
    auto move_to = [&](int row, int col) {
        if (row == cursor_row && col == cursor_col) return;
        char seq[32];
        const int full = 4 + digits(row + 1) + digits(col + 1);
        if (row == cursor_row && col > cursor_col) {
            const int gap = col - cursor_col;
            const int forward = 3 + digits(gap);
            int cost = 0;
            for (int k = cursor_col; k < col && cost <= forward; k++) {
                const shown_cell& g = screen[static_cast<size_t>(row) * st.cols + k];
                const bool same_colour = !st.colour || ((g.glyph == ' ' || g.pen == sgr_pen) && g.back == sgr_back);
                const bool plain =
                    g.glyph != wide_tail && g.glyph != unknown_glyph && !wide_character(g.glyph) && !g.marks[0];
                cost += same_colour && plain ? (g.glyph < 0x80 ? 1 : g.glyph < 0x800 ? 2 : 3) : forward + 1;
            }
            if (cost <= forward) {
                for (int k = cursor_col; k < col; k++)
                    put_utf8(out, screen[static_cast<size_t>(row) * st.cols + k].glyph);
                return;
            }
            if (forward < full) {
                snprintf(seq, sizeof seq, "\033[%dC", gap);
                out += seq;
                return;
            }
        } else if (row == cursor_row + 1 && cursor_row >= 0 && 2 + (col ? 3 + digits(col) : 0) < full) {
            out += "\r\n";
            if (col) {
                snprintf(seq, sizeof seq, "\033[%dC", col);
                out += seq;
            }
            return;
        }
        snprintf(seq, sizeof seq, "\033[%d;%dH", row + 1, col + 1);
        out += seq;
    };
    auto put = [&](int row, int col, uint32_t glyph, const uint32_t marks[MARKS], int pen, int back) {
        move_to(row, col);
        // A face's colour behind the cell (a blank too), or none.
        if (st.colour && back != sgr_back) {
            char sgr[24];
            if (back)
                snprintf(sgr, sizeof sgr, "\033[48;5;%dm", back - 1);
            else
                snprintf(sgr, sizeof sgr, "\033[49m");
            out += sgr;
            sgr_back = back;
        }
        // A blank has no colour to set.
        if (st.colour && glyph != ' ' && pen != sgr_pen) {
            char sgr[16];
            snprintf(sgr, sizeof sgr, "\033[%dm", pen_colours[pen & 15]);
            out += sgr;
            sgr_pen = pen;
        }
        put_character(out, glyph, marks);
        cursor_row = row;
        cursor_col = col + (wide_character(glyph) ? 2 : 1);
    };
    for (int row = 0; row < st.rows - 1; row++)
        for (int col = 0, before = ' '; col < st.cols; col++) {
            const cell& c = st.picture[static_cast<size_t>(row) * st.cols + col];
            uint32_t glyph = glyph_of(st, c);
            static const uint32_t no_marks[MARKS] = {0, 0};
            const uint32_t* marks = c.text ? c.marks : no_marks;
            // A right half whose wide character was written over: a blank.
            if (glyph == wide_tail && !wide_character(static_cast<uint32_t>(before))) glyph = ' ';
            before = static_cast<int>(glyph);
            const int pen = st.colour && glyph != ' ' ? c.pen : 0;
            const int back = st.colour ? c.back : 0;
            shown_cell& s = screen[static_cast<size_t>(row) * st.cols + col];
            if (s.glyph == glyph && s.pen == pen && s.back == back && same_marks(s.marks, marks)) continue;
            if (glyph == wide_tail) {
                // Covered by the wide character before it, which is written
                // (with its two cells) whenever it changes.
                s = {glyph, pen, back};
                continue;
            }
            put(row, col, glyph, marks, pen, back);
            s = {glyph, pen, back, {marks[0], marks[1]}};
            // A wide character written anew covers its right half's cell.
            if (wide_character(glyph) && col + 1 < st.cols)
                screen[static_cast<size_t>(row) * st.cols + col + 1] = {wide_tail, pen, back};
        }
    // The status row, in reverse video: only the part that changed (the
    // frame count, mostly).
    const std::vector<shown_cell> status = status_row(d, st);
    std::vector<shown_cell>& shown = st.shown_status;
    if (shown.size() != status.size()) shown.assign(status.size(), shown_cell{unknown_glyph, -1});
    auto differs = [&](size_t k) {
        return status[k].glyph != shown[k].glyph || !same_marks(status[k].marks, shown[k].marks);
    };
    size_t first = 0, last = status.size();
    while (first < last && !differs(first)) first++;
    while (last > first && !differs(last - 1)) last--;
    if (first < last) {
        // Whole characters: a wide one's two halves together.
        if (status[first].glyph == wide_tail || shown[first].glyph == wide_tail) first--;
        if (last < status.size() && (status[last].glyph == wide_tail || shown[last].glyph == wide_tail)) last++;
        char at[48];
        snprintf(at, sizeof at, "\033[%d;%zuH\033[0;7m", st.rows, first + 1);
        out += at;
        for (size_t k = first; k < last; k++)
            if (status[k].glyph != wide_tail) put_character(out, status[k].glyph, status[k].marks);
        out += "\033[0m";
        sgr_pen = -1;
        sgr_back = 0;
        shown = status;
    }
    if (st.colour && (sgr_pen != -1 || sgr_back != 0)) out += "\033[0m";
    out += "\033[?2026l";
    return out;
}

// ---- the terminal -------------------------------------------------------------

static void write_all(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

static void write_text(int fd, const char* s) { write_all(fd, s, strlen(s)); }

// The alternate screen without a cursor, and mouse reports (buttons, drags
// and the wheel) in the SGR form, or where the terminal has none the urxvt
// form, or else the original X10 form (all three are decoded); and all of
// it back.  (Of the forms asked for, a terminal takes the last it knows.)
static const char enter_screen[] = "\033[?1049h\033[?25l\033[?1002h\033[?1015h\033[?1006h";
static const char leave_screen[] = "\033[?1006l\033[?1015l\033[?1002l\033[0m\033[?1049l\033[?25h";

// The terminal as it was: safe in a signal handler.
static void give_back_terminal(terminal_state& st) {
    if (!st.open) return;
    write_text(st.tty, leave_screen);
    tcsetattr(st.tty, TCSANOW, &st.saved_mode);
}

// The terminal's modes belong to the screen, input and output together:
// keys one by one and unechoed, the alternate screen, the mouse.
static void take_terminal(terminal_state& st) {
    struct termios raw = st.saved_mode;
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);  // keys one by one, unechoed; Ctrl-C still stops
    raw.c_iflag &= ~(IXON | ICRNL);            // Ctrl-S is a key, Return is CR
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(st.tty, TCSANOW, &raw);
    write_text(st.tty, enter_screen);
}

// A signal that ends the run: the terminal back, the process writing the
// view to a file (if one is) ended with its temporary file, the closing
// report on the normal screen (where it stays in the scrollback), then the
// signal's end.
static void on_end_signal(int sig) {
    const bool shown = session && session->open;
    if (session) give_back_terminal(*session);
    end_writer_process(sig);
    if (shown) {
        if (session_report) write_text(session->tty, session_report);
        session->open = 0;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// A process forked from the screen's (the one that writes the view to a
// file) has none of its handlers, and leaves the terminal alone when it
// ends.
static void forget_screen_in_child() {
    session = nullptr;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH}) signal(sig, SIG_DFL);
}

static void on_suspend(int) {
    if (session) give_back_terminal(*session);
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until SIGCONT
}

static void on_continue(int) {
    signal(SIGTSTP, on_suspend);
    if (!session || !session->open) return;
    take_terminal(*session);
    repaint_all = 1;
    size_changed = 1;  // the size may have changed meanwhile; the frame is drawn again
}

static void on_resize(int) { size_changed = 1; }

static void at_exit() {
    if (!session || !session->open) return;
    give_back_terminal(*session);
    session->open = 0;
}

static void catch_signal(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a resize must wake the key reader
    sigaction(sig, &sa, nullptr);
}

static void read_size(const terminal_state& st, int& cols, int& rows) {
    struct winsize ws {};
    if (ioctl(st.tty, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
    } else {
        cols = 80;
        rows = 24;
    }
}

static bool locale_is_utf8() {
    const char* before = setlocale(LC_CTYPE, nullptr);
    std::string saved = before ? before : "C";
    setlocale(LC_CTYPE, "");
    const bool utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

static bool colour_wanted() {
    const char* no_colour = getenv("NO_COLOR");
    const char* term = getenv("TERM");
    if (no_colour && *no_colour) return false;
    return term && *term && strcmp(term, "dumb") != 0;
}

// What the program and its libraries print while the screen is ours must
// neither scroll over the picture nor ever block: standard output and
// standard error go into files in memory, which take any amount at once.
// What reached standard error is shown when the screen is given back.
static constexpr off_t CAPTURE_KEEP = 64 * 1024;  // the last this much of standard error

static int capture(int fd, const char* name) {
    const int mem = memfd_create(name, MFD_CLOEXEC);
    if (mem < 0) return -1;
    dup2(mem, fd);
    return mem;
}

// A capture past a megabyte starts again, keeping its last CAPTURE_KEEP bytes.
static void trim_capture(int mem, int fd) {
    struct stat sb;
    if (mem < 0 || fstat(mem, &sb) != 0 || sb.st_size < (1 << 20)) return;
    std::string tail(static_cast<size_t>(CAPTURE_KEEP), '\0');
    const ssize_t n = pread(mem, tail.data(), tail.size(), sb.st_size - CAPTURE_KEEP);
    if (ftruncate(mem, 0) != 0) return;
    lseek(fd, 0, SEEK_SET);
    if (n > 0) write_all(fd, tail.data(), static_cast<size_t>(n));
}

static int terminal_init(device& d) {
    terminal_state& st = state(d);
    read_interface_config(d, st.config);
    if (!isatty(1) || !isatty(0)) {
        // The programs that write files, from the device list.
        std::string others;
        std::vector<const device_kind*> files;
        for (const device_kind* k = d.peers; k && k->program; k++)
            if (k->extension) files.push_back(k);
        for (size_t i = 0; i < files.size(); i++) {
            if (i) others += i + 1 == files.size() ? " or " : ", ";
            others += std::string(files[i]->program) + " (" + files[i]->extension + ")";
        }
        console_fail(1, nullptr, "zelk draws on a terminal, and %s is not one%s%s",
                     !isatty(1) ? "standard output" : "the console input",
                     others.empty() ? "" : "; for a plot in a file use ", others.c_str());
    }
    st.tty = fcntl(1, F_DUPFD_CLOEXEC, 3);
    st.braille = st.unicode_mode >= 0 ? st.unicode_mode : locale_is_utf8();
    st.colour = st.colour_mode >= 0 ? st.colour_mode : colour_wanted();
    tcgetattr(st.tty, &st.saved_mode);

    flush_stdout();  // what waits in the buffer still goes to the terminal
    fflush(stderr);
    st.saved_err = fcntl(2, F_DUPFD_CLOEXEC, 3);
    st.capture_out = capture(1, "zelk standard output");
    st.capture_err = capture(2, "zelk standard error");

    int cols, rows;
    read_size(st, cols, rows);
    set_grid(d, cols, rows);
    st.open = 1;
    session = &st;
    static bool handlers = false;
    if (!handlers) {
        handlers = true;
        atexit(at_exit);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) catch_signal(sig, on_end_signal);
        catch_signal(SIGTSTP, on_suspend);
        catch_signal(SIGCONT, on_continue);
        catch_signal(SIGWINCH, on_resize);
        // Past a file size limit (ulimit -f) a write fails instead of
        // killing the program with the terminal still ours: the captured
        // output stops growing, a view written to a file is said to fail.
        signal(SIGXFSZ, SIG_IGN);
        pthread_atfork(nullptr, nullptr, forget_screen_in_child);
    }
    take_terminal(st);
    return 0;
}

static void terminal_flush(device& d) {
    terminal_state& st = state(d);
    if (!st.open) return;
    session_report = d.view_report;
    flush_stdout();
    trim_capture(st.capture_out, 1);
    trim_capture(st.capture_err, 2);
    if (d.bell) write_text(st.tty, "\a");
    const std::string frame = terminal_render(d, false);
    write_all(st.tty, frame.data(), frame.size());
}

static void terminal_end_page(device& d) {
    terminal_state& st = state(d);
    st.frames++;
    if (size_changed && st.open) {
        size_changed = 0;
        int cols, rows;
        read_size(st, cols, rows);
        set_grid(d, cols, rows);  // and everything is written again
        d.resized = true;
    }
    for (auto& c : st.picture) c = cell{};
}

// What reached standard error meanwhile, as the terminal is to show it:
// lines and tabs, and no other control character (each a '?', as is each
// byte that is no part of a valid UTF-8 character), so that a file's name
// in a message can neither retitle the window nor clear the screen; of a
// line written over after a carriage return, its last state.
static std::string harmless_text(std::string text) {
    for (char& c : text)
        if (c == 0) c = '?';
    std::string out;
    bool back_to_line_start = false;  // after a carriage return
    for (uint32_t cp : code_points(text.c_str())) {
        if (cp == '\r') {
            back_to_line_start = true;
            continue;
        }
        // A line written over (a progress line) shows what it ended as.
        if (back_to_line_start && cp != '\n') {
            const size_t line = out.rfind('\n');
            out.resize(line == std::string::npos ? 0 : line + 1);
        }
        back_to_line_start = false;
        put_utf8(out, cp == '\n' || cp == '\t' || (cp >= 0x20 && cp < 0x7f) || cp >= 0xa0 ? cp : '?');
    }
    return out;
}

static void terminal_close(device& d) {
    terminal_state& st = state(d);
    if (!st.open) return;
    give_back_terminal(st);
    st.open = 0;
    session = nullptr;
    // Standard output and error are the terminal's again, for the closing
    // report; what reached standard error meanwhile is shown first.
    flush_stdout();
    fflush(stderr);
    dup2(st.tty, 1);
    if (st.saved_err >= 0) dup2(st.saved_err, 2);
    if (st.capture_err >= 0) {
        struct stat sb;
        if (fstat(st.capture_err, &sb) == 0 && sb.st_size > 0) {
            const off_t keep = sb.st_size < CAPTURE_KEEP ? sb.st_size : CAPTURE_KEEP;
            std::string tail(static_cast<size_t>(keep), '\0');
            const ssize_t n = pread(st.capture_err, tail.data(), tail.size(), sb.st_size - keep);
            if (n > 0) {
                tail.resize(static_cast<size_t>(n));
                const std::string shown = harmless_text(tail);
                write_all(2, shown.data(), shown.size());
            }
        }
    }
    for (int* fd : {&st.tty, &st.saved_err, &st.capture_out, &st.capture_err}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// ---- keys -------------------------------------------------------------------

// Waits until the terminal has bytes, at most timeout_ms (-1: for ever).
// True when it has; false at the timeout, or when a resize of the screen
// interrupts the wait (the signal is blocked but during the wait itself,
// so that none slips in between the test and the wait).
static bool terminal_ready(int timeout_ms) {
    sigset_t winch, old;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    sigprocmask(SIG_BLOCK, &winch, &old);
    bool ready = false;
    if (!size_changed) {
        struct pollfd p = {0, POLLIN, 0};
        struct timespec t = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        ready = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &t, &old) > 0;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return ready;
}

// Whether the terminal has bytes within timeout_ms, whatever else is
// going on (a pending resize, a signal meanwhile).
static bool input_within(int timeout_ms) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long end = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + timeout_ms;
    for (;;) {
        struct pollfd p = {0, POLLIN, 0};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long left = end - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
        const int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (r >= 0 || errno != EINTR) return r > 0;
    }
}

static int terminal_next_byte(device& d) {
    terminal_state& st = state(d);
    if (st.bytes_from) return st.bytes_from(d);
    for (;;) {
        if (st.pending_at < st.pending_end) return st.pending[st.pending_at++];
        // A resize is told once the bytes already typed are read: the rest
        // of a key's sequence or a mouse report is never taken for keys of
        // its own.
        if (size_changed && !input_within(0)) return BYTE_RESIZED;
        if (!size_changed && !terminal_ready(-1)) continue;  // a signal: look again
        ssize_t r = read(0, st.pending, sizeof st.pending);
        if (r > 0) {
            st.pending_at = 0;
            st.pending_end = static_cast<int>(r);
        } else if (r == 0 || errno != EINTR) {
            return -1;
        }
    }
}

static bool terminal_key_waiting(device& d) {
    const terminal_state& st = state(d);
    if (st.bytes_waiting) return st.bytes_waiting(d);
    return st.pending_at < st.pending_end || terminal_ready(0);
}

// The rest of an escape sequence may come a moment after its ESC (a
// resize meanwhile does not cut the wait short).
static bool terminal_byte_soon(device& d) {
    const terminal_state& st = state(d);
    if (st.bytes_waiting) return st.bytes_waiting(d);
    return st.pending_at < st.pending_end || input_within(50);
}

// The next key, decoded from the terminal's bytes.
static int terminal_next_key(device& d, mouse_event* mouse) {
    const key_bytes in = {[](void* s) { return terminal_next_byte(*static_cast<device*>(s)); },
                          [](void* s) { return terminal_byte_soon(*static_cast<device*>(s)); }, &d};
    mouse_event ignored{};
    const int k = decode_terminal_key(in, mouse ? *mouse : ignored);
    return k;
}

// ---- drawing ----------------------------------------------------------------

static void set_dot(terminal_state& st, int x, int y) {
    if (x < 0 || y < 0 || x >= 2 * st.cols || y >= 4 * (st.rows - 1)) return;
    cell& c = st.picture[static_cast<size_t>(y / 4) * st.cols + x / 2];
    c.dots |= dot_bit(x % 2, y % 4);
    c.pen = static_cast<uint8_t>(st.pen);
}

// The part of a segment on the grid of dots 0..xlast by 0..ylast
// (Liang-Barsky), its ends rounded to dots; false when none of it is.
static bool clip_to_grid(int x0, int y0, int x1, int y1, int xlast, int ylast, int& xa, int& ya, int& xb,
                         int& yb) {
    const double ax = x0, ay = y0, xmax = xlast, ymax = ylast;
    double t0 = 0, t1 = 1;
    const double dx = x1 - ax, dy = y1 - ay;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax, xmax - ax, ay, ymax - ay};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0) {
                if (t > t1) return false;
                if (t > t0) t0 = t;
            } else {
                if (t < t0) return false;
                if (t < t1) t1 = t;
            }
        }
    }
    xa = static_cast<int>(std::lround(ax + t0 * dx)), ya = static_cast<int>(std::lround(ay + t0 * dy));
    xb = static_cast<int>(std::lround(ax + t1 * dx)), yb = static_cast<int>(std::lround(ay + t1 * dy));
    return true;
}

// A line dot by dot, cut to the grid first (a marker may reach past it).
static void term_line(device& d, int x0, int y0, int x1, int y1) {
    terminal_state& st = state(d);
    const int xlast = 2 * st.cols - 1, ylast = 4 * (st.rows - 1) - 1;
    if (x0 == x1 && y0 == y1) {
        // A dense plot's segments are mostly dots, many on one dot in turn.
        if ((x0 | y0) >= 0 && x0 <= xlast && y0 <= ylast) set_dot(st, x0, y0);
        return;
    }
    int xa, ya, xb, yb;
    if (std::min(x0, x1) >= 0 && std::max(x0, x1) <= xlast && std::min(y0, y1) >= 0 && std::max(y0, y1) <= ylast) {
        // On the grid already, as nearly all of a plot's segments are.
        xa = x0, ya = y0, xb = x1, yb = y1;
    } else if (!clip_to_grid(x0, y0, x1, y1, xlast, ylast, xa, ya, xb, yb)) {
        return;
    }
    const int sx = xa < xb ? 1 : -1, sy = ya < yb ? 1 : -1;
    const int ddx = std::abs(xb - xa), ddy = -std::abs(yb - ya);
    int err = ddx + ddy;
    for (;;) {
        set_dot(st, xa, ya);
        if (xa == xb && ya == yb) break;
        const int e2 = 2 * err;
        if (e2 >= ddy) {
            err += ddy;
            xa += sx;
        }
        if (e2 <= ddx) {
            err += ddx;
            ya += sy;
        }
    }
}

static void term_move(device& d, int x, int y) {
    terminal_state& st = state(d);
    st.text_x = x;
    st.text_y = y;
}

// Text goes into the cells from the text position to the right, as
// ordinary characters over the dots (a line end, the status screen's,
// takes none).
static void term_text(device& d, const char* s) {
    terminal_state& st = state(d);
    int col = st.text_x / 2;
    const int row = st.text_y / 4;
    if (st.text_x < 0 || row < 0 || row >= st.rows - 1) return;
    for (const screen_char& ch : screen_text(s, st.braille, true)) {
        if (col >= st.cols) break;
        cell& c = st.picture[static_cast<size_t>(row) * st.cols + col];
        c.text = ch.glyph;
        c.marks[0] = ch.marks[0], c.marks[1] = ch.marks[1];
        c.pen = static_cast<uint8_t>(st.pen);
        if (ch.width == 2) {
            if (col + 1 >= st.cols) {
                c.text = '?';  // no room for its right half
                c.marks[0] = c.marks[1] = 0;
            } else {
                col++;
                cell& tail = st.picture[static_cast<size_t>(row) * st.cols + col];
                tail.text = wide_tail;
                tail.marks[0] = tail.marks[1] = 0;
                tail.pen = c.pen;
            }
        }
        col++;
    }
}

// The cells from the point's on, in the cell row the point lies in: two
// dots a cell across and four down, wherever in its cell the point is.
// (The same on either screen; and the entry may be called for a device
// that is not a terminal but has its extents, the closing report's probe:
// it reads no state.)
static void term_text_box(device&, const char* s, int box[3]) {
    box[0] = 2 * cells_of(screen_text(s, true, true)) + 1;
    box[1] = 3;
    box[2] = 3;
}

static void term_set_color(device& d, int pen) { state(d).pen = clamp_int(pen, 0, 15); }

// A face: the cells whose middle it covers take its colour behind them (the
// nearest of xterm's 6 by 6 by 6 colour cube), under the dots and texts.
// The nearest of xterm's 6 by 6 by 6 colour cube to a colour (0..1 each).
static int cube_index(const double rgb[3]) {
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    int index = 16;
    for (int k = 0, weight = 36; k < 3; k++, weight /= 6) {
        const double v = std::clamp(rgb[k], 0.0, 1.0) * 255;
        int best = 0;
        for (int l = 1; l < 6; l++)
            if (std::fabs(levels[l] - v) < std::fabs(levels[best] - v)) best = l;
        index += best * weight;
    }
    return index;
}

static void term_fill(device& d, const int* xy, int n, const double rgb[3]) {
    terminal_state& st = state(d);
    if (n < 3 || st.picture.empty()) return;
    const int index = cube_index(rgb);
    int lo[2] = {xy[0], xy[1]}, hi[2] = {xy[0], xy[1]};
    for (int i = 1; i < n; i++)
        for (int k = 0; k < 2; k++) lo[k] = std::min(lo[k], xy[2 * i + k]), hi[k] = std::max(hi[k], xy[2 * i + k]);
    const int col0 = std::max(0, lo[0] / 2), col1 = std::min(st.cols - 1, hi[0] / 2);
    const int row0 = std::max(0, lo[1] / 4), row1 = std::min(st.rows - 2, hi[1] / 4);
    for (int row = row0; row <= row1; row++) {
        const double py = 4.0 * row + 1.5;
        for (int col = col0; col <= col1; col++) {
            const double px = 2.0 * col + 0.5;
            bool inside = false;  // crossings of a ray to the right
            for (int i = 0, j = n - 1; i < n; j = i++) {
                const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
                if ((yi > py) != (yj > py) && px < xj + (py - yj) * (xi - xj) / (yi - yj)) inside = !inside;
            }
            if (inside) st.picture[static_cast<size_t>(row) * st.cols + col].back = static_cast<int16_t>(index + 1);
        }
    }
}

// A density's grid: the picture's cells, 2 by 4 dots each.
static void term_image_grid(device& d, int size[2], double unit[2]) {
    terminal_state& st = state(d);
    size[0] = st.picture.empty() ? 0 : st.cols;
    size[1] = st.picture.empty() ? 0 : st.rows - 1;
    unit[0] = 2, unit[1] = 4;
}

// A density: each cell's colour behind it, as a face's.
static void term_image(device& d, const uint32_t* cells, int w, int h) {
    terminal_state& st = state(d);
    const int width = std::min(w, st.cols), height = std::min(h, st.rows - 1);
    if (st.picture.empty()) return;
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width; col++) {
            const uint32_t c = cells[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)];
            if (c == IMAGE_CLEAR) continue;
            const double rgb[3] = {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0};
            st.picture[static_cast<size_t>(row) * st.cols + col].back = static_cast<int16_t>(cube_index(rgb) + 1);
        }
}

const device_class terminal_device = {
    .name = "terminal screen",
    .version = "1.0",
    .hardcopy = 0,  // a screen: many frames, key commands
    // 80 by 24 cells until init measures the terminal; a width step is one dot.
    .x_pixels = 160, .y_pixels = 92, .ndc_width = 1.0, .ndc_height = 0.575,
    .width_unit = 1,
    .setup = 0,  // no set-up from the command line: the terminal's size is the plot's
    .create = create_state<terminal_state>,
    .destroy = destroy_state<terminal_state>,
    .config_table = config_of<terminal_state>,
    .init = terminal_init,
    .set_color = term_set_color,
    .move = term_move,
    .end_page = terminal_end_page,
    .close = terminal_close,
    .line = term_line,
    .text = term_text,
    .character = nullptr,      // a character is drawn as a text
    .set_linestyle = nullptr,  // dashes are drawn by the core, dot by dot
    .set_linewidth = nullptr,  // and wide lines
    .flush = terminal_flush,
    .next_key = terminal_next_key,
    .key_waiting = terminal_key_waiting,
    .text_box = term_text_box,
    .decorated = 1,   // ticks unless --no-ticks
    .fill = term_fill,  // faces as the cells' background colours
    .image_grid = term_image_grid,  // a density, cell by cell
    .image = term_image,
    .modern = 1,  // no questions, tables
};

device_class terminal_grid_class() {
    device_class c = terminal_device;
    c.init = [](device& d) {
        terminal_attach(d);
        return 0;
    };
    c.flush = nullptr;
    c.close = [](device&) {};
    return c;
}

void terminal_use_bytes(device& d, int (*next_byte)(device&), bool (*key_waiting)(device&)) {
    terminal_state& st = state(d);
    st.bytes_from = next_byte;
    st.bytes_waiting = key_waiting;
}

// What the output interfaces share: the console dialogue, the output file,
// escape expansion in set-up strings, the nearer-end rule for segments,
// the clamped move, inch-to-unit conversion, the page printers' questions
// and configuration keys, and the pen plotters' questions and labels.
// Each interface calls these from its own folder; nothing here knows which
// interface is linked.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>
#include <vector>

#include "config.h"
#include "device.h"

// ---- console dialogue ------------------------------------------------------

// The longest answer read at once; a longer line is taken as several
// answers of at most this many characters.
constexpr int ANSWER_PIECE = 4096;

// Reads one answer line from standard input, without its line end (and
// without anything after a NUL byte).  When input has ended the answer is
// empty.
std::string console_read_line();

// Reads one character; -1 when input has ended.  (A line end in a run
// without questions.)
int console_read_char();

// True once a read has met the end of the console input.
bool console_ended();

// A question rejected this many times in a row, with answers from a file or
// a pipe, ends the run.
constexpr int MAX_REJECTED = 100;

// Called before a question is asked again after a rejected answer, with the
// question's count of rejections in a row (0 before the first): with the
// console input ended, or after MAX_REJECTED rejections from anything but a
// terminal (or in a run without questions), the same answers could come
// back for ever, so the run ends with a message on standard error, status 1
// and no output file left behind.
void console_before_reask(int& rejected);

// An answer of exactly `count` numbers separated by blanks (doubles as
// "%lf" reads them), stored into `out` when it is one.  Anything else
// is rejected with a message line that shows the answer and what the
// question expects (`expected`, such as "two numbers, the left and the top
// margin in inches"), and nothing is stored.
bool answer_numbers(const std::string& answer, int count, double* out, const char* expected);
// The answer to a question of two numbers, read from the console: an empty
// answer keeps a and b, two numbers replace them, and anything else is
// rejected with its message (false).
bool read_two_numbers(double& a, double& b, const char* expected);

// The same for one whole number ("%d").
bool answer_integer(const std::string& answer, int& out, const char* expected);

// How a rejection names a long option's value: --size: "99,99"; empty
// when `text` is null (the value was not given as an option).
std::string option_given(const char* name, const char* text);
// The same as console_reject's argument: null for an empty text.
inline const char* option_or_null(const std::string& given) { return given.empty() ? nullptr : given.c_str(); }

// A question of two numbers a and b, put by `prompt()` when `ask` is set,
// until `check(option)` takes the pair.  check says why it refuses a pair
// (console_reject, naming `option`: the long option --`name`, whose value
// `text` gave the first pair, or null) and returns false; then, after
// console_before_reask, the question is asked again, offering what
// `offer()` sets.  An answer that is not two numbers is refused as
// read_two_numbers says.
template <typename Prompt, typename Check, typename Offer>
void ask_two_numbers(int16_t& ask, double& a, double& b, const char* expected, const char* name,
                     const char* text, Prompt prompt, Check check, Offer offer);

// A question's prompt, on standard output; a run without questions shows
// none, and every answer it reads is empty (each question takes its
// default), with standard input left alone.
void console_prompt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A set-up value's rejection, as a formatted message line (ending in a line
// end): on standard output in the dialogue, which then asks again.  In a
// run without questions it goes to standard error: a value from the long
// option `option` (option_given's text; null for a value from the
// configuration file, the environment or a default) ends the run with
// status 2, naming the option, and no output file; any other value is
// handled as the dialogue handles an empty answer to the question asked
// again: the message is a warning, and what the question offers next is
// taken.
void console_reject(const char* option, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A run without questions (the device's options say so).
// read_interface_config sets it for each device's init.
void console_set_batch(bool batch);
// Whether a question was read since console_set_batch (the device's set-up).
bool console_asked();
bool console_batch();

// A message on standard error: the program's name, the formatted text and a
// line end; on a terminal it starts a line of its own.
void console_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same text, ending the run: thrown (zelk_error) with the status, to be
// said at the program's edge.  `out`: what the console has always had on
// standard output before it ("can't open output file NAME"), or null.
[[noreturn]] void console_fail(int status, const char* out, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Resets the end-of-input state (tests).
void console_reset();

template <typename Prompt, typename Check, typename Offer>
void ask_two_numbers(int16_t& ask, double& a, double& b, const char* expected, const char* name,
                     const char* text, Prompt prompt, Check check, Offer offer) {
    int rejected = 0;
    const std::string given = option_given(name, text);
    const char* option = option_or_null(given);
    for (;;) {
        bool understood = true;
        if (ask) {
            prompt();
            understood = read_two_numbers(a, b, expected);
        }
        if (understood && check(option)) return;
        console_before_reask(rejected);
        option = nullptr;
        ask = 1;
        offer();
    }
}

// ---- output file -----------------------------------------------------------

// Opens the output `name` for writing.  A device, FIFO or socket (a printer
// port, or a link to one) is opened as it is and never removed.  Anything
// else is written to a new temporary file in the same directory, which
// close_output renames over the name; until then an existing file stays as
// it was, whatever happens to the run.  The name must not be one of the
// data files or the configuration file, and an existing file without write
// permission is not replaced: a message on standard error and status 1.
// If it cannot be opened: "can't open output file %s", the reason on
// standard error, and exit status 1.
FILE* open_output(const device& d, const char* name);

// The output-file steps of every interface: the configured name, else
// PLOT_PORT, else the device's output_name with its kind's extension; the question
// (prompt: a format with the default name) or "output written to"; then the
// file is opened.  With preset_name_clears_question a configured or
// PLOT_PORT name is used without asking.
FILE* settle_output(device& d, int16_t& ask_file, char*& output_file, const char* prompt,
                    bool preset_name_clears_question);

// The first step of every init: the configuration file (the device's
// config_name, else its kind's default) read against `table`.  A run
// without questions keeps the question switches as the file sets them:
// each question asked takes its default, as an empty answer does.
void read_interface_config(device& d, const config_param* table);

// Remembers why a write to the output failed, for close_output's report
// (stdio keeps only that it failed).
void note_write_error(FILE* out, int err);

// Closes the output and puts the finished plot in place; a write error or a
// failed close or rename is reported on standard error, the temporary file
// removed, and the run ends with status 1.
void close_output(FILE* out);

// Closes the outputs a device opened and did not finish (its run failed),
// and removes what they wrote; an existing file of an output's name stays
// as it was.  A device's state does this as it goes (destroy_state).
void abandon_outputs_of(const void* state);

// Forgets the output file, closing it if it is still open (tests, fuzzers).
void output_reset();

// The lines a device writes segment by segment, gathered in a block of
// their own and written to the file in one piece when it is full, and
// before anything else is written there (flush): a segment's line costs a
// copy, not a call into stdio.
class line_block {
public:
    line_block() {}  // (its block is written before it is read: never cleared)
    FILE* file = nullptr;
    void add(const char* s, size_t n) {
        if (used_ + n > sizeof buf_) flush();
        memcpy(buf_ + used_, s, n);
        used_ += n;
    }
    void flush() {
        if (used_ && file) fwrite_unlocked(buf_, 1, used_, file);
        used_ = 0;
    }
    // Room for a line of at most n bytes (n well below the block's size),
    // written in place; took() says where it ended.
    char* room(size_t n) {
        if (used_ + n > sizeof buf_) flush();
        return buf_ + used_;
    }
    void took(const char* end) { used_ = static_cast<size_t>(end - buf_); }

private:
    char buf_[1 << 16];
    size_t used_ = 0;
};

// A short line of output built from integers (std::to_chars: the digits
// printf's %d gives) and literal text, written in one piece: the per-segment
// output of the interfaces, without stdio's formatting.
//     out_line().num(x).text(" ").num(y).text(" l \n").write(out);
// Made for a line_block, it is built in the block's own buffer, and its
// write() to that block copies nothing (nothing else may be added to the
// block before it).
class out_line {
public:
    out_line() = default;
    explicit out_line(line_block& b) : start_(b.room(LONGEST)), p_(start_), end_(start_ + LONGEST), block_(&b) {}
    out_line(const out_line&) = delete;
    out_line& operator=(const out_line&) = delete;
    out_line& num(long long v) {
        // Most numbers of a picture have four digits or fewer: those
        // written as two pairs of digits with their leading zeros shifted
        // out, with no branch on how many there are.
        if (std::endian::native == std::endian::little && v >= 0 && v < 10000 && end_ - p_ >= 4) {
            const unsigned u = static_cast<unsigned>(v);
            const unsigned digits = 1 + (u >= 10) + (u >= 100) + (u >= 1000);
            uint32_t four = static_cast<uint32_t>(pair(u / 100)) | static_cast<uint32_t>(pair(u % 100)) << 16;
            four >>= 8 * (4 - digits);  // (the first character is the lowest byte)
            memcpy(p_, &four, 4);
            p_ += digits;
            return *this;
        }
        p_ = std::to_chars(p_, end_, v).ptr;
        return *this;
    }
    out_line& ch(char c) {
        if (p_ < end_) *p_++ = c;
        return *this;
    }
    template <size_t N>
    out_line& text(const char (&s)[N]) {  // a literal: its length is known
        if (end_ - p_ >= static_cast<ptrdiff_t>(N - 1)) {
            memcpy(p_, s, N - 1);
            p_ += N - 1;
        }
        return *this;
    }
    void write(FILE* f) const { fwrite_unlocked(start_, 1, static_cast<size_t>(p_ - start_), f); }
    void write(line_block& b) const {
        if (&b == block_)
            b.took(p_);
        else
            b.add(start_, static_cast<size_t>(p_ - start_));
    }

private:
    // The two characters of 0..99 as they lie in memory.
    static uint16_t pair(unsigned v) {
        static constexpr char pairs[] =
            "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
            "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
        uint16_t bytes;
        memcpy(&bytes, pairs + 2 * v, 2);
        return bytes;
    }
    static constexpr size_t LONGEST = 128;
    char buf_[LONGEST];
    char* const start_ = buf_;
    char* p_ = buf_;
    char* const end_ = buf_ + LONGEST;
    line_block* const block_ = nullptr;
};

// ---- strings ---------------------------------------------------------------

// $e becomes ESC; a backslash followed by n, t or r becomes a line feed,
// tab or carriage return, followed by any other character that character.
// A single trailing backslash stays a backslash.  In place: it only shortens.
void expand_escapes(char* s);

// The default output name: the device's output_name cut at the first "."
// of its file name (its directory part kept) and the extension of its kind
// (such as ".ps") appended.
std::string default_output_name(const device& d);

// The value of an environment variable, or null.
const char* environment(const char* name);

// The device set-up string: PLOT_SETUP, or the interface's built-in one,
// with its escapes expanded.
std::string setup_string(const char* built_in);

// ---- geometry --------------------------------------------------------------

// Orders a segment so that it starts at the end nearer the pen (distance:
// the larger of the x and y differences) and returns the start's distance.
// With may_swap false the direction is kept and the distance of the first
// end is returned.
int64_t nearer_end(int pen_x, int pen_y, int& x0, int& y0, int& x1, int& y1,
                   bool may_swap = true);

// An inch value in device units: divided by the unit in extended precision
// and truncated toward zero (a whole number of inches so gives one unit less
// than the exact product).  Clamped to the int range; NaN gives 0.
int inch_units(long double inches, double unit);

// A double truncated toward zero into an int, clamped; NaN gives 0.
int trunc_int(double v);

int clamp_int(int64_t v, int lo, int hi);

// A device y (downward from the top) on a device that counts y upward.
int flip_y(const device& d, int y);

// Where move puts the pen: the device point (y flipped on a device that
// counts y upward), clamped to the plot area.  False when the pen is
// already there, and the move writes nothing.
bool move_target(const device& d, int& x, int& y, bool y_upward, int pen_x, int pen_y);

// NDC extents from the plot area's shape: the longer side gets 1.0.
void set_ndc_from_plot_area(device& d);

// The plot area of a size in inches: its extents in device units of `unit`
// inch (inch_units), and the NDC extents from its shape.
void set_plot_area(device& d, double width, double height, double unit);

// ---- the state of a device ------------------------------------------------

// A device class's create and destroy for its state type T (which makes its
// configuration table in its constructor, pointing into itself: it is never
// copied).
template <typename T>
void* create_state() {
    return new T();
}
template <typename T>
void destroy_state(void* state) {
    abandon_outputs_of(state);
    delete static_cast<T*>(state);
}
// The state of a device of class T.
template <typename T>
T& state_of(device& d) {
    return *static_cast<T*>(d.state);
}
// The configuration table of a device of class T: its state's `config`.
template <typename T>
const config_param* config_of(device& d) {
    return std::data(state_of<T>(d).config);
}

// What every device's state is: a record that is never copied (its
// configuration table points into itself).
struct device_state {
    device_state() = default;
    device_state(const device_state&) = delete;
    device_state& operator=(const device_state&) = delete;
};

// The output of a device that writes a file: the file while it is open, and
// the name the configuration file gave it (the f key, with its question's
// switch), which goes with the state.
struct device_output : device_state {
    FILE* out = nullptr;
    int output_open = 0;
    int16_t ask_file = 0;  // the file is not asked unless the configuration says so
    char* output_file = nullptr;
    ~device_output() { free(output_file); }

    // init's step: the output's name settled and the file opened
    // (settle_output).
    void open(device& d, const char* prompt, bool preset_name_clears_question);
    // close's last step: the plot put in place (close_output).
    void close();
    // For the device's own tests: drawing into `f`, with no dialogue, on a
    // plot area of `width` by `height` inches in device units of `unit` inch.
    void attach(device& d, FILE* f, double width, double height, double unit);
};

// The configuration key f: the output file's name, and (+ or -) whether its
// question is asked.
constexpr config_param output_config_key(device_output& o) {
    return {'f', CFG_STRING, &o.ask_file, &o.output_file, 1};
}

// Hundredths of an inch: floor(v * 100 + 0.5) / 100.
double round_hundredths(double v);

// ---- the page printers (PostScript and LIPS) -----------------------------

// The letter page, inches, and what the printers can draw on it: 10.75
// along the long side, 8.15 along the short one.
constexpr double page_short_edge = 8.5, page_long_edge = 11.0;
constexpr double printable_long = 10.75, printable_short = 8.15;

// Their set-up answers; the configuration keys fill them.
struct page_setup {
    int16_t ask_orientation, ask_margins, ask_size;
    int16_t portrait, landscape;
    double margin[2];   // left L and top T, inches (one array: the configuration fills both)
    double size[2];     // plot width W and height H, inches
    // The long options' texts of the margins and the size, while their
    // values are the ones checked (null: not given as options).
    const char* margins_option;
    const char* size_option;
};

// A page printer's built-in answers: orientation, margins and size asked;
// margins 1.5 and 1.125, plot 8.0 by 6.25 inches, portrait not chosen and
// `landscape` as the device has it built in.
constexpr page_setup page_defaults(int16_t landscape) {
    return {1, 1, 1, 0, landscape, {1.5, 1.125}, {8.0, 6.25}, nullptr, nullptr};
}

// The page printers' configuration keys: o (margins), r and d (the margin
// question's switch), s (size), w and h (the size question's switch), p and
// l (orientation), filling `p`, and f (the output file's name, `o`'s).
constexpr std::array<config_param, 10> page_config_table(page_setup& p, device_output& o) {
    return {{
        {'o', CFG_DOUBLE, &p.ask_margins, &p.margin[0], 2},
        {'r', CFG_DOUBLE, &p.ask_margins, &p.margin[0], 0},
        {'d', CFG_DOUBLE, &p.ask_margins, &p.margin[1], 0},
        {'s', CFG_DOUBLE, &p.ask_size, &p.size[0], 2},
        {'w', CFG_DOUBLE, &p.ask_size, &p.size[0], 0},
        {'h', CFG_DOUBLE, &p.ask_size, &p.size[1], 0},
        {'p', CFG_INT, &p.ask_orientation, &p.portrait, 0},
        {'l', CFG_INT, &p.ask_orientation, &p.landscape, 0},
        output_config_key(o),
        {0, 0, nullptr, nullptr, 0},
    }};
}

// The set-up the command line gave (device options): each value given is
// stored and its question switched off.
void page_take_options(page_setup& p, const device_options* o);

// Orientation question; with portrait and landscape both 0 (the question
// switched off) the page is laid out and checked as landscape.
void page_ask_orientation(page_setup& p);

// The margin loop; default_line is the second prompt line's format.
void page_ask_margins(page_setup& p, const char* default_line);

// The plot size loop with its proposals.
void page_ask_size(page_setup& p, const char* default_line);

// ---- the pen plotters (HP 7470A and DMP) ---------------------------------

// Width and height in inches, each up to `limit`; a rejected size is asked
// again with the default 8.0 by 6.25.  size_option: the --size text the
// first W and H came from, or null.
void plotter_ask_size(int16_t& ask_size, double& W, double& H, double limit, const char* size_option = nullptr);

// The pen velocity: `preset` truncated to an integer, asked with `prompt` (a
// format with the default) when `ask` is set; 0 or less gives `fallback`.
int plotter_ask_velocity(int16_t ask, double preset, const char* prompt, int fallback);

// A label as a pen plotter writes it: every character whose low seven bits
// are a control character or DEL, or are the device's text terminator
// (0: none), becomes a blank; other bytes above 127 stay.
std::string plotter_label(const char* s, int terminator);
// A label for a device of 8-bit characters: as it is, or with --utf8 (the
// device's options) read as UTF-8 and each character above `highest`
// written as ?, said once a run.
std::string device_charset_text(const device& d, const char* s, uint32_t highest);

// Whether the character entry draws c: printable ASCII other than the terminator.
bool plotter_char_drawable(int c, int terminator);

// The end of a sheet: the prompt line for the operator, then one key.
void plotter_ask_new_paper(const char* prompt);

// How a pen plotter's language moves the pen: what lifts it before a jump
// to a line's start and before a move of its own, what puts it down, and
// what ends each point's x,y.  In HP-GL an open PU or PD instruction takes
// further points until another instruction ends it; the DMP's U and D hold
// until the other is given, and its pen starts lifted.
struct pen_language {
    const char* lift_for_line;  // "\nPU", "U "
    const char* lift_for_move;  // "PU", "U "
    const char* lower;          // "\nPD", "D "
    char after_point;           // ',', ' '
    bool starts_lifted;
};

// A pen plotter's pen: which is selected, where it is, and what its
// language has in force; lines and moves from interface points (y upward),
// written in plotter units (the offsets added).
struct pen_plotter : device_output {
    explicit pen_plotter(const pen_language& l) : language(l), lifted(l.starts_lifted) {}
    const pen_language& language;
    int current_pen = 0;       // 0 before the first selection
    int pen_x = 0, pen_y = 0;  // interface points, without the offsets
    int x_offset = 0, y_offset = 0;
    bool lifted, lowered = false;  // an up or down instruction is in force

    // A line from the end nearer the pen (only when `may_turn`: a dash
    // pattern runs as the core laid it out), with the pen that the device's
    // set_color selects for pen 0 if none was selected yet.
    void line(device& d, int x0, int y0, int x1, int y1, bool may_turn);
    // The pen lifted to a point clamped to the plot area; nothing when it
    // is there already.
    void move(device& d, int x, int y);
    void select_default_pen(device& d) {
        if (current_pen == 0) d.cls->set_color(d, 0);
    }
    // Another instruction was written: the next point starts its own up or
    // down instruction (HP-GL).
    void instructions_ended() { lifted = lowered = false; }
    // Something the device wrote lifted the pen.
    void pen_lifted() {
        lifted = true;
        lowered = false;
    }
    // After a label the pen is somewhere the plotter knows: the next line
    // or move goes to its start.
    void position_unknown() { pen_x = pen_y = -2000; }

private:
    void point(int x, int y);
};

// ---- the modern file formats (SVG, PDF, PNG) ------------------------------

// A pen's colour from the fixed palette, as fractions and as "#rrggbb".
void pen_colour(int pen, double rgb[3]);
std::string pen_colour_hex(int pen);

// zelkps's dash table: for styles 1 to 8, the elements alternately dash and
// gap, a 0 ending a row (row 0 is solid); style 9 is drawn as 8.  The
// vector formats draw the same dashes.
extern const signed char dash_elements[9][8];

// A line style's dash pattern in device units of 1/300 inch for a line of
// `width` steps, as zelkps's printer draws it; the count of elements
// (0: solid).
int dash_pattern(int style, int width, double pattern[8]);

// A line of `width` steps, in device units.
double stroke_width(int width);

// A code point appended as UTF-8.
void put_utf8(std::string& out, uint32_t cp);

// A label as UTF-8 text: valid UTF-8 passes through, any other byte is
// taken as Latin-1, and control characters become blanks.
std::string label_utf8(const char* s);
// The same as code points.
std::vector<uint32_t> label_code_points(const char* s);

// Text sizes for laying out what the viewer places on the page, in ems of
// the face the device draws with.
enum class font_face { dejavu_sans_bold, helvetica_bold };
double text_width_em(const char* s, font_face f);
double cap_height_em(font_face f);
double descent_em(font_face f);
// A character a terminal shows in two cells (East Asian wide and emoji).
bool wide_code_point(uint32_t cp);
// The box of a label in the vector formats' font (DejaVu Sans Bold, 54.3
// units of 1/300 inch): width, ascent, descent.
void vector_text_box(const char* s, int box[3]);

// A run of connected segments drawn as one path: a segment continues it
// while it starts where the run ended, with the same pen, width and style.
struct path_run {
    bool open = false;
    int end_x = 0, end_y = 0;
    int run_pen = 0, run_width = 1, run_style = 0;
    long segments = 0;  // in the run so far
    bool continues(int x0, int y0, int pen, int width, int style) const;
    // A segment, turned to start at the end nearer the run's end (so that
    // joined segments make one path): false when it continues the run,
    // true when a new run must start at (x0, y0), which the caller then
    // starts with `start`.
    bool needs_new(int& x0, int& y0, int& x1, int& y1, int pen, int width, int style);
    void start(int x0, int y0, int pen, int width, int style) { *this = {true, x0, y0, pen, width, style, 0}; }
    void reach(int x, int y) {
        end_x = x, end_y = y;
        segments++;
    }
};

// What the picture formats keep as they draw, and their set-up answers.
struct picture_state : device_output {
    int pen = 0, width = 1, style = 0;  // what the next segment is drawn with
    // Colours given as rgb (set_rgb), each once: pen 16 + k is colours[k]
    // (0xRRGGBB), found again through `colour_pens`.
    std::vector<uint32_t> colours;
    std::unordered_map<uint32_t, int> colour_pens;
    int text_x = 0, text_y = 0;         // where move left the text position
    path_run run;                       // the path being written, if open
    int16_t ask_size = 1;               // the size is asked (the file is not)
    double plot_size[2] = {8.0, 6.25};
};

// Their configuration keys: s (size), w and h (the size question's switch)
// and f (output file); with `resolution`, r (pixels per inch) too.
std::array<config_param, 6> picture_config_table(picture_state& st, double* resolution = nullptr);

// Their set-up, after the configuration is read: the size from --size, the
// output (its question only when no name is preset), the size question (up
// to 48 inches a side), the size taken (plot_size), and the plot area in
// units of 1/300 inch.  A size
// given in pixels goes to `pixel_size` (the PNG's), which takes it whole
// (true), or refuses it (false) and sets the size question's default.
void picture_setup(device& d, picture_state& st, bool (*pixel_size)(device& d, double& W, double& H) = nullptr);

// Their entries, for a state type T made from picture_state.
template <typename T>
void picture_set_color(device& d, int pen) {
    state_of<T>(d).pen = clamp_int(pen, 0, 15);
}
// What a pen of a picture is drawn in: a pen's colour, or one set_rgb gave.
void picture_colour(const picture_state& st, int pen, double rgb[3]);
std::string picture_colour_hex(const picture_state& st, int pen);
void picture_take_rgb(picture_state& st, const double rgb[3]);
template <typename T>
void picture_set_rgb(device& d, const double rgb[3]) {
    picture_take_rgb(state_of<T>(d), rgb);
}
template <typename T>
void picture_set_linestyle(device& d, int n) {
    state_of<T>(d).style = clamp_int(n, 0, 8);
}
template <typename T>
void picture_set_linewidth(device& d, int w) {
    state_of<T>(d).width = clamp_int(w, 1, 25);
}
template <typename T>
void picture_move(device& d, int x, int y) {
    state_of<T>(d).text_x = x;
    state_of<T>(d).text_y = y;
}
inline void picture_end_page(device&) {}
// Labels in DejaVu Sans Bold at 54.3 units, the font the files ask for.
inline void picture_text_box(device&, const char* s, int box[3]) { vector_text_box(s, box); }

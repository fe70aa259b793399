// The viewer: command line, data files, the picture, the viewpoint, and
// the program's start and end.  Its settings live in one record, `viewer`,
// shared by the option parser, the data reader, the scene drawing and the
// key commands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "device.h"
#include "function.h"
#include "surface.h"

constexpr int MAX_POINTS = 3000;
constexpr int MAX_LABELS = 200;
constexpr int MAX_STYLES = 50;
constexpr int LINE_BUFFER = 200;

struct style_entry {
    int16_t code;
    int16_t repeat;
};

struct label_entry {
    int32_t point;
    char* text;  // "" for a break marker
};

struct device;
struct device_kind;

// What the r key of a screen returns to: the view of the first frame.
struct view_settings {
    double ox, oy, oz, scale_factor, height_step, angle_step, step_multiplier, zoom_factor;
    int perspective, draw_frame;
};

struct viewer_state {
    device* dev;                 // the device the picture is drawn on
    const device_kind* exports;  // a screen's devices for writing its view, or null

    // Command-line settings.
    int perspective;
    int draw_frame;
    int drop_lines;
    int fill_cube;
    int break_after_label;
    int auto_abscissa;
    double abscissa_step;
    double abscissa_start;
    int abscissa_given;
    double x_min, x_max, y_min, y_max, z_min, z_max;
    int x_given, y_given, z_given;
    double ox, oy, oz;
    int observer_given;
    double scale_factor;
    style_entry styles[MAX_STYLES];
    int style_count;

    // Data: the coordinates as read, the classic reader's in single
    // precision (held as doubles), the table reader's in double.
    double* x;
    double* y;
    double* z;
    uint8_t* marks;  // the table reader's MARK_BREAK and MARK_SET per point; null for the classic
    int n;         // points held (a table's holes among them)
    int64_t points;  // points with values read, held or not
    int last;      // n - 1
    int capacity;  // of x, y, z (and marks)
    label_entry* labels;
    int label_count;
    int label_capacity;

    // The data box's ends as the stored points see them (a point is drawn
    // when it lies inside, ends included).
    double inside_lo[3], inside_hi[3];

    // The table reader (--table, or files named .csv or .tsv).
    bool table;                   // the data were read as tables
    std::string columns;          // --columns, as given
    int64_t max_points;           // --max-points, 0: none
    bool streamed;                // the points are not held: a frame reads the files again
    std::vector<const char*> files;  // the data files, for reading them again
    int data_sets;
    std::vector<int> file_starts;  // the classic reader's: each file's first point
    std::string axis_names[3];    // the axes' names (the header's, else x, y, z)
    // What every coordinate handed to the core has subtracted: the centre
    // of the data box for a table, so that values far from 0 (epoch
    // seconds) are drawn as finely as values near it; 0 for the classic
    // reader, whose pictures stay as they are.
    double origin[3];
    double cube[3];  // a table's factors of -s (each axis to length 1), else 1

    // View.
    double box_diagonal;  // of the data box (after cube scaling)
    double window_base;
    double window_scale;
    double height_step;
    double angle_step;
    double angle_sin, angle_cos;
    double step_multiplier;
    double zoom_factor;
    view_settings first_view;
    device_options options;  // the set-up answers of the long options

    // What is laid out on the page besides the data (--ticks and its kin).
    int ticks;                      // -1: the device's default, 0: none, 1: drawn
    std::string axis_titles[3];     // --xlabel, --ylabel, --zlabel ("": the axis name)
    std::string title;              // --title
    int key;                        // -1: when there is more than one piece, 0: none, 1: drawn
    std::vector<std::string> key_titles;  // --key-titles, else the files' names
    bool log_axis[3];               // --log: the axis holds log10 of the values
    bool equal_axes;                // --equal-axes: one unit on all three axes
    std::string grid_asked;         // --grid: "" not given, "auto", or ROWSxCOLS
    int grid_rows, grid_cols;       // the grid found (the first rows * cols points), else 0
    char mesh;                      // --mesh: 'b'oth, 'r'ows, 'c'ols or 'n'one
    bool hidden;                    // --hidden
    char colour_by;                 // --color-by: 'x', 'y', 'z', or 0
    int palette;                    // --palette: its index (palette.h)
    function_surface function;      // --function or --parametric
    double function_ranges[4][2];   // --x-range, --y-range, --u-range, --v-range
    bool view_given;                // --view gave the observer
    double view_angles[2];          // --view's rotations about x, then z, in degrees
};

extern viewer_state viewer;

// Program entry and options: the whole run on a device of this kind.  A
// screen may write the view it shows with a device of `exports` (a list
// ended by a null program; null: none).
int viewer_main(int argc, char** argv, const device_kind& kind, const device_kind* exports);
// The viewer draws on `d` from now on (viewer_main calls it).
void viewer_use_device(device& d);
std::vector<const char*> parse_command_line(int argc, char** argv);
int parse_option(int remaining, char** args);
bool option_matches(const char* arg, const char* name);
bool is_number_arg(const char* text);
bool is_style_arg(const char* text);
int16_t parse_hex(const char* text);
int read_option_numbers(int remaining, char** args, int at_most, double* out1, double* out2,
                        double* out3);
// Exit statuses, the same in every program: 0 a plot (or the usage or the
// version, asked for), EXIT_FAILED a run that failed (a file that cannot be
// read or written, no data points, an output that could not be finished),
// EXIT_USAGE a wrong command line.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
[[noreturn]] void print_usage(int status);
// The usage and the long options this program takes (--help), status 0.
[[noreturn]] void print_help();
[[noreturn]] void print_version();

// A long option: its name (without --), what value it takes (null: none),
// the set-up options a device must take for it to apply (0: every
// program), its line in --help, and what stores its value (false: the
// value is wrong).  help and version have none.
struct long_option {
    const char* name;
    const char* value;
    unsigned needs;
    const char* help;
    bool (*apply)(const char* value);
};
const long_option* long_options(size_t& count);
bool long_option_applies(const long_option& o);
// Recognises one long option (args[0] starts with "--") and applies it;
// the number of arguments used (1, or 2 with a value after it).  A wrong
// value or an option this program does not take ends the run (status 2).
int parse_long_option(int remaining, char** args);
[[noreturn]] void reject_argument(const char* arg);
void setup_view();
// A scale (-s) that is not positive ends the run as a wrong command line.
void refuse_scale_not_positive();
// Sizes the window from the NDC extents the device now has, so that its
// shape is the plot area's.
void fit_window();
// The NDC space, the viewport and the window again, after a screen device
// has changed its extents.
void fit_view_to_device();
// The main sequence's steps: the core and device started and the view set
// up once; then one frame of axes and data from the current observer.
void start_core();
void draw_picture();

// Data files and ranges.
void read_data(int argc, char** argv);
// Reads numbers exactly as sscanf(line, "%lf %lf %lf") (c null: "%lf %lf").
// True when the line was read to its end by the plain path, with nothing
// after the numbers (it then has no label).
// `count`, when given, receives how many numbers were read.
bool scan_numbers(const char* line, double* a, double* b, double* c, int* count = nullptr);

// Whether point i lies inside the data box, ends included, compared in the
// precision the points are stored in.
bool inside_box(int i);

// The table reader's points, drawn one data set a piece (a style entry of
// -m each), breaking at blank lines, missing values and points outside the
// box; from the arrays, or read from the files again when they are not held.
void draw_table_data();
// The files of a table not held, read again into `sink` (on a thread beside
// the caller's), from the descriptors the first reading kept: a read error,
// or a file that is not as it was then, ends the run (nothing is plotted).
class table_sink;
void read_tables_again(table_sink& sink);

// Scene drawing.
// Whether the decorations (ticks, numbers, titles, key) are drawn.
bool decorated();
// Tick marks, numbers, the axis titles and the title, for this frame's view;
// they start the frame's record of the page's texts.
void draw_decorations();
// A data label at the current position: where it was always drawn, or,
// with the decorations, where it lies inside the plot and clear of them.
void data_label(const char* s);
// The key's samples, after the data (with the decorations, when asked for
// or when there is more than one piece).  `piece_code` notes the style
// code of a file's first piece as it is drawn.
void key_note_piece(int file, int code);
void draw_key();
double axis_origin(double lo, double hi);
// The range of the values --color-by colours the grid's faces by (those
// inside the box); lo > hi when there are none.
void colour_range(double& lo, double& hi);  // 0 when the range holds it, else the minimum
void draw_axes();
void draw_data();
// The hidden-line work of a file's picture (--hidden) told to `p` from the
// next frame on (surface.h says how); the frame's end (draw_picture calls
// end_hiding), and whether the last frame's work was stopped by p.
void set_hiding_progress(const hiding_progress& p);
void end_hiding();
bool hiding_stopped();
// The file programs' progress line for that work, on standard error: on
// a terminal, once the work has taken a second, "zelksvg: hiding lines
// 37%" rewritten in place and wiped at its end; elsewhere (a log) a plain
// line every ten seconds and one at the end, none with --quiet.
class progress_line {
public:
    progress_line(FILE* out, bool terminal, bool quiet, const char* program);
    // The share done (1: the work has ended), `seconds` after it began.
    void at(double done, double seconds);

private:
    FILE* out_;
    bool terminal_, quiet_;
    const char* program_;
    bool shown_ = false;
    int percent_ = -1;
    double next_ = 0;  // when the line may be written again
};
hiding_progress stderr_hiding_progress(bool quiet);

// The picture of the data from this view (observer, scale) drawn, from its
// set-up to its end, on `d`: a second device after the run's own.  The
// viewer's and the core's state are as before.
void draw_view_on(device& d, const double view[4]);

// The picture from this observer and scale, drawn on a probe with the
// extents and optional entries of `like`, as one number: equal numbers,
// the same picture.  The viewer's and the core's state are as before.
uint64_t picture_fingerprint(const device& like, double ox, double oy, double oz, double scale);

// A screen's view written to a file by the device of the export list its
// extension names, with no questions; `said` is what to tell the user.
bool write_view(const std::string& name, std::string& said);
const device_kind* export_kind(const std::string& name);
// NAME-view.svg beside the data.
std::string default_export_name();

// The numbers of the closing report: observer and scale, as the report
// writes them and they read back.
void report_numbers(double view[4]);

// Viewpoint control.
[[noreturn]] void quit_viewer();
// Says `message` on a screen's status line and shows it at once (before
// work that takes a while).
void show_status(const char* message);
void key_command();
void show_help();
int read_key();

// The range the keys and the mouse keep the view in: the observer's
// distance from the centre of the data box in diagonals of the box, the
// scale, and the steps' multiplier (+ and -; 4^5 makes the zoom factor
// 1.414^1024, about 1e154, and once more it would have no finite value).
constexpr double NEAREST = 0.5, FARTHEST = 1000.0;
constexpr double SMALLEST_SCALE = 1e-3, LARGEST_SCALE = 1e3;
constexpr double LARGEST_STEPS = 1024.0, SMALLEST_STEPS = 1.0 / 65536;

// Codes read_key gives: an ordinary key is its character code (1..255); an
// extended key is mapped through its PC scan code to one of these (or -1).
enum key_code {
    KEY_CTRL_D = 4,  // the control keys do what the arrows do
    KEY_CTRL_E = 5,
    KEY_CTRL_S = 19,
    KEY_CTRL_X = 24,
    KEY_RIGHT = 28,
    KEY_LEFT = 29,
    KEY_UP = 30,
    KEY_DOWN = 31,
    KEY_HOME = 200,
    KEY_END = 201,
    KEY_PAGE_UP = 202,
    KEY_PAGE_DOWN = 203,
    KEY_CTRL_HOME = 204,
    KEY_CTRL_END = 205,
    KEY_INSERT = 206,
    KEY_DELETE = 207,
    KEY_CTRL_RIGHT = 208,
    KEY_CTRL_LEFT = 209,
    KEY_F1 = 210,       // to KEY_F1 + 9 for F10
    KEY_CTRL_F1 = 222,  // to 231
    KEY_ALT_F1 = 234,   // to 243
    KEY_UNKNOWN = -1,   // an extended key of no meaning here
    KEY_INPUT_ENDED = -2,  // the key input has ended
    KEY_RESIZED = -3,      // the screen has a new size: draw again
    KEY_MOUSE = -4,        // a mouse report, in last_mouse
};

// The last mouse report: the button code (0 left, 32 a drag with it, 64
// and 65 the wheel; 4, 8, 16 for shift, alt and ctrl), the cell (from 1),
// and whether it was a release.
struct mouse_event {
    int button, col, row;
    bool release;
};
extern mouse_event last_mouse;

// Keeps the view of the first frame for the r key.
void remember_first_view();

// Decodes the terminal's bytes for one key press into the key codes of the
// key table (extended keys through their PC scan codes).
int decode_key(device& d);

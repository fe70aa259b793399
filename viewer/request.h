// What the command line asks for: the classic options, the long options
// and the set-up answers given before the run.  Parsed once, checked once
// (check_request), then read-only for the rest of the run: the data
// reader, the scene and the view take their settings from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device.h"
#include "function.h"
#include "style.h"

class binary_sharing;

constexpr int MAX_POINTS = 3000;
constexpr int MAX_LABELS = 200;
constexpr int MAX_STYLES = 50;
constexpr int LINE_BUFFER = 200;

struct array_data;

struct style_entry {
    int16_t code;
    int16_t repeat;
};

// Whether the ticks, numbers, titles and key are drawn (--ticks, --no-ticks).
enum class ticks_choice { device_default, none, drawn };
// Whether the key is drawn (--key, --no-key): by default when there is
// more than one piece.
enum class key_choice { automatic, none, drawn };
// Which lines of a grid's mesh are drawn (--mesh).
enum class mesh_lines { both, rows, cols, none };
// The coordinate a grid's faces are coloured by (--color-by).
enum class colour_axis { none = -1, x = 0, y = 1, z = 2 };
// Points counted per cell and coloured by their counts (--density).
enum class density_scale { none, linear, log };

struct request {
    // The classic options.
    bool perspective = true;     // -p: parallel instead
    bool draw_frame = true;      // -f: no frame
    bool drop_lines = false;     // -t
    bool fill_cube = false;      // -s without a number
    bool break_after_label = false;  // -b; also -m with more than one entry
    bool auto_abscissa = false;  // -a
    double abscissa_step = 1.0;
    double abscissa_start = 0.0;
    int abscissa_given = 0;      // how many numbers followed -a
    // -x, -y, -z: the given ends (as log10 of them on a logarithmic axis,
    // once checked) and how many were given.
    double range_min[3] = {0, 0, 0}, range_max[3] = {0, 0, 0};
    int range_given[3] = {0, 0, 0};
    double observer[3] = {0, 0, 0};  // -o
    int observer_given = 0;
    double scale_factor = 1.0;   // -s num (and --view's third number)
    style_entry styles[MAX_STYLES] = {};
    int style_count = 0;
    const char* config_name = nullptr;  // &name
    std::vector<const char*> files;     // the data files, in command-line order
    // Points in memory read as one table file instead (the Python module);
    // null: none.  They must outlive the plot: a hard copy of points that
    // make no grid reads them again to draw them, as it reads a file.
    const array_data* arrays = nullptr;

    // Tables.
    bool table = false;          // --table (and files named .csv, .tsv; options that need one)
    std::string columns;         // --columns, as given
    int64_t max_points = 0;      // --max-points, 0: none

    // What is laid out on the page besides the data.
    ticks_choice ticks = ticks_choice::device_default;
    std::string axis_titles[3];  // --xlabel, --ylabel, --zlabel ("": the axis name)
    std::string title;           // --title
    key_choice key = key_choice::automatic;
    std::vector<std::string> key_titles;  // --key-titles, else the files' names
    bool log_axis[3] = {false, false, false};  // --log: the axis holds log10 of the values
    bool equal_axes = false;     // --equal-axes

    // Surfaces.
    std::string grid_asked;      // --grid: "" not given, "auto", or ROWSxCOLS
    mesh_lines mesh = mesh_lines::both;
    bool hidden = false;         // --hidden
    colour_axis colour_by = colour_axis::none;
    // --color-by and --size-by a data column (a number from 1 or a header's
    // name): points and lines coloured, markers sized, by its values.
    std::string colour_column, size_column;
    int palette = 0;             // --palette: its index (palette.h)
    function_surface function;   // --function or --parametric
    double function_ranges[4][2] = {{-10, 10}, {-10, 10}, {0, 6.283185307179586}, {0, 3.141592653589793}};
    density_scale density = density_scale::none;  // --density
    bool binary_xyz = false;     // --binary xyz: the files are raw little-endian float32 x, y, z
    binary_sharing* sharing = nullptr;  // binary files read beside other processes (zelkpng-mpi)
    bool view_given = false;     // --view gave the observer
    double view_angles[2] = {0, 0};  // --view's rotations about x, then z, in degrees

    // The set-up answers (--batch, --output, --size, ...), for the device.
    device_options options;

    // Today's defaults (zelksvg, zelkpdf, zelkpng, zelk, and the files zelk
    // writes): no questions unless --ask, tables unless --classic.
    bool modern = false;
    bool ask = false;      // --ask: the set-up questions, where the device has them
    bool classic = false;  // --classic: data files read as the printer programs read them
    bool no_fill = false;  // --no-fill: the window from the box's diagonal, on any page
    std::string format;    // --format: the output's format ("svg"), "" from the file's name
    std::vector<look> looks;  // --style: the data sets' (or files') looks, in order

    // How tables are read, beyond the options (tests and fuzzers make these
    // small): files from this many bytes on are read in parts of some this
    // many bytes (two at the least, sixteen at the most), and a grid found
    // while a hard copy's table is read is held, for its lines across the
    // scans, up to this many points.
    int64_t halves_from = int64_t(8) << 20;
    int64_t part_bytes = int64_t(2) << 20;
    int64_t hold_budget = 4000000;
};

// Reads the command line (the program's arguments after its name) into a
// request for a device of this kind.  A wrong argument, the usage, --help
// and --version end the run: zelk_error (with status 0 for what was asked
// for).
request parse_request(int argc, char** argv, const device& d);

// The checks that need the whole command line (inverted ranges, a scale
// that is not positive, faces on a device that draws none), and what the
// options imply for each other (a logarithmic axis's given ends as their
// log10; -a's start from -x).  Throws zelk_error.
void check_request(request& r, const device& d);

// The classic options' helpers, as the command line reads them.
int parse_option(request& r, int remaining, char** args, const device& d);
bool option_matches(const char* arg, const char* name);
bool is_number_arg(const char* text);
bool is_style_arg(const char* text);
int16_t parse_hex(const char* text);
int read_option_numbers(int remaining, char** args, int at_most, double* out1, double* out2, double* out3);

// The usage (the banner and the options) as the console shows it.
std::string usage_text(const device& d);
// The usage, ending the run with `status`.
[[noreturn]] void print_usage(const device& d, int status);
[[noreturn]] void reject_argument(const device& d, const char* arg);
[[noreturn]] void print_version(const device& d);
// A range whose minimum is above its maximum (given: how many ends were
// given) ends the run as a wrong command line.
void refuse_inverted_range(int axis, double lo, double hi, int given);

// The long options: one table holds each option's name, what value it
// takes, which devices take it, what it stores, what a value must be, and
// its help line; --help and the man pages' lists are made from it.
struct long_option {
    const char* name;
    const char* value;     // the value's form in the help ("W,H"); null: none; "[...]": optional
    unsigned needs;        // the setup_options a device must take for it (0: every program)
    const char* help;      // its line in --help
    // Stores the value (false: the value is wrong).  Null: --help, --version.
    bool (*apply)(request& r, const device& d, const char* value);
    // What the value must be, for the message when it is wrong (null: "a value").
    const char* expected;
    // Its paragraph in the man pages (roff).
    const char* man;
};
const long_option* long_options(size_t& count);
bool long_option_applies(const long_option& o, const device& d);
// Recognises one long option (args[0] starts with "--") and applies it;
// the number of arguments used (1, or 2 with a value after it).  A wrong
// value or an option this program does not take ends the run (status 2).
int parse_long_option(request& r, int remaining, char** args, const device& d);
// The usage and the long options this program takes (--help).
std::string help_text(const device& d);
// The long options of every program as a man page's section (troff).
std::string long_options_man();

// The device contract: what an output device supplies to the graphics core
// and the viewer, and what they rely on.
//
// A device is a value: a `device` holds its kind (a line of the device
// list: the program, its output extension and configuration file, and the
// device's class), the class's state for this device, and the extents and
// names the core and the viewer share with it.  The class is a const table
// of entries; every entry takes the device it acts on.  A program makes one
// device in its main; the core drives whichever device it is given, and can
// drive several in one process, one after the other.
//
// Device coordinates: int, x to the right from 0, y downward from 0 at the
// top of the plot area; the visible area is 0..x_pixels-1 by
// 0..y_pixels-1.  A device that counts y upward flips it.
//
// The order of calls over a run
// -----------------------------
//   1. The viewer reads ndc_width/ndc_height (the class's static values)
//      and may preset config_name, output_name and data_files.
//   2. init, once per open: the core calls it lazily, on its first
//      operation that needs the device.  The device reads its configuration
//      file, asks its questions (unless its options say it asks nothing),
//      opens its output and sets x_pixels, y_pixels, ndc_width and
//      ndc_height to their final values before it returns.  Its result
//      means nothing: the core ignores it, and a device that cannot open
//      its output ends the run itself.
//   3. The viewer calls set_color; the core calls the optional
//      set_linestyle and set_linewidth at every pipeline set-up (often with
//      the value already in force), then line for each segment and marker
//      stroke (zero-length lines included; a line does not always start
//      where the last one ended), and move then text for each label.
//   4. A hard-copy device (hardcopy nonzero) gets one frame, then close,
//      which finishes the page and the output.  A screen device (hardcopy
//      0) gets many frames:
//        - end_page starts each frame but the first (the viewer's
//          new_frame): the device forgets the picture it shows and starts
//          an empty one; when its size has changed it takes the new extents
//          there and sets `resized`, and the viewer fits its view again;
//        - the frame is complete when the viewer waits for a key: it then
//          calls flush, and the device shows everything drawn since
//          end_page, with the status line the viewer keeps in the device
//          (view_status, message, bell);
//        - keys come from next_key (the device decodes what its keyboard
//          and mouse send into the key codes below) and key_waiting;
//        - close at the end gives the screen back as it was.
//   5. After close a later core operation may call init again.
//
// A class is one table with named members (designated initializers): an
// entry left out is null, which for an optional entry means the device
// lacks the feature.
//
// Optional entries: a null entry means the device lacks the feature.
//   character      null: a character is drawn as a text of one character.
//   set_linestyle  null: the core draws dash patterns as separate dashes.
//   set_linewidth  null: the core draws a wide line as a bundle of strokes.
//   set_charsize   null: nothing; the core and the viewer never call it.
//   flush          null: nothing to show (every hard-copy device).
//   next_key, key_waiting: a screen's keys and mouse (null on hard copy).
//   text_box       null: the viewer estimates a text's size.
#pragma once

#include <cstddef>
#include <cstdint>

struct config_param;
struct device;
struct world_view;

// The set-up a device takes from the command line (device_class::setup):
// which of its questions the long options answer.
enum setup_option : unsigned {
    SETUP_FILE = 1u << 0,         // writes a file: --batch, --output, --quiet
    SETUP_ORIENTATION = 1u << 1,  // --orientation
    SETUP_MARGINS = 1u << 2,      // --margins
    SETUP_ORIGIN = 1u << 3,       // --origin
    SETUP_SIZE = 1u << 4,         // --size
    SETUP_VELOCITY = 1u << 5,     // --velocity
    SETUP_PLOTTER = 1u << 6,      // --plotter
    SETUP_DPI = 1u << 7,          // --dpi, and lengths in px
    SETUP_UTF8 = 1u << 8,         // --utf8: labels read as UTF-8 into the device's character set
    SETUP_COLOUR = 1u << 9,       // --color
    SETUP_EPS = 1u << 10,         // --eps: Encapsulated PostScript
};

// Answers given before the run (the command line).  A device reads them in
// init: a value given here is not asked for, and in a run without
// questions a value the dialogue would reject ends the run.
struct device_options {
    bool ask_nothing = false;      // no question, no console: every answer from here,
                                   // the configuration file or its default
    bool quiet = false;            // no "output written to" (the viewer: no closing report)
    const char* output = nullptr;  // the output's name, above the configuration and PLOT_PORT;
                                   // "-" for standard output
    int plot_fd = -1;              // with "-": the descriptor of the original standard output
    char orientation = 0;          // 'p' or 'l', or 0
    bool has_margins = false, has_origin = false, has_size = false;
    double margins[2] = {0, 0};    // inches, as the question takes them
    double origin[2] = {0, 0};
    double size[2] = {0, 0};
    bool size_in_pixels = false;   // --size in px: the device divides by its resolution
    bool has_velocity = false;
    int velocity = 0;              // as the question's "%d" takes it: 0 or less is the default
    const char* plotter = nullptr;
    double dpi = 0;                // 0: not given
    bool utf8 = false;             // labels are UTF-8: the device prints what its characters hold, ? else
    bool colour = false;           // the pens' colours (a device that prints black by default)
    bool eps = false;              // Encapsulated PostScript: the picture alone, upright, its box tight
    // The values as the command line gave them (null: not given), for the
    // message that refuses one.
    const char* margins_text = nullptr;
    const char* origin_text = nullptr;
    const char* size_text = nullptr;
    const char* velocity_text = nullptr;
};

// Codes a screen's next_key gives: an ordinary key is its character code
// (1..255); an extended key is mapped through its PC scan code to one of
// these (or KEY_UNKNOWN).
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
    KEY_MOUSE = -4,        // a mouse report
};

// The pens' colours (0xrrggbb) where a device draws in colour of its own
// choosing (the picture formats, and what the viewer matches a colour by
// name against): pen 0 black for the data, 1 the axes, 5 the frame.
constexpr unsigned PEN_RGB[16] = {
    0x000000, 0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x7f7f7f, 0x9467bd, 0x8c564b,
    0xe377c2, 0x17becf, 0xbcbd22, 0x393b79, 0x843c39, 0x637939, 0x7b4173, 0x525252,
};

// A mouse report: the button code (0 left, 32 a drag with it, 64 and 65
// the wheel; 4, 8, 16 for shift, alt and ctrl), the cell (from 1), and
// whether it was a release.
struct mouse_event {
    int button, col, row;
    bool release;
};

struct device_class {
    // Identity, for the banner and the usage.
    const char* name = nullptr;     // "PostScript"
    const char* version = nullptr;  // the interface's own version, "1.46"
    int hardcopy = 0;         // nonzero: one page per run
    // The extents the viewer sees before init.
    int x_pixels = 0, y_pixels = 0;
    double ndc_width = 1, ndc_height = 1;
    int width_unit = 0;  // device units per line-width step, a constant
    unsigned setup = 0;  // which setup_options the device takes
    // The device's own state: made at program start, freed at the end.
    void* (*create)() = nullptr;
    void (*destroy)(void* state) = nullptr;
    // What init reads the configuration file against.
    const config_param* (*config_table)(device& d) = nullptr;
    // The entries.
    int (*init)(device& d) = nullptr;
    void (*set_color)(device& d, int pen) = nullptr;  // pen 0..15; the viewer calls it
    void (*move)(device& d, int x, int y) = nullptr;  // where the next text starts
    void (*end_page)(device& d) = nullptr;
    void (*close)(device& d) = nullptr;
    void (*line)(device& d, int x0, int y0, int x1, int y1) = nullptr;
    void (*text)(device& d, const char* s) = nullptr;  // always directly after move
    // Optional entries (see above).
    void (*character)(device& d, int c) = nullptr;
    void (*set_linestyle)(device& d, int style) = nullptr;  // 0 solid, 1..9
    void (*set_linewidth)(device& d, int width) = nullptr;  // 1..25 steps
    void (*set_charsize)(device& d, int width, int height) = nullptr;
    void (*flush)(device& d) = nullptr;
    // The next key (a code of the key table, or KEY_MOUSE with the report
    // in *mouse); blocks.  KEY_INPUT_ENDED at the end of the input,
    // KEY_RESIZED when the screen has a new size.
    int (*next_key)(device& d, mouse_event* mouse) = nullptr;
    bool (*key_waiting)(device& d) = nullptr;  // never blocks
    // The box of a text as `text` draws it from a point: its width, and how
    // far it reaches above and below the point, in device units.  Null: an
    // estimate from the plot's size.
    void (*text_box)(device& d, const char* s, int box[3]) = nullptr;
    // Nonzero: ticks, numbers and titles are drawn unless --no-ticks (zero:
    // only with --ticks, the picture otherwise as it always was).
    int decorated = 0;
    // Optional: fills the polygon of n points xy[0], xy[1], ... (device
    // units, as `line` takes them, inside the plot area) in the colour rgb
    // (0..1 each), the pen's colour left as it was.  Null: the device draws
    // no filled faces, and --color-by is refused.
    void (*fill)(device& d, const int* xy, int n, const double rgb[3]) = nullptr;
    // Optional, together: an image over the plot area (a density).
    // image_grid gives the grid of cells the device paints (a picture's
    // pixels, a screen's character cells): size[0] by size[1] of them, each
    // unit[0] by unit[1] device units, cell (0, 0) at device (0, 0).  image
    // paints w by h cells, row after row from the top, each 0x00RRGGBB, or
    // IMAGE_CLEAR where the cell stays as it is; under what is drawn after
    // it.  Null: no --density.
    void (*image_grid)(device& d, int size[2], double unit[2]) = nullptr;
    void (*image)(device& d, const uint32_t* cells, int w, int h) = nullptr;
    // Optional, all four together: a device that draws the scene itself
    // from any view (a page that turns in a browser) takes it in world
    // coordinates as well as on the page.
    //   world_line   a segment of the core's 3D lines, whole (neither
    //                clipped nor projected), in the pen, style and width in
    //                force; the device's `line` gets none of these.
    //   world_point  the 2D drawing that follows (a marker's strokes, a
    //                label's move and text) belongs to the world point p,
    //                whose device point is (x, y): the device keeps it as
    //                offsets from that point.  A null p ends it: what
    //                follows is laid out on the page again.
    //   world_face   a face of a surface (n world corners): it hides what
    //                lies behind it, filled in rgb, or (null rgb) left the
    //                background's colour.
    //   world_part   what the drawing that follows is (world_part_kind),
    //                and the view it is drawn from (set at each frame).
    void (*world_line)(device& d, const double a[3], const double b[3]) = nullptr;
    void (*world_point)(device& d, const double* p, double x, double y) = nullptr;
    void (*world_face)(device& d, const double (*corners)[3], int n, const double* rgb) = nullptr;
    void (*world_part)(device& d, int part, const world_view* view) = nullptr;
    // Nonzero: a program of today's formats (zelksvg, zelkpdf, zelkpng, the
    // screen): it asks nothing unless --ask, and reads data files as tables
    // unless --classic.  Zero: the printer programs, which keep their
    // dialogue and their reader.
    int modern = 0;
    // Optional: the colour of what is drawn next, as rgb (0..1 each), in
    // place of a pen's (until the next set_color or set_rgb).  Null: the
    // viewer takes the pen whose colour is nearest.
    void (*set_rgb)(device& d, const double rgb[3]) = nullptr;
    // Nonzero: the picture is scaled and centred to fill the page, its
    // texts included, with equal margins (the picture formats, whose pages
    // are made for it); zero: the window from the box's diagonal alone.
    int fills_page = 0;
    // Nonzero: `line` may be called on a thread of its own (see
    // line_deferral.h), in order, while the caller goes on: it then touches
    // nothing but the device's own state and output, and every other entry
    // is called only once the lines before it are drawn.
    int defer_lines = 0;
    // Optional: n segments at once, x0 y0 x1 y1 each, drawn as n calls of
    // `line` would draw them (the core hands over a run of a polyline's
    // segments in one call).
    void (*lines)(device& d, const int* xy, size_t n) = nullptr;
};

// What the drawing that follows is, for a device that draws the scene from
// any view: data (drawn at every view), the frame box (the f key), what
// the viewer laid out for this view alone (ticks, numbers, axis titles),
// and what stands in for that at any other view (the axes' names at their
// ends).  Last, before close, a hard copy is given the view of the closing
// report's numbers (WORLD_REPORTED_VIEW): they draw the same picture, and
// the page opens with them.
enum world_part_kind {
    WORLD_DATA = 0,
    WORLD_BOX = 1,
    WORLD_VIEW_LAYOUT = 2,
    WORLD_REPORTED_VIEW = 3,
    WORLD_AWAY_FROM_LAYOUT = 4,
};

// The view a frame is drawn from, as the viewer keeps it: the observer
// relative to the centre of the data box, the scale, the window's base
// (the window is +-window_base/scale times the NDC extents), the steps a
// screen's keys move by, and the box's centre in world coordinates.
struct world_view {
    double observer[3], centre[3];
    double scale, window_base, height_step, zoom_factor, box_diagonal;
    bool perspective, frame;
};

// A cell of an image left as it is.
constexpr uint32_t IMAGE_CLEAR = 0xff000000u;


// A line of the device list: a program and its device.
// A data file the run reads: the file itself (its device and inode, as the
// run opened it) and its name as the user gave it, for messages.  No
// output may replace it, whatever name reaches it.
struct data_file {
    unsigned long long dev, ino;
    const char* name;
};

struct device_kind {
    const char* program;      // "zelkps"
    const char* extension;    // of its default output name, ".ps"; null for a screen
    const char* config_file;  // its default configuration file, "VORAMPS.CFG"
    const device_class* cls;
};

struct device {
    explicit device(const device_kind& k);
    ~device();
    device(const device&) = delete;
    device& operator=(const device&) = delete;

    const device_kind* kind;
    const device_class* cls;
    void* state;  // the class's own, from create

    // The extents: the class's static ones until init sets the plot area's.
    int x_pixels, y_pixels;
    double ndc_width, ndc_height;
    int width_unit;

    // Set by the viewer before init.
    const char* config_name = nullptr;  // null: the kind's configuration file
    const char* output_name = "";       // the first data file's name cut at its first "."
                                        // of the file name, ".f" appended; "stdin" for
                                        // standard input
    const data_file* data_files = nullptr;  // never written over (ended by a null name)
    const device_options* options = nullptr;  // null: every question is asked
    const device_kind* peers = nullptr;  // the whole device list, if the program has it
                                         // (ended by a null program)

    // A screen's status line, kept by the viewer and drawn by the device.
    const char* view_status = "";  // the view, briefly
    const char* view_report = "";  // the closing report as it would be now
    const char* message = "";      // what the viewer last said
    bool prompt = false;           // the message comes first (a question being answered, or
                                   // what became of a file), the view only if there is room
    bool bell = false;             // ring once with the next frame

    // Set by a screen when its size has changed (at end_page, with the new
    // extents): the viewer then fits its view again and clears it.
    bool resized = false;

    bool ask_nothing() const { return options && options->ask_nothing; }
};

// The device contract: what an output interface supplies to the graphics
// core and the viewer, and what they rely on.
//
// Exactly one interface is linked into each program; it defines every
// symbol below except those marked as the viewer's or the program's.  The
// core calls dev_line, dev_text and dev_char through dev_table, and tests
// each optional entry for null before every use.
//
// Device coordinates: int, x to the right from 0, y downward from 0 at the
// top of the plot area; the visible area is 0..dev_x_pixels-1 by
// 0..dev_y_pixels-1.  An interface whose device counts y upward flips it.
//
// The order of calls over a run
// -----------------------------
//   1. The viewer reads dev_ndc_width/height (the static values) and may
//      preset dev_config_name and dev_output_name.
//   2. dev_init, once per open: the core calls it lazily, on its first
//      operation that needs the device.  The interface reads its
//      configuration file, asks its questions, opens its output and sets
//      dev_x_pixels, dev_y_pixels, dev_ndc_width and dev_ndc_height to
//      their final values before it returns.  Its result means nothing: the
//      core ignores it, and an interface that cannot open its output ends
//      the run itself.
//   3. The viewer calls dev_set_color; the core calls the optional
//      dev_set_linestyle and dev_set_linewidth at every pipeline set-up
//      (often with the value already in force), then dev_line for each
//      segment and marker stroke (zero-length lines included; a line does
//      not always start where the last one ended), and dev_move then
//      dev_text for each label.
//   4. A hard-copy device (dev_hardcopy nonzero) gets one frame, then
//      dev_close, which finishes the page and the output.  A screen device
//      (dev_hardcopy 0) gets many frames:
//        - dev_end_page starts each frame but the first (the viewer's
//          new_frame): the device forgets the picture it shows and starts
//          an empty one;
//        - the frame is complete when the viewer waits for a key: it then
//          calls dev_flush, and the device shows everything drawn since
//          dev_end_page (a frame may also end early, when a key is pressed
//          while it is drawn);
//        - when its size changes it sets dev_resized; the next dev_end_page
//          sets the new extents before the frame is drawn;
//        - dev_close at the end gives the screen back as it was.
//   5. After dev_close a later core operation may call dev_init again.
//
// Optional entries: a null entry means the device lacks the feature.
//   dev_set_linestyle  null: the core draws dash patterns as separate dashes.
//   dev_set_linewidth  null: the core draws a wide line as a bundle of strokes.
//   dev_set_charsize   null: nothing; the core and the viewer never call it.
//   dev_flush          null: nothing to show (every hard-copy device).
#pragma once

#include <csignal>
#include <cstdio>

struct config_param;

struct dev_entry_table {
    void (*dev_line)(int x0, int y0, int x1, int y1);  // slot 0
    void (*dev_reserved)();                             // slot 1, never called
    void (*dev_text)(const char* s);                    // slot 2, after dev_move
    void (*dev_char)(int c);                            // slot 3, never called by the core
};

// Variables owned by the interface (static initial values in it).
extern const char* const dev_name;
extern const char* const dev_version;
extern const char* dev_config_name;  // null: the program's own default file
extern int dev_hardcopy;
extern int dev_x_pixels;
extern int dev_y_pixels;
extern double dev_ndc_width;
extern double dev_ndc_height;
extern int dev_width_unit;  // a constant of the interface; tests set their own

// Owned by the program, from its line in the device list: its name, its
// default configuration file and the extension of its default output name.
extern const char* const dev_program;
extern const char* const dev_default_config;
extern const char* const dev_extension;

// Owned by the viewer: the first data file's name cut at the first "." of
// its file name with ".f" appended, or "" (data from standard input).
extern const char* dev_output_name;

// Owned by the viewer: the names of the data files it read, ended by a null
// pointer, so that the interface never writes its plot over one of them.
extern const char* const* dev_data_names;

// Owned by the viewer, for a screen device, set before each key is read: a
// short description of the view (for a status line), and the closing report
// as the viewer would print it if the run ended now.
extern const char* dev_view_status;
extern const char* dev_view_report;

// Set by a screen device (from a signal handler) when its size has changed
// and the picture must be fitted to the new extents: the viewer then stops
// waiting for a key, and after the next dev_end_page, which sets the new
// extents, sets its NDC space, viewport and window again and clears it.
extern volatile sig_atomic_t dev_resized;

// Entry table and optional entries.
extern dev_entry_table dev_table;
extern void (*dev_set_linestyle)(int style);
extern void (*dev_set_linewidth)(int width);
extern void (*dev_set_charsize)(int width, int height);
extern void (*dev_flush)();

// Functions linked by name.
int dev_init(int surface);
void dev_set_color(int pen);
void dev_move(int x, int y);
void dev_end_page();
void dev_close();

// Test hooks, the same for every interface (tests and fuzzers run the one
// interface they link):
// - the interface's state at program start again, its output forgotten;
void dev_test_reset();
// - draw into `out` without the set-up dialogue, with the extents (and
//   offsets) that the default answers give;
void dev_test_attach(FILE* out);
// - the configuration table dev_init reads its file against.
const config_param* dev_config_table();

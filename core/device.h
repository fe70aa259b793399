// The device contract: what an output interface supplies to the graphics
// core and the viewer, and what they rely on.
//
// Exactly one interface is linked into each program; it defines every
// symbol below except dev_output_name, which belongs to the viewer.  The
// core calls dev_line, dev_text and dev_char through dev_table, and tests
// each optional entry (dev_set_linestyle, dev_set_linewidth,
// dev_set_charsize) for null before every use: a null entry means the
// device lacks the feature and the core draws it in software.
//
// Device coordinates: int, x to the right from 0, y downward from 0 at
// the top of the plot area; the visible area is 0..dev_x_pixels-1 by
// 0..dev_y_pixels-1.  An interface whose device counts y upward flips it.
#pragma once

struct dev_entry_table {
    void (*dev_line)(int x0, int y0, int x1, int y1);  // slot 0
    void (*dev_reserved)();                             // slot 1, never called
    void (*dev_text)(const char* s);                    // slot 2, after dev_move
    void (*dev_char)(int c);                            // slot 3, never called by the core
};

// Variables owned by the interface (static initial values in it).
extern const char* const dev_name;
extern const char* const dev_version;
extern const char* dev_config_name;  // null: the interface's own default file
extern int dev_hardcopy;
extern int dev_x_pixels;
extern int dev_y_pixels;
extern double dev_ndc_width;
extern double dev_ndc_height;
extern int dev_width_unit;  // a constant of the interface; tests set their own

// Owned by the viewer: the first data file's name cut at its first "."
// with ".f" appended, or "" (data from standard input).
extern const char* dev_output_name;

// Owned by the viewer: the names of the data files it read, ended by a null
// pointer, so that the interface never writes its plot over one of them.
extern const char* const* dev_data_names;

// Entry table and optional entries.
extern dev_entry_table dev_table;
extern void (*dev_set_linestyle)(int style);
extern void (*dev_set_linewidth)(int width);
extern void (*dev_set_charsize)(int width, int height);

// Functions linked by name.
int dev_init(int surface);
void dev_set_color(int pen);
void dev_move(int x, int y);
void dev_end_page();
void dev_close();

// A plot as a value: what was asked for, the data, what is drawn, and the
// view it is drawn from.  Made from a command line for a device (make_plot),
// then drawn on that device, or on others, by a drawing that owns its own
// graphics core.  Nothing here is process-wide: several plots and drawings
// can be alive at once, in turns or on threads.
#pragma once

#include <string>

#include "core.h"
#include "plot_data.h"
#include "request.h"
#include "scene.h"
#include "session.h"
#include "view.h"

struct plot {
    request req;
    plot_data data;
    scene sc;
    view_state view;  // the first view
};

// Reads the command line and the data for a device of this kind, and lays
// out the scene and the first view: the device learns its configuration
// file, output name, data files and set-up answers (which must outlive
// the drawing: they point into the plot).  Throws zelk_error (status 0
// for the usage, --help and --version, asked for).
plot make_plot(int argc, char** argv, device& d);
// The same from a request already read and checked (parse_request,
// check_request).
plot make_plot(request r, device& d);

// One plot drawn on one device with a core of its own, step by step: the
// device opened and the view set up, frames, and the end.
class drawing {
public:
    drawing(const plot& p, device& d);
    // The core and device started and the view set up once (the device
    // asks its questions and opens its output here).
    void start();
    // One frame of the plot from the current view.
    void draw_frame();
    // A frame's start: the view set on the core and a temporary segment
    // open (draw_frame's first step; a frame's parts may then be drawn one
    // at a time).
    void begin_frame();
    // The device closed (the plot finished).
    void finish();
    // The closing report: the observer and the scale, written so that they
    // draw the same picture again ("last viewpoint was (...),\nscale factor
    // ...\n").
    std::string report(bool exact = true);
    // The report's numbers as they read back.
    void report_numbers(double view[4]);
    // The options that draw the current view again: "view options: -o X Y
    // Z -s S" and -p and -f where the projection is parallel and the frame
    // is off, on a line.
    std::string view_options();

    const plot& p;
    device& dev;
    graphics_core core;
    view_state view;  // the current view: the plot's first, then as the keys move it
    // Told how a frame's hidden-line work goes (and able to stop it);
    // whether the last frame's was stopped.
    hiding_progress hiding;
    bool hiding_stopped = false;
    // On a device that fills its page: the picture's scale and the
    // window's centre that do it for the current view (fit_to_page).
    double fit_scale = 1, fit_centre[2] = {0, 0};
    void fit_to_page();

private:
    void set_window();
};

// The picture of a plot from this view (observer, scale: view[0..3])
// drawn, from its set-up to its end, on another device.
void draw_view_on(const plot& p, const view_state& from, device& d, const double view[4]);

// The whole run of a program on a device of this kind: the plot drawn and
// the report printed, or on a screen the key commands until q.  A screen
// may write the view it shows with a device of `exports` (a list ended by
// a null program; null: none).  The exit status; errors are said here, at
// the program's edge.
int viewer_main(int argc, char** argv, const device_kind& kind, const device_kind* exports);
// The run itself, on a device made for it: zelk_error where it cannot go
// on (what viewer_main says and ends with).
void run_program(int argc, char** argv, device& d, const device_kind* exports);
// The same for a file the screen program was asked for (output_choice.h):
// the device is that file's, and the run has the screen program's defaults.
struct output_choice;
void run_program(int argc, char** argv, device& d, const device_kind* exports, const output_choice* file);

// ---- a screen's key commands ----------------------------------------------------

// The key commands of a screen until one asks for a new frame; false when
// the run is to end (q, or the end of the key input).
bool key_command(drawing& dw, session& s);
// The status and help screen; false when its key ends the run.
bool show_help(drawing& dw, session& s);
// Says `message` on a screen's status line and shows it at once (before
// work that takes a while).
void show_status(drawing& dw, session& s, const std::string& message);
// A screen's view written to a file by the device of the export list its
// extension names, with no questions; `said` is what to tell the user.
bool write_view(drawing& dw, session& s, const std::string& name, std::string& said);
const device_kind* export_kind(const session& s, const std::string& name);
// NAME-view.svg beside the data.
std::string default_export_name(const device& d);

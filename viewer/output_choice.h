// zelk writes a file when asked: `zelk FILE... --output plot.svg` (or
// --format svg, with --output - for standard output) draws the plot with
// no screen and no questions on the device of the list whose extension
// the name has, as that device's program writes it with the same options.
#pragma once

#include <string>

#include "device.h"

struct output_choice {
    // The device's line of the list under zelk's name: its extension,
    // configuration file and class are the matching program's, so the file
    // is that program's.
    device_kind kind = {};
    bool eps = false;  // .eps: zelkps's Encapsulated PostScript
};

// Whether the command line asks the screen program for a file, and with
// which device of `list` (ended by a null program).  A format no device of
// the list writes, or --output - without --format, ends the run (zelk_error,
// status 2).
bool choose_output(int argc, char** argv, const device_kind& screen, const device_kind* list, output_choice& out);

// The formats the list writes, as a command line names them: ".svg, .pdf, ...".
std::string output_formats(const device_kind* list);

// Whether a format, as --format or a file's extension gives it ("svg",
// ".svg", "SVG"), is this extension (".svg").
bool format_is(const std::string& format, const char* extension);

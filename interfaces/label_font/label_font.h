// What the PDF and the PNG take from cairo: the labels' font, DejaVu Sans
// Bold, or what fontconfig gives for it (the closest bold sans-serif), read
// through FreeType and set by cairo (the PNG draws its labels with it; the
// PDF takes the letters' outlines and advances from it); and the end of the
// surface each draws on.
#pragma once

#include <cairo.h>

#include <thread>

// The labels' size in device units of 1/300 inch: zelkps's 0.181 inch.
constexpr double label_size = 54.3;

// The labels' font at label_size, set on `cr`.
void set_label_font(cairo_t* cr);

// The font is read once a process, by whichever thread asks for it first.
// A device that will set it starts the reading as it is made, beside the
// reading of the data (fontconfig's configuration alone takes some 10 ms,
// which would otherwise come between the data and the drawing); the loader
// is joined when the device's state ends.
class label_font_loader {
public:
    label_font_loader();
    ~label_font_loader();
    label_font_loader(const label_font_loader&) = delete;
    label_font_loader& operator=(const label_font_loader&) = delete;

private:
    std::thread thread_;
};

// The end of a surface a device drew on with cairo, given the status of
// its own writing (a failed write is the output file's, which close_output
// reports with the system's reason): anything cairo itself failed at ends
// the run.
void finish_surface(cairo_surface_t*& surface, cairo_status_t status);

/*
 * Finds the labels' font file through fontconfig, opens it with FreeType once per process and
 * wraps it as a cairo font face. set_label_font applies that face, or falls back to cairo's own
 * lookup of the name when no face could be made. label_font_loader starts the one-time load on a
 * thread of its own and joins the thread when it is destroyed. finish_surface ends a cairo surface
 * and stops the run on any cairo failure except a failed write.
 */
#include "label_font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <system_error>

#include "common.h"

// The file of the font fontconfig gives for `name`, or "".
static std::string font_file_for(const char* name) {
    std::string file;
    // If fontconfig cannot start, the empty result sends the caller to the fallback.
    if (!FcInit()) return file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) return file;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    // The path belongs to match, so it is copied into file before match is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

namespace {
struct label_face {
    cairo_font_face_t* font = nullptr;  // null: cairo's own choice of the name
};

// (Read once a process, by the first thread to ask: the others wait for it.)
const label_face& the_label_face() {
    // A function-local static is initialised exactly once, even when threads race, so the loader
    // thread and set_label_font share one load.
    static const label_face face = [] {
        label_face f;
        FT_Library library = nullptr;
        FT_Face ft = nullptr;
        if (FT_Init_FreeType(&library) != 0) return f;
        const std::string file = font_file_for("DejaVu Sans:bold");
        if (!file.empty() && FT_New_Face(library, file.c_str(), 0, &ft) == 0) {
            f.font = cairo_ft_font_face_create_for_ft_face(ft, 0);
            // A failed face becomes null, which makes set_label_font select the font by name
            // instead.
            if (cairo_font_face_status(f.font) != CAIRO_STATUS_SUCCESS) f.font = nullptr;
        }
        return f;
    }();
    return face;
}
}  // namespace

label_font_loader::label_font_loader() {
    try {
        // The thread only forces the static's initialisation; its result is read later through
        // the_label_face.
        thread_ = std::thread([] { the_label_face(); });
    } catch (const std::system_error&) {
        // (No thread to spare: the font is read when it is first set.)
    }
}

label_font_loader::~label_font_loader() {
    if (thread_.joinable()) thread_.join();
}

void set_label_font(cairo_t* cr) {
    const label_face& face = the_label_face();
    if (face.font)
        cairo_set_font_face(cr, face.font);
    else
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, label_size);
}

void finish_surface(cairo_surface_t*& surface, cairo_status_t status) {
    cairo_surface_finish(surface);
    // A status the caller passes in that is already a failure wins over the surface's own status.
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    surface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR)
        console_fail(1, nullptr, "cairo could not make the plot: %s", cairo_status_to_string(status));
}

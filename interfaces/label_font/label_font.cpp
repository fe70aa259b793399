#include "label_font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "common.h"

// The file of the font fontconfig gives for `name`, or "".
static std::string font_file_for(const char* name) {
    std::string file;
    if (!FcInit()) return file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) return file;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// (The face is read once a process.)
void set_label_font(cairo_t* cr) {
    static FT_Library library = nullptr;
    static FT_Face face = nullptr;
    static cairo_font_face_t* font = nullptr;
    if (!font && !library && FT_Init_FreeType(&library) == 0) {
        const std::string file = font_file_for("DejaVu Sans:bold");
        if (!file.empty() && FT_New_Face(library, file.c_str(), 0, &face) == 0)
            font = cairo_ft_font_face_create_for_ft_face(face, 0);
    }
    if (font && cairo_font_face_status(font) == CAIRO_STATUS_SUCCESS)
        cairo_set_font_face(cr, font);
    else
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, label_size);
}

void finish_surface(cairo_surface_t*& surface, cairo_status_t status) {
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    surface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR)
        console_fail(1, nullptr, "cairo could not make the plot: %s", cairo_status_to_string(status));
}

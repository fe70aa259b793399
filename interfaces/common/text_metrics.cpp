// Advance widths of the two label fonts, for laying out tick numbers,
// titles and labels before they are drawn: DejaVu Sans Bold (SVG, PDF,
// PNG; in 1/2048 em, from the font's own tables) and Helvetica-Bold
// (PostScript; in 1/1000 em, from Adobe's metrics, ISO Latin-1 order).
#include <errno.h>
#include <wchar.h>

#include <cstdio>

#include <cmath>

#include "common.h"

namespace {

// U+0020..U+017F.
const short dejavu_bold[] = {
    713,  934,  1067, 1716, 1425, 2052, 1786, 627,  936,  936,  1071, 1716, 778,  850,  778,  748,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 819,  819,  1716, 1716, 1716, 1188,
    2048, 1585, 1561, 1503, 1700, 1399, 1399, 1681, 1714, 762,  762,  1587, 1305, 2038, 1714, 1741,
    1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579, 1483, 1485, 936,  748,  936,  1716, 1024,
    1024, 1382, 1466, 1214, 1466, 1389, 891,  1466, 1458, 702,  702,  1362, 702,  2134, 1458, 1407,
    1466, 1466, 1010, 1219, 979,  1458, 1335, 1892, 1321, 1335, 1192, 1458, 748,  1458, 1716, 0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    713,  934,  1425, 1425, 1303, 1425, 748,  1024, 1024, 2048, 1155, 1323, 1716, 850,  2048, 1024,
    1024, 1716, 897,  897,  1024, 1507, 1303, 778,  1024, 897,  1155, 1323, 2120, 2120, 2120, 1188,
    1585, 1585, 1585, 1585, 1585, 1585, 2222, 1503, 1399, 1399, 1399, 1399, 762,  762,  762,  762,
    1716, 1714, 1741, 1741, 1741, 1741, 1741, 1716, 1741, 1663, 1663, 1663, 1663, 1483, 1511, 1473,
    1382, 1382, 1382, 1382, 1382, 1382, 2146, 1214, 1389, 1389, 1389, 1389, 702,  702,  702,  702,
    1407, 1458, 1407, 1407, 1407, 1407, 1407, 1716, 1407, 1458, 1458, 1458, 1458, 1335, 1466, 1335,
    1585, 1382, 1585, 1382, 1585, 1382, 1503, 1214, 1503, 1214, 1503, 1214, 1503, 1214, 1700, 1466,
    1716, 1466, 1399, 1389, 1399, 1389, 1399, 1389, 1399, 1389, 1399, 1389, 1681, 1466, 1681, 1466,
    1681, 1466, 1681, 1466, 1714, 1458, 1994, 1618, 762,  702,  762,  702,  762,  702,  762,  702,
    762,  702,  1524, 1404, 762,  702,  1587, 1362, 1362, 1305, 702,  1305, 702,  1305, 982,  1305,
    1140, 1315, 760,  1714, 1458, 1714, 1458, 1714, 1458, 2013, 1714, 1458, 1741, 1407, 1741, 1407,
    1741, 1407, 2390, 2241, 1577, 1010, 1577, 1010, 1577, 1010, 1475, 1219, 1475, 1219, 1475, 1219,
    1475, 1219, 1397, 979,  1397, 979,  1397, 979,  1663, 1458, 1663, 1458, 1663, 1458, 1663, 1458,
    1663, 1458, 1663, 1458, 2259, 1892, 1483, 1335, 1483, 1485, 1192, 1485, 1192, 1485, 1192, 891,
};

// Codes 32..255 of ISO Latin-1 as PostScript's ISOLatin1Encoding has them.
const short helvetica_bold[] = {
    278, 333, 474, 556, 556, 889, 722, 278, 333, 333, 389, 584, 278, 584, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    278, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, 0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    278, 333, 333, 333, 333, 333, 333, 333, 333, 0,   333, 333, 0,   333, 333, 333,
    278, 333, 556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 611, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556, 278, 278, 278, 278,
    611, 611, 611, 611, 611, 611, 611, 584, 611, 611, 611, 611, 611, 556, 611, 556,
};

}  // namespace

// Sums an advance for each code point after label_code_points has decoded the label and blanked
// its controls, so the result is in ems and does not depend on the font size.
double text_width_em(const char* s, font_face f) {
    double width = 0;
    for (uint32_t cp : label_code_points(s)) {
        if (f == font_face::dejavu_sans_bold) {
            // A point outside U+0020..U+017F, or one whose entry is zero, falls back: 1 em where
            // wide_code_point holds (U+4E00) and 0.75 em otherwise (U+0400).
            const int w = cp >= 0x20 && cp < 0x180 ? dejavu_bold[cp - 0x20] : 0;
            // Beyond the table: a wide character takes an em, others most of one.
            width += w ? w / 2048.0 : (wide_code_point(cp) ? 1.0 : 0.75);
        } else {
            // Entries are in 1000ths of an em. Anything past U+00FF, or zero in the table, counts
            // 0.611 em.
            const int w = cp >= 0x20 && cp < 0x100 ? helvetica_bold[cp - 0x20] : 0;
            width += (w ? w : 611) / 1000.0;  // else a question mark
        }
    }
    return width;
}

// Heights as fractions of the em: DejaVu's 1493/2048 is about 0.729, against Helvetica's 0.718.
double cap_height_em(font_face f) { return f == font_face::dejavu_sans_bold ? 1493 / 2048.0 : 0.718; }

// Depth below the baseline in the same fractions: about 0.216 for DejaVu and 0.207 for Helvetica.
double descent_em(font_face f) { return f == font_face::dejavu_sans_bold ? 442 / 2048.0 : 0.207; }

// These are the ranges text_width_em counts as a full em when a point has no table entry: Hangul,
// the CJK blocks, compatibility ideographs and forms, fullwidth forms and signs, pictographs, and
// the supplementary ideographic planes.
bool wide_code_point(uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115f) || (cp >= 0x2e80 && cp <= 0xa4cf) || (cp >= 0xac00 && cp <= 0xd7a3) ||
           (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0xfe30 && cp <= 0xfe4f) || (cp >= 0xff00 && cp <= 0xff60) ||
           (cp >= 0xffe0 && cp <= 0xffe6) || (cp >= 0x1f300 && cp <= 0x1faff) || (cp >= 0x20000 && cp <= 0x3fffd);
}

// Fills width, cap height and descent for DejaVu Sans Bold at a size of 54.3 units, each rounded
// up. An empty label gives 0, 40 and 12, because 0.729 × 54.3 = 39.6 and 0.216 × 54.3 = 11.7.
void vector_text_box(const char* s, int box[3]) {
    const double size = 54.3;
    box[0] = static_cast<int>(std::ceil(text_width_em(s, font_face::dejavu_sans_bold) * size));
    box[1] = static_cast<int>(std::ceil(cap_height_em(font_face::dejavu_sans_bold) * size));
    box[2] = static_cast<int>(std::ceil(descent_em(font_face::dejavu_sans_bold) * size));
}

// Without the utf8 option the bytes pass unchanged. With it, each decoded code point becomes one
// byte, so a two-byte UTF-8 "é" comes out as the single byte 0xE9 when highest allows it; points
// above highest become '?'.
std::string device_charset_text(const device& d, const char* s, uint32_t highest) {
    if (!d.options || !d.options->utf8) return s;
    // Shared by every call, so the warning appears at most once per run, whatever the device or
    // label.
    static bool said = false;
    std::string out;
    for (uint32_t cp : label_code_points(s)) {
        if (cp > highest) {
            if (!said)
                fprintf(stderr, "%s: a label has characters this device cannot print; they are printed as ?\n",
                        program_invocation_short_name);
            said = true;
            cp = '?';
        }
        out += static_cast<char>(cp);
    }
    return out;
}

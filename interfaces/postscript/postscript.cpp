#include "postscript.h"
#include "postscript_testing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// ---- state ------------------------------------------------------------------

static const double unit_inch = 1.0 / 300;  // the double nearest 1/300: 0.0033333333333333335

// (Its output, `out`, is standard output when no file is open.)
struct ps_state : device_output {
    ps_state() { out = stdout; }
    line_block lines;        // the segments' lines on their way to it
    int pen_x = 0, pen_y = 0;  // the current point as last left, interface points (y upward):
                               // where the set-up's "0 0 m" leaves it
    int page_dirty = 0;      // something drawn since the last page end
    int segment_count = 0;   // lines since the path was last stroked by the 100-segment rule
    int current_style = 0;   // dash style last written: solid, as the prologue sets it
    int current_width = 3;   // line width last written, device units ("/linethick 10 def")
    int current_pen = 0;     // with --color: the colour last written (black, as the set-up leaves it);
                             // -1 after one given as rgb
    double current_rgb[3] = {0, 0, 0};  // with --color: that colour
    // Encapsulated: the extent of the ink so far, in the file's thousandths
    // of an inch (y upward), for the bounding box written at the end; and
    // where in the file the box's lines wait for their numbers (-1: the
    // file cannot be rewritten, so they come in the trailer).
    bool eps = false;
    long ink_lo[2] = {0, 0}, ink_hi[2] = {0, 0};
    bool inked = false;
    long box_at = -1;
    page_setup page = page_defaults(0);  // neither orientation chosen: landscape unless asked
    std::array<config_param, 10> config = page_config_table(page, *this);
};

static ps_state& state(device& d) { return state_of<ps_state>(d); }

void postscript_attach(device& d, FILE* f) {
    state(d).attach(d, f, 8.0, 6.25, unit_inch);
    state(d).lines.file = f;
}

void postscript_flush_lines(device& d) { state(d).lines.flush(); }

// ---- set-up -----------------------------------------------------------------

// What the page and the encapsulated file share: the prologue's short
// names, the font, and the end of the set-up that starts the graph.
static const char* const abbreviations =
    "%Abbreviations\n"
    "/cpt  /currentpoint   load   def\n"
    "/l    /lineto         load   def\n"
    "/m    /moveto         load   def\n"
    "/sd   /setdash        load   def\n"
    "/sf   /setfont        load   def\n"
    "/sg   /setgray        load   def\n"
    "/st   /stroke         load   def\n"
    "\n"
    "/inch { 72 mul } def\n"
    "/linethick 10 def     %default line thickness\n";

static const char* const setup_end =
    "newpath\n"
    "setorigin\n"
    "0.072 0.072 scale                % set scale to 1/1000 inch\n"
    "linethick setlinewidth\n"
    "1 setlinecap                     % round caps: a dot is a line of no length\n"
    "%%EndSetup\n"
    "%StartLabels\n"
    "%EndLabels\n"
    "\n"
    "%StartGraph\n"
    "[] 0 sd \n"
    "0 sg \n"
    "% initialization complete\n";

static void write_fonts(device& d, FILE* out) {
    fputs("\n"
          "%FontDefinitions\n", out);
    if (d.options && d.options->utf8)
        // The font with ISO Latin-1's characters at their codes, so that
        // Western European letters print.
        fputs("/Helvetica-Bold findfont dup length dict begin\n"
              "  { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
              "  /Encoding ISOLatin1Encoding def\n"
              "currentdict end /Helvetica-Bold-Latin1 exch definefont pop\n"
              "/font0 /Helvetica-Bold-Latin1 findfont 181 scalefont def\n",
              out);
    else
        fputs("/font0 /Helvetica-Bold findfont 181 scalefont def\n", out);
}

static void write_header(device& d, double L, double T, double W, double H) {
    ps_state& st = state(d);
    FILE* out = st.out;
    const bool portrait = st.page.portrait == 1;
    const double R = portrait ? page_short_edge - W - L : page_long_edge - W - L;
    const double B = portrait ? page_long_edge - H - T : page_short_edge - H - T;
    const double cm = 2.54;
    fputs("%!PS-Adobe-2.0\n"
          "%%Creator: ZELK zelkps\n"
          "%%Title:   VORAM PostScript Output\n"
          "%%BoundingBox: 0 0 612 792\n"
          "%%Pages: 1\n"
          "%%EndComments\n"
          "%\n"
          "% VORAM PostScript driver version 1.46\n"
          "%\n"
          "% This file is a 3D line plot made by ZELK for a PostScript printer.\n"
          "% Send it to the printer as it is, or include it in a document.\n"
          "% The plot is drawn in units of 1/1000 inch from the lower left\n"
          "% corner of the plot area, one line command per line segment.\n"
          "% The PostScript procedures below were written for ZELK after the\n"
          "% device-independent graphics drivers of its time.\n"
          "%\n"
          "% The structure comments %StartLabels, %EndLabels, %StartGraph and\n"
          "% %EndGraph are required by the post-processor that adds text labels.\n"
          "%\n"
          "% ------------------------ Prologue  -------------------------------\n"
          "%   The next structure comment tells the TeX DVI-to-PostScript\n"
          "%   converter for the Apple LaserWriter which part of this file to\n"
          "%   include when the plot is placed into a TeX document; the part\n"
          "%   ends with the comment %end(plot).\n"
          "%begin(plot)\n"
          "\n",
          out);
    fputs(abbreviations, out);
    fputs("\n", out);
    if (portrait) {
        fprintf(out, "/setorigin { %3.3f inch %3.3f inch translate \n", L, page_long_edge - H - T);
    } else {
        fprintf(out, "/setorigin { %3.3f inch %3.3f inch translate \n", T + H, L);
        fputs("             90 rotate \n", out);
    }
    fputs("             0 0 m  } def \n\n", out);
    fprintf(out, portrait ? "%% portrait orientation\n\n" : "%% landscape orientation\n\n");
    fprintf(out, "%%   left margin: %4.3f in = %5.2f cm\n", L, L * cm);
    fprintf(out, "%%    plot width: %4.3f in = %5.2f cm = %5d pixels\n", d.x_pixels * unit_inch,
            d.x_pixels * unit_inch * cm, d.x_pixels);
    fprintf(out, "%%  right margin: %4.3f in = %5.2f cm\n\n", R, R * cm);
    fprintf(out, "%%    top margin: %4.3f in = %5.2f cm\n", T, T * cm);
    fprintf(out, "%%   plot height: %4.3f in = %5.2f cm = %5d pixels\n", d.y_pixels * unit_inch,
            d.y_pixels * unit_inch * cm, d.y_pixels);
    fprintf(out, "%% bottom margin: %4.3f in = %5.2f cm\n", B, B * cm);
    write_fonts(d, out);
    fputs("%EndFonts\n"
          "%%EndProlog\n"
          "%%BeginSetup\n"
          "gsave\n"
          "statusdict /jobname (VORAM) put\n"
          "statusdict /waittimeout 30 put\n",
          out);
    fputs(setup_end, out);
}

// The box's two lines, padded to one width so that the numbers can be
// written over them when the drawing is done.
static const int box_line_width = 64;

static std::string box_lines(const ps_state& st, bool at_end) {
    char a[box_line_width + 2], b[box_line_width + 2];
    if (at_end) {
        snprintf(a, sizeof a, "%%%%BoundingBox: (atend)");
        snprintf(b, sizeof b, "%%%%HiResBoundingBox: (atend)");
    } else {
        // Points from thousandths of an inch.
        double lo[2] = {0, 0}, hi[2] = {0, 0};
        if (st.inked)
            for (int k = 0; k < 2; k++) lo[k] = st.ink_lo[k] * 0.072, hi[k] = st.ink_hi[k] * 0.072;
        snprintf(a, sizeof a, "%%%%BoundingBox: %ld %ld %ld %ld", static_cast<long>(std::floor(lo[0])),
                 static_cast<long>(std::floor(lo[1])), static_cast<long>(std::ceil(hi[0])),
                 static_cast<long>(std::ceil(hi[1])));
        snprintf(b, sizeof b, "%%%%HiResBoundingBox: %.3f %.3f %.3f %.3f", lo[0], lo[1], hi[0], hi[1]);
    }
    std::string out = a;
    out.resize(box_line_width, ' ');
    out += "\n";
    std::string second = b;
    second.resize(box_line_width, ' ');
    return out + second + "\n";
}

// Encapsulated PostScript: the same drawing, upright from the origin with
// no margins, without the printer's job settings, its bounding box that
// of the ink.
static void write_eps_header(device& d) {
    ps_state& st = state(d);
    FILE* out = st.out;
    fputs("%!PS-Adobe-3.0 EPSF-3.0\n", out);
    st.box_at = ftell(out);
    if (st.box_at >= 0 && fseek(out, st.box_at, SEEK_SET) != 0) st.box_at = -1;
    fputs(box_lines(st, true).c_str(), out);
    fputs("%%Creator: ZELK zelkps\n"
          "%%Title:   VORAM PostScript Output\n"
          "%%Pages: 1\n"
          "%%EndComments\n"
          "%\n"
          "% VORAM PostScript driver version 1.46\n"
          "%\n"
          "% This file is a 3D line plot made by ZELK, as Encapsulated PostScript\n"
          "% to be placed in a document.  It is drawn in units of 1/1000 inch\n"
          "% from the lower left corner of the plot area.\n"
          "%\n"
          "% The structure comments %StartLabels, %EndLabels, %StartGraph and\n"
          "% %EndGraph are required by the post-processor that adds text labels.\n"
          "%\n"
          "%begin(plot)\n"
          "\n",
          out);
    fputs(abbreviations, out);
    fputs("/setorigin { 0 0 m } def\n\n", out);
    fprintf(out, "%%    plot width: %4.3f in = %5.2f cm = %5d pixels\n", d.x_pixels * unit_inch,
            d.x_pixels * unit_inch * 2.54, d.x_pixels);
    fprintf(out, "%%   plot height: %4.3f in = %5.2f cm = %5d pixels\n", d.y_pixels * unit_inch,
            d.y_pixels * unit_inch * 2.54, d.y_pixels);
    write_fonts(d, out);
    fputs("%EndFonts\n"
          "%%EndProlog\n"
          "%%BeginSetup\n"
          "gsave\n",
          out);
    fputs(setup_end, out);
}

// Ink from x0, y0 to x1, y1 (thousandths), widened by `pad` on each side.
static void note_ink(ps_state& st, long x0, long y0, long x1, long y1, long pad) {
    if (!st.eps) return;
    const long lo[2] = {std::min(x0, x1) - pad, std::min(y0, y1) - pad};
    const long hi[2] = {std::max(x0, x1) + pad, std::max(y0, y1) + pad};
    for (int k = 0; k < 2; k++) {
        st.ink_lo[k] = st.inked ? std::min(st.ink_lo[k], lo[k]) : lo[k];
        st.ink_hi[k] = st.inked ? std::max(st.ink_hi[k], hi[k]) : hi[k];
    }
    st.inked = true;
}

static int ps_init(device& d) {
    ps_state& st = state(d);
    page_setup& page = st.page;
    read_interface_config(d, st.config.data());
    page_take_options(page, d.options);
    st.open(d, "Enter output file (default %s): ", true);
    st.lines.file = st.out;
    st.eps = d.options && d.options->eps;
    st.inked = false;

    if (st.eps) {
        // Upright, with no margins: only the size is asked.
        page_ask_size(page, "                         (default, %5.3f by %5.3f): ");
        const double W = page.size[0], H = page.size[1];
        d.x_pixels = inch_units(W, unit_inch);
        d.y_pixels = inch_units(H, unit_inch);
        d.ndc_width = 1.0;
        d.ndc_height = static_cast<double>(d.y_pixels) / d.x_pixels;
        write_eps_header(d);
        return 0;
    }

    page_ask_orientation(page);
    page_ask_margins(page, "                      (default %5.3f and %5.3f): ");
    page_ask_size(page, "                         (default, %5.3f by %5.3f): ");

    const double L = page.margin[0], T = page.margin[1];
    double W = page.size[0], H = page.size[1];
    if (W + L > page_long_edge) W = page_long_edge - L;
    if (page.landscape == 1 && H + T > printable_short) H = printable_short - T;
    if (page.landscape == 0 && H + T > page_long_edge) H = page_long_edge - T;

    d.x_pixels = inch_units(W, unit_inch);
    d.y_pixels = inch_units(H, unit_inch);
    if (page.portrait == 1) {
        d.ndc_width = static_cast<double>(d.x_pixels) / d.y_pixels;
        d.ndc_height = 1.0;
    } else {
        d.ndc_width = 1.0;
        d.ndc_height = static_cast<double>(d.y_pixels) / d.x_pixels;
    }
    write_header(d, L, T, W, H);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

static void ps_text_box(device&, const char* s, int box[3]);

// Interface points (flip_y) have y upward.
// Device units (1/300 inch) to the file's 1/1000 inch.
static long thousandths(int c) { return static_cast<long>(static_cast<int64_t>(c) * 10 / 3); }

static void ps_line(device& d, int x0, int y0, int x1, int y1) {
    ps_state& st = state(d);
    y0 = flip_y(d, y0);
    y1 = flip_y(d, y1);
    const int64_t d0 = nearer_end(st.pen_x, st.pen_y, x0, y0, x1, y1);
    st.page_dirty = 1;
    st.segment_count++;
    out_line line(st.lines);
    if (d0 != 0) {
        if (st.segment_count > 100) {
            line.text("st \n");
            st.segment_count = 0;
        }
        line.num(thousandths(x0)).text(" ").num(thousandths(y0)).text(" m \n");
    } else if (st.segment_count > 100) {
        line.text("cpt st m\n");
        st.segment_count = 0;
    }
    line.num(thousandths(x1)).text(" ").num(thousandths(y1)).text(" l \n").write(st.lines);
    // (Round caps reach half the line's width past its ends.)
    if (st.eps)
        note_ink(st, thousandths(x0), thousandths(y0), thousandths(x1), thousandths(y1),
                 st.current_width * 10 / 3 / 2 + 2);
    st.pen_x = x1;
    st.pen_y = y1;
}

static void ps_move(device& d, int x, int y) {
    ps_state& st = state(d);
    if (!move_target(d, x, y, true, st.pen_x, st.pen_y)) return;
    st.page_dirty = 1;
    out_line(st.lines).num(thousandths(x)).text(" ").num(thousandths(y)).text(" m \n").write(st.lines);
    st.pen_x = x;
    st.pen_y = y;
}

static bool blank(const char* s) {
    for (; *s; s++)
        if (!strchr(" \t\n\v\f\r", *s)) return false;
    return true;
}

static void ps_text(device& d, const char* s) {
    ps_state& st = state(d);
    st.lines.flush();  // (the segments before come first)
    if (blank(s)) return;
    FILE* out = st.out;
    st.page_dirty = 1;
    fputs("cpt st m\nfont0 sf (", out);
    const std::string latin1 = device_charset_text(d, s, 0xff);  // as it is, unless --utf8
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(latin1.c_str()); *p; p++) {
        if (*p == '\\' || *p == '(' || *p == ')') {
            fputc('\\', out);
            fputc(*p, out);
        } else if (*p < 0x20 || *p > 0x7e) {
            // The string keeps every byte, but as an octal escape: a control
            // byte on a printer link could end the job (^D), switch the
            // printer's language (ESC) or start a comment line (CR).
            fprintf(out, "\\%03o", *p);
        } else {
            fputc(*p, out);
        }
    }
    fputs(") show \n", out);
    // The text from the current point: its width, its capitals' height
    // and its descent, in the font's 181 thousandths.
    if (st.eps) {
        int box[3];
        ps_text_box(d, latin1.c_str(), box);
        const long x = thousandths(st.pen_x), y = thousandths(st.pen_y);
        // Only letters that descend reach below the line, and accents
        // over capitals a fifth of the size higher; round letters overshoot by
        // 5 thousandths (with what Ghostscript rounds).
        bool accents = false, descends = false;
        for (const char* p = latin1.c_str(); *p; p++) {
            const unsigned char c = static_cast<unsigned char>(*p);
            accents = accents || (c >= 0xc0 && c <= 0xde);  // (Latin-1's accented capitals)
            descends = descends || strchr("gjpqyQ(),;[]{}|_/@$", *p) != nullptr;
        }
        note_ink(st, x, y - (descends || accents ? box[2] : 5), x + box[0], y + box[1] + (accents ? 42 : 5), 0);
    }
    // The next line or move must write its own "m".
    st.pen_x = st.pen_y = -2000;
}

static void ps_set_linestyle(device& d, int n) {
    ps_state& st = state(d);
    st.lines.flush();  // (the segments before come first)
    FILE* out = st.out;
    if (n <= 0) {
        if (st.current_style == 0) return;
        st.page_dirty = 1;
        fprintf(out, "cpt st m\n[] 0 sd  %% solid line\n");
        st.current_style = 0;
        return;
    }
    if (n >= 9) n = 8;
    if (n == st.current_style) return;
    st.page_dirty = 1;
    fputs("cpt st m\n[", out);
    for (int i = 0; i < 8 && dash_elements[n][i] != 0; i++)
        fprintf(out, "%1.0f ",
                static_cast<double>((st.current_width / 3 + dash_elements[n][i] - 1) * 15));
    fputs("] 0 sd\n", out);
    st.current_style = n;
}

static void ps_set_linewidth(device& d, int w) {
    ps_state& st = state(d);
    st.lines.flush();  // (the segments before come first)
    const int a = clamp_int(3 * static_cast<int64_t>(w), 3, 64);
    if (a == st.current_width) return;
    fprintf(st.out, "cpt st m\n%d setlinewidth\n", a * 10 / 3);
    st.current_width = a;
}

// Black on white; with --color the pens' colours, as zelksvg's.
static void ps_set_color(device& d, int pen) {
    ps_state& st = state(d);
    st.lines.flush();  // (the segments before come first)
    if (!d.options || !d.options->colour || pen == st.current_pen) return;
    st.current_pen = pen;
    double rgb[3];
    pen_colour(clamp_int(pen, 0, 15), rgb);
    st.page_dirty = 1;
    for (int i = 0; i < 3; i++) st.current_rgb[i] = rgb[i];
    fprintf(st.out, "cpt st m\n%.3g %.3g %.3g setrgbcolor\n", rgb[0], rgb[1], rgb[2]);
}

// A colour given as rgb (with --color; black on white otherwise).
static void ps_set_rgb(device& d, const double rgb[3]) {
    ps_state& st = state(d);
    st.lines.flush();  // (the segments before come first)
    if (!d.options || !d.options->colour) return;
    if (st.current_pen < 0 && rgb[0] == st.current_rgb[0] && rgb[1] == st.current_rgb[1] && rgb[2] == st.current_rgb[2])
        return;
    st.current_pen = -1;
    for (int i = 0; i < 3; i++) st.current_rgb[i] = rgb[i];
    st.page_dirty = 1;
    fprintf(st.out, "cpt st m\n%.3g %.3g %.3g setrgbcolor\n", rgb[0], rgb[1], rgb[2]);
}

// A face (with --color only: the page is black on white otherwise), under
// what is drawn after it; the pen's colour is written again after it.
static void ps_fill(device& d, const int* xy, int n, const double rgb[3]) {
    ps_state& st = state(d);
    st.lines.flush();  // (the segments before come first)
    if (!d.options || !d.options->colour || n < 3) return;
    st.page_dirty = 1;
    FILE* out = st.out;
    fputs("st\n", out);
    for (int i = 0; i < n; i++) {
        const long x = thousandths(xy[2 * i]), y = thousandths(flip_y(d, xy[2 * i + 1]));
        out_line().num(x).text(" ").num(y).text(i ? " l\n" : " m\n").write(out);
        note_ink(st, x, y, x, y, 0);
    }
    fprintf(out, "closepath %.3g %.3g %.3g setrgbcolor fill\n", rgb[0], rgb[1], rgb[2]);
    const double* pen = st.current_rgb;
    // A current point again, as the set-up leaves one ("cpt st m" needs it).
    fprintf(out, "%.3g %.3g %.3g setrgbcolor\n0 0 m\n", pen[0], pen[1], pen[2]);
    st.pen_x = st.pen_y = 0;
    st.segment_count = 0;
}

static void ps_end_page(device& d) {
    ps_state& st = state(d);
    st.lines.flush();  // (the segments before come first)
    if (st.page_dirty || st.eps)
        fprintf(st.out, "stroke \n%%EndGraph\n%%end(plot)\n showpage grestore\n%%%%Trailer\n");
    if (st.eps) {
        // The bounding box, now that the ink is known: over the waiting
        // lines, or here at the end.
        const std::string lines = box_lines(st, false);
        bool written = false;
        if (st.box_at >= 0 && fflush(st.out) == 0) {
            const long end = ftell(st.out);
            if (end >= 0 && fseek(st.out, st.box_at, SEEK_SET) == 0) {
                written = fwrite(lines.data(), 1, lines.size(), st.out) == lines.size();
                fseek(st.out, end, SEEK_SET);
            }
        }
        if (!written) fputs(lines.c_str(), st.out);
        fputs("%%EOF\n", st.out);
        st.eps = false;  // (written once)
    }
    st.page_dirty = 0;
}

static void ps_close(device& d) {
    ps_state& st = state(d);
    st.lines.flush();
    if (st.out != stdout) {
        ps_end_page(d);
        close_output(st.out);
    }
    st.out = stdout;
    st.output_open = 0;
    st.lines.file = st.out;
}

// Helvetica-Bold at 181 units.
static void ps_text_box(device&, const char* s, int box[3]) {
    box[0] = static_cast<int>(std::ceil(text_width_em(s, font_face::helvetica_bold) * 181));
    box[1] = static_cast<int>(std::ceil(cap_height_em(font_face::helvetica_bold) * 181));
    box[2] = static_cast<int>(std::ceil(descent_em(font_face::helvetica_bold) * 181));
}

const device_class postscript_device = {
    .name = "PostScript",
    .version = "1.46",
    .hardcopy = 1,
    // An 11 by 8.5 inch page until init gives the plot area; a width step
    // is 3 units of 1/300 inch.
    .x_pixels = 3300, .y_pixels = 2550, .ndc_width = 1.0, .ndc_height = 0.72,
    .width_unit = 3,
    .setup = SETUP_FILE | SETUP_ORIENTATION | SETUP_MARGINS | SETUP_SIZE | SETUP_UTF8 | SETUP_COLOUR | SETUP_EPS,
    .create = create_state<ps_state>,
    .destroy = destroy_state<ps_state>,
    .config_table = config_of<ps_state>,
    .init = ps_init,
    .set_color = ps_set_color,
    .move = ps_move,
    .end_page = ps_end_page,
    .close = ps_close,
    .line = ps_line,
    .text = ps_text,
    .character = nullptr,               // a character is drawn as a text
    .set_linestyle = ps_set_linestyle,  // dash patterns in the printer
    .set_linewidth = ps_set_linewidth,  // and widths
    .set_charsize = nullptr,            // the font has one size
    .text_box = ps_text_box,
    .decorated = 0,                     // ticks with --ticks
    .fill = ps_fill,                    // faces with --color
    .set_rgb = ps_set_rgb,
    .defer_lines = 1,  // segments formatted on a thread of their own
};

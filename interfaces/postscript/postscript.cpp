#include "postscript.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "config.h"
#include "device.h"

// ---- contract values --------------------------------------------------------

const char* const dev_name = "PostScript";
const char* const dev_version = "1.46";
const char* dev_config_name = nullptr;
int dev_hardcopy = 1;
int dev_x_pixels = 3300;  // an 11 by 8.5 inch page until dev_init
int dev_y_pixels = 2550;
double dev_ndc_width = 1.0;
double dev_ndc_height = 0.72;
int dev_width_unit = 3;

static void ps_line(int x0, int y0, int x1, int y1);
static void ps_reserved() {}
static void ps_text(const char* s);
static void ps_char(int c);
static void ps_set_linestyle(int n);
static void ps_set_linewidth(int w);

dev_entry_table dev_table = {ps_line, ps_reserved, ps_text, ps_char};
void (*dev_set_linestyle)(int) = ps_set_linestyle;
void (*dev_set_linewidth)(int) = ps_set_linewidth;
void (*dev_set_charsize)(int, int) = nullptr;

// ---- state ------------------------------------------------------------------

static const double unit_inch = 1.0 / 300;  // the double nearest 1/300: 0.0033333333333333335

static FILE* out = stdout;
static int pen_x = 0, pen_y = 0;  // interface points (y upward); 0 0 is where set-up leaves it
static int page_dirty = 0;
static int segment_count = 0;
static int current_style = 0;
static int current_width = 3;  // device units; 3 is one width step ("/linethick 10 def")

// Dash elements per style, alternately dash and gap; a 0 ends a row.
static const signed char dash_table[9][8] = {
    {0},
    {8, 2},
    {3, 2},
    {1, 3},
    {16, 2, 1, 2},
    {16, 2, 1, 2, 1, 2},
    {16, 2, 1, 2, 1, 2, 1, 2},
    {16, 2, 16, 2, 1, 2},
    {16, 2, 16, 2, 1, 2, 1, 2},
};

static page_setup page;
static int16_t ask_file;
static char* output_file;

static const config_param config_table[] = {
    {'o', CFG_DOUBLE, &page.ask_margins, &page.margin[0], 2},
    {'r', CFG_DOUBLE, &page.ask_margins, &page.margin[0], 0},
    {'d', CFG_DOUBLE, &page.ask_margins, &page.margin[1], 0},
    {'s', CFG_DOUBLE, &page.ask_size, &page.size[0], 2},
    {'w', CFG_DOUBLE, &page.ask_size, &page.size[0], 0},
    {'h', CFG_DOUBLE, &page.ask_size, &page.size[1], 0},
    {'p', CFG_INT, &page.ask_orientation, &page.portrait, 0},
    {'l', CFG_INT, &page.ask_orientation, &page.landscape, 0},
    {'f', CFG_STRING, &ask_file, &output_file, 1},
    {0, 0, nullptr, nullptr, 0},
};

const config_param* ps_config_table() { return config_table; }

void ps_reset() {
    dev_config_name = nullptr;
    dev_x_pixels = 3300;
    dev_y_pixels = 2550;
    dev_ndc_width = 1.0;
    dev_ndc_height = 0.72;
    out = stdout;
    pen_x = pen_y = 0;
    page_dirty = segment_count = current_style = 0;
    current_width = 3;
    page = page_setup{1, 1, 1, 0, 0, {1.5, 1.125}, {8.0, 6.25}};
    ask_file = 0;
    free(output_file);  // a configured or PLOT_PORT copy
    output_file = nullptr;
}

static int ps_initialised = [] {
    ps_reset();
    return 1;
}();

void ps_attach_output(FILE* f) { out = f; }

// ---- set-up -----------------------------------------------------------------

static void write_header(double L, double T, double W, double H) {
    const bool portrait = page.portrait == 1;
    const double R = portrait ? 8.5 - W - L : 11.0 - W - L;
    const double B = portrait ? 11.0 - H - T : 8.5 - H - T;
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
          "\n"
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
          "/linethick 10 def     %default line thickness\n"
          "\n",
          out);
    if (portrait) {
        fprintf(out, "/setorigin { %3.3f inch %3.3f inch translate \n", L, 11.0 - H - T);
    } else {
        fprintf(out, "/setorigin { %3.3f inch %3.3f inch translate \n", T + H, L);
        fputs("             90 rotate \n", out);
    }
    fputs("             0 0 m  } def \n\n", out);
    fprintf(out, portrait ? "%% portrait orientation\n\n" : "%% landscape orientation\n\n");
    fprintf(out, "%%   left margin: %4.3f in = %5.2f cm\n", L, L * cm);
    fprintf(out, "%%    plot width: %4.3f in = %5.2f cm = %5d pixels\n", dev_x_pixels * unit_inch,
            dev_x_pixels * unit_inch * cm, dev_x_pixels);
    fprintf(out, "%%  right margin: %4.3f in = %5.2f cm\n\n", R, R * cm);
    fprintf(out, "%%    top margin: %4.3f in = %5.2f cm\n", T, T * cm);
    fprintf(out, "%%   plot height: %4.3f in = %5.2f cm = %5d pixels\n", dev_y_pixels * unit_inch,
            dev_y_pixels * unit_inch * cm, dev_y_pixels);
    fprintf(out, "%% bottom margin: %4.3f in = %5.2f cm\n", B, B * cm);
    fputs("\n"
          "%FontDefinitions\n"
          "/font0 /Helvetica-Bold findfont 181 scalefont def\n"
          "%EndFonts\n"
          "%%EndProlog\n"
          "%%BeginSetup\n"
          "gsave\n"
          "statusdict /jobname (VORAM) put\n"
          "statusdict /waittimeout 30 put\n"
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
          "0 sg \n",
          out);
    fprintf(out, "%% initialization complete\n");
}

int dev_init(int /*surface*/) {
    (void)ps_initialised;
    if (!dev_config_name) dev_config_name = "VORAMPS.CFG";
    char work[80];
    read_config(dev_config_name, config_table, work, sizeof work);
    out = settle_output(".ps", ask_file, output_file, "Enter output file (default %s): ", true);

    page_ask_orientation(page);
    page_ask_margins(page, "                      (default %5.3f and %5.3f): ");
    page_ask_size(page, "                         (default, %5.3f by %5.3f): ");

    const double L = page.margin[0], T = page.margin[1];
    double W = page.size[0], H = page.size[1];
    if (W + L > 11.0) W = 11.0 - L;
    if (page.landscape == 1 && H + T > 8.15) H = 8.15 - T;
    if (page.landscape == 0 && H + T > 11.0) H = 11.0 - T;

    dev_x_pixels = inch_units(W, unit_inch);
    dev_y_pixels = inch_units(H, unit_inch);
    if (page.portrait == 1) {
        dev_ndc_width = static_cast<double>(dev_x_pixels) / dev_y_pixels;
        dev_ndc_height = 1.0;
    } else {
        dev_ndc_width = 1.0;
        dev_ndc_height = static_cast<double>(dev_y_pixels) / dev_x_pixels;
    }
    write_header(L, T, W, H);
    return 0;
}

// ---- drawing ----------------------------------------------------------------

// Interface points (flip_y) have y upward.
// Device units (1/300 inch) to the file's 1/1000 inch.
static long thousandths(int c) { return static_cast<long>(static_cast<int64_t>(c) * 10 / 3); }

static void ps_line(int x0, int y0, int x1, int y1) {
    y0 = flip_y(y0);
    y1 = flip_y(y1);
    const int64_t d0 = nearer_end(pen_x, pen_y, x0, y0, x1, y1);
    page_dirty = 1;
    segment_count++;
    if (d0 != 0) {
        if (segment_count > 100) {
            fputs("st \n", out);
            segment_count = 0;
        }
        fprintf(out, "%ld %ld m \n", thousandths(x0), thousandths(y0));
    } else if (segment_count > 100) {
        fputs("cpt st m\n", out);
        segment_count = 0;
    }
    fprintf(out, "%ld %ld l \n", thousandths(x1), thousandths(y1));
    pen_x = x1;
    pen_y = y1;
}

void dev_move(int x, int y) {
    int yy = flip_y(y);
    x = clamp_int(x, 0, dev_x_pixels - 1);
    yy = clamp_int(yy, 0, dev_y_pixels - 1);
    if (x == pen_x && yy == pen_y) return;
    page_dirty = 1;
    fprintf(out, "%ld %ld m \n", thousandths(x), thousandths(yy));
    pen_x = x;
    pen_y = yy;
}

static bool blank(const char* s) {
    for (; *s; s++)
        if (!strchr(" \t\n\v\f\r", *s)) return false;
    return true;
}

static void ps_text(const char* s) {
    if (blank(s)) return;
    page_dirty = 1;
    fputs("cpt st m\nfont0 sf (", out);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; p++) {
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
    // The next line or move must write its own "m".
    pen_x = pen_y = -2000;
}

static void ps_char(int c) {
    const char s[2] = {static_cast<char>(c), 0};
    ps_text(s);
}

static void ps_set_linestyle(int n) {
    if (n <= 0) {
        if (current_style == 0) return;
        page_dirty = 1;
        fprintf(out, "cpt st m\n[] 0 sd  %% solid line\n");
        current_style = 0;
        return;
    }
    if (n >= 9) n = 8;
    if (n == current_style) return;
    page_dirty = 1;
    fputs("cpt st m\n[", out);
    for (int i = 0; i < 8 && dash_table[n][i] != 0; i++)
        fprintf(out, "%1.0f ", static_cast<double>((current_width / 3 + dash_table[n][i] - 1) * 15));
    fputs("] 0 sd\n", out);
    current_style = n;
}

static void ps_set_linewidth(int w) {
    const int a = clamp_int(3 * static_cast<int64_t>(w), 3, 64);
    if (a == current_width) return;
    fprintf(out, "cpt st m\n%d setlinewidth\n", a * 10 / 3);
    current_width = a;
}

void dev_set_color(int) {}  // black on white

void dev_end_page() {
    if (page_dirty)
        fprintf(out, "stroke \n%%EndGraph\n%%end(plot)\n showpage grestore\n%%%%Trailer\n");
    page_dirty = 0;
}

void dev_close() {
    if (out != stdout) {
        dev_end_page();
        close_output(out);
    }
    out = stdout;
}

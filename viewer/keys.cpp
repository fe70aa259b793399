// Interactive viewpoint control: the key commands of a screen device, the
// status and help screen, decoding the keys the device gives, and the
// program's normal end.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core.h"
#include "device.h"
#include "viewer.h"
#include "program_exit.h"

// The closing report: the view to pass back with -o and -s.  The numbers
// are written with six decimals, as ever, where those draw the same picture
// again on this device; where they would not (a small data box, an
// observer close to it), with as many significant digits as that takes.
// A table's numbers are written so that they read back exactly.
struct report_text {
    char text[4][48];  // ox, oy, oz, scale as written
    double back[4];    // as they read back
};

static report_text report_values(bool exact) {
    const viewer_state& v = viewer;
    const double value[4] = {v.ox, v.oy, v.oz, v.scale_factor};
    report_text r;
    auto& text = r.text;
    auto& back = r.back;
    // Six decimals, or `digits` significant ones for a number that six
    // decimals do not give back exactly.
    auto write_all = [&](int digits) {
        for (int k = 0; k < 4; k++) {
            snprintf(text[k], sizeof text[k], "%f", value[k]);
            back[k] = atof(text[k]);
            if (digits >= 0 && back[k] != value[k]) {
                snprintf(text[k], sizeof text[k], "%.*g", digits, value[k]);
                back[k] = atof(text[k]);
            }
        }
    };
    auto same_numbers = [&] {
        for (int k = 0; k < 4; k++)
            if (back[k] != value[k]) return false;
        return true;
    };
    write_all(-1);
    if (exact && !same_numbers() && v.table) {
        // A table's picture may be a million points read again from the
        // file: each number is written with the fewest digits that give it
        // back exactly, not tried against the picture.
        for (int k = 0; k < 4; k++)
            for (int digits = 7; digits <= 17 && back[k] != value[k]; digits++) {
                snprintf(text[k], sizeof text[k], "%.*g", digits, value[k]);
                back[k] = atof(text[k]);
            }
    } else if (exact && !same_numbers()) {
        const uint64_t want = picture_fingerprint(*v.dev, v.ox, v.oy, v.oz, v.scale_factor);
        if (picture_fingerprint(*v.dev, back[0], back[1], back[2], back[3]) != want) {
            for (int digits = 7; digits <= 17; digits++) {
                write_all(digits);
                if (same_numbers() || picture_fingerprint(*v.dev, back[0], back[1], back[2], back[3]) == want)
                    break;
            }
        }
    }
    return r;
}

static void format_report(char* out, size_t size, bool exact) {
    const report_text r = report_values(exact);
    snprintf(out, size, "last viewpoint was (%s, %s, %s),\nscale factor %s\n", r.text[0], r.text[1], r.text[2],
             r.text[3]);
}

void report_numbers(double view[4]) {
    const report_text r = report_values(true);
    for (int k = 0; k < 4; k++) view[k] = r.back[k];
}

void quit_viewer() {
    terminate_view_surface(1);
    char report[256];
    if (!viewer.options.quiet) {
        format_report(report, sizeof report, true);
        fputs(report, stdout);
    }
    flush_stdout();
    zelk_exit(0);
}

// Extended keys: pairs of PC scan code and key code, first match wins.
static const int scan_table[][2] = {
    {72, KEY_UP},          {80, KEY_DOWN},        {75, KEY_LEFT},       {77, KEY_RIGHT},
    {71, KEY_HOME},        {79, KEY_END},         {73, KEY_PAGE_UP},    {81, KEY_PAGE_DOWN},
    {119, KEY_CTRL_HOME},  {117, KEY_CTRL_END},   {82, KEY_INSERT},     {83, KEY_DELETE},
    {116, KEY_CTRL_RIGHT}, {115, KEY_CTRL_LEFT},  {59, KEY_F1},         {60, KEY_F1 + 1},
    {61, KEY_F1 + 2},      {62, KEY_F1 + 3},      {63, KEY_F1 + 4},     {64, KEY_F1 + 5},
    {65, KEY_F1 + 6},      {66, KEY_F1 + 7},      {67, KEY_F1 + 8},     {68, KEY_F1 + 9},
    {217, 220},            {218, 221},            {94, KEY_CTRL_F1},    {95, KEY_CTRL_F1 + 1},
    {96, KEY_CTRL_F1 + 2}, {97, KEY_CTRL_F1 + 3}, {98, KEY_CTRL_F1 + 4}, {99, KEY_CTRL_F1 + 5},
    {100, KEY_CTRL_F1 + 6}, {101, KEY_CTRL_F1 + 7}, {102, KEY_CTRL_F1 + 8},
    {103, KEY_CTRL_F1 + 9}, {104, KEY_ALT_F1},     {105, KEY_ALT_F1 + 1}, {106, KEY_ALT_F1 + 2},
    {107, KEY_ALT_F1 + 3}, {108, KEY_ALT_F1 + 4}, {109, KEY_ALT_F1 + 5}, {110, KEY_ALT_F1 + 6},
    {111, KEY_ALT_F1 + 7}, {112, KEY_ALT_F1 + 8}, {113, KEY_ALT_F1 + 9},
};

static int scan_code_key(int scan) {
    for (const auto& e : scan_table)
        if (e[0] == scan) return e[1];
    return KEY_UNKNOWN;
}

// Scan codes of a terminal key: plain, with Ctrl, with Alt (0: none).
struct key_codes {
    int plain, ctrl, alt;
};

// The final letter of CSI/SS3 sequences (ESC [ A, ESC O P, ESC [ 1 ; 5 C).
static key_codes letter_key(int c) {
    switch (c) {
        case 'A': return {72, 0, 0};
        case 'B': return {80, 0, 0};
        case 'C': return {77, 116, 0};
        case 'D': return {75, 115, 0};
        case 'H': return {71, 119, 0};
        case 'F': return {79, 117, 0};
        case 'P': return {59, 94, 104};
        case 'Q': return {60, 95, 105};
        case 'R': return {61, 96, 106};
        case 'S': return {62, 97, 107};
        default: return {0, 0, 0};
    }
}

// The number of ESC [ n ~ sequences.
static key_codes tilde_key(int n) {
    switch (n) {
        case 1: case 7: return {71, 119, 0};
        case 4: case 8: return {79, 117, 0};
        case 2: return {82, 0, 0};
        case 3: return {83, 0, 0};
        case 5: return {73, 0, 0};
        case 6: return {81, 0, 0};
        case 11: return {59, 94, 104};
        case 12: return {60, 95, 105};
        case 13: return {61, 96, 106};
        case 14: return {62, 97, 107};
        case 15: return {63, 98, 108};
        case 17: return {64, 99, 109};
        case 18: return {65, 100, 110};
        case 19: return {66, 101, 111};
        case 20: return {67, 102, 112};
        case 21: return {68, 103, 113};
        case 23: return {133, 137, 139};  // F11: not in the key table
        case 24: return {134, 138, 140};  // F12
        default: return {0, 0, 0};
    }
}

static int pick(const key_codes& k, int modifier) {
    // xterm modifiers: 2 shift, 3 alt, 5 ctrl.
    int scan = modifier == 5 ? k.ctrl : modifier == 3 ? k.alt : modifier <= 1 ? k.plain : 0;
    return scan ? scan_code_key(scan) : -1;
}

// A mouse report of the X10 and urxvt forms: the button's low two bits 3
// for a release (of whichever button), as SGR's m says it.  A column or
// row the report could not hold (0 or less) is no place: 0.
static mouse_event legacy_mouse(int button, int col, int row) {
    const bool release = (button & 3) == 3 && !(button & 64);
    return {release ? 0 : button, col > 0 ? col : 0, row > 0 ? row : 0, release};
}

// The rest of an escape sequence may come a moment after its ESC.
static bool rest_of_key_soon(device& d) {
    if (d.cls->byte_soon) return d.cls->byte_soon(d);
    return d.cls->key_waiting && d.cls->key_waiting(d);
}

int decode_key(device& d) {
    if (!d.cls->next_byte) return KEY_INPUT_ENDED;  // a device without keys
    auto next_byte = [&d] { return d.cls->next_byte(d); };
    int c = next_byte();
    if (c == BYTE_RESIZED) return KEY_RESIZED;
    if (c < 0) return KEY_INPUT_ENDED;
    if (c == 0) return KEY_UNKNOWN;  // a NUL from the terminal is no key of the table
    if (c != 27) return c;
    if (!rest_of_key_soon(d)) return 27;  // a lone Escape key
    int c2 = next_byte();
    if (c2 == 'O') {
        int c3 = next_byte();
        return pick(letter_key(c3), 1);
    }
    if (c2 != '[') return KEY_UNKNOWN;
    int ch0 = next_byte();
    if (ch0 == '<') {
        // A mouse report (SGR): ESC [ < button ; column ; row M, or m on release.
        int n[3] = {0, 0, 0}, at = 0, ch;
        while ((ch = next_byte()) >= 0 && ((ch >= '0' && ch <= '9') || ch == ';')) {
            if (ch == ';')
                at = at < 2 ? at + 1 : at;
            else if (n[at] < 100000)
                n[at] = n[at] * 10 + (ch - '0');
        }
        if (ch != 'M' && ch != 'm') return KEY_UNKNOWN;
        last_mouse = {n[0], n[1], n[2], ch == 'm'};
        return KEY_MOUSE;
    }
    if (ch0 == 'M') {
        // A mouse report in the X10 form, from a terminal without the SGR
        // form: ESC [ M and three bytes, the button, the column and the row
        // each plus 32 (any byte at all: none of them is a key).
        int b[3];
        for (int& v : b)
            if ((v = next_byte()) < 0) {
                last_mouse = {3, 0, 0, true};  // cut short: taken as a release
                return KEY_MOUSE;
            }
        last_mouse = legacy_mouse(b[0] - 32, b[1] - 32, b[2] - 32);
        return KEY_MOUSE;
    }
    int params[3] = {0, 0, 0}, count = 0;
    int ch = ch0;
    while (ch >= 0 && ((ch >= '0' && ch <= '9') || ch == ';')) {
        if (ch == ';') {
            if (count < 2) count++;
        } else if (params[count] < 100000) {
            params[count] = params[count] * 10 + (ch - '0');
        }
        ch = next_byte();
    }
    if (ch == 'M' && count == 2) {
        // A mouse report in the urxvt form: ESC [ button+32 ; column ; row M.
        last_mouse = legacy_mouse(params[0] - 32, params[1], params[2]);
        return KEY_MOUSE;
    }
    const int modifier = count ? params[1] : 1;
    if (ch == '~') return pick(tilde_key(params[0]), modifier);
    return pick(letter_key(ch), modifier);
}

// What a screen shows of the view, and the closing report as it stands (the
// screen prints it when a signal ends the run).
static char view_status[160], view_report[256];

static void describe_view() {
    const viewer_state& v = viewer;
    snprintf(view_status, sizeof view_status, "viewpoint (%.2f, %.2f, %.2f)  scale %.2f", v.ox, v.oy,
             v.oz, v.scale_factor);
    format_report(view_report, sizeof view_report, false);
    v.dev->view_status = view_status;
    v.dev->view_report = view_report;
}

int read_key() {
    // A screen shows its frame, and the status line, when the viewer waits
    // for a key.
    flush_stdout();
    device& d = *viewer.dev;
    if (!d.cls->hardcopy) describe_view();
    if (d.cls->flush) d.cls->flush(d);
    d.bell = false;
    return decode_key(d);
}

// ---- key commands ---------------------------------------------------------

static void recompute_angle() {
    viewer.angle_sin = sin(viewer.angle_step);
    viewer.angle_cos = cos(viewer.angle_step);
}

// A key of no meaning here: said on the screen's status line, with a beep.
static void illegal_key(int c) {
    char name[32];
    static const char* const named[] = {"Ctrl-Home", "Ctrl-End", "Insert", "Delete",
                                        "Ctrl-Right", "Ctrl-Left"};
    if (c > 32 && c < 127)
        snprintf(name, sizeof name, "'%c'", c);
    else if (c >= 1 && c <= 26)
        snprintf(name, sizeof name, "Ctrl-%c", '@' + c);
    else if (c >= KEY_CTRL_HOME && c <= KEY_CTRL_LEFT)
        snprintf(name, sizeof name, "%s", named[c - KEY_CTRL_HOME]);
    else if (c >= KEY_F1 && c < KEY_F1 + 10)
        snprintf(name, sizeof name, "F%d", c - KEY_F1 + 1);
    else if (c >= KEY_CTRL_F1 && c < KEY_CTRL_F1 + 10)
        snprintf(name, sizeof name, "Ctrl-F%d", c - KEY_CTRL_F1 + 1);
    else if (c >= KEY_ALT_F1 && c < KEY_ALT_F1 + 10)
        snprintf(name, sizeof name, "Alt-F%d", c - KEY_ALT_F1 + 1);
    else
        name[0] = 0;  // one the key table does not know
    static char message[64];
    if (name[0])
        snprintf(message, sizeof message, "key %s does nothing; ? for help", name);
    else
        snprintf(message, sizeof message, "this key does nothing; ? for help");
    viewer.dev->message = message;
    viewer.dev->bell = true;
}

// After + and -: the steps now.
static void say_steps() {
    static char message[64];
    snprintf(message, sizeof message, "steps %.2f times the first", viewer.step_multiplier);
    viewer.dev->message = message;
}

mouse_event last_mouse;

void remember_first_view() {
    const viewer_state& v = viewer;
    viewer.first_view = {v.ox,          v.oy,         v.oz,          v.scale_factor,  v.height_step,
                         v.angle_step,  v.step_multiplier, v.zoom_factor, v.perspective, v.draw_frame};
}

static void say(const char* message) {
    static char said[512];
    snprintf(said, sizeof said, "%s", message);
    viewer.dev->message = said;
}

void show_status(const char* message) {
    say(message);
    device& d = *viewer.dev;
    if (d.cls->hardcopy) return;
    describe_view();
    if (d.cls->flush) d.cls->flush(d);
}

// The observer turned around the vertical through the view reference
// point by `angle` radians (positive: from +x towards +y).
static void turn(double angle) {
    viewer_state& v = viewer;
    const double c = cos(angle), s = sin(angle);
    const double ox = v.ox * c - v.oy * s, oy = v.ox * s + v.oy * c;
    v.ox = ox, v.oy = oy;
}

// A name typed on the status line; false when Escape (or the end of the
// key input) cancels it.
static bool ask_name(const std::string& prompt, std::string& name) {
    name.clear();
    struct answering {  // the question keeps the status line while it is answered
        answering() { viewer.dev->prompt = true; }
        ~answering() { viewer.dev->prompt = false; }
    } question;
    for (;;) {
        say((prompt + name + "_").c_str());
        const int k = read_key();
        if (k == '\r' || k == '\n') return true;
        if (k == 27 || k == KEY_INPUT_ENDED) return false;
        if ((k == 127 || k == 8) && !name.empty()) {
            // One character back, a whole UTF-8 sequence at once.
            do name.pop_back();
            while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xc0) == 0x80);
        } else if (k >= 32 && k < 256 && k != 127 && name.size() < 200) {
            name += static_cast<char>(k);
        }
    }
}

// ---- the observer's range ---------------------------------------------------

// However many keys or wheel steps come, the observer stays at a distance
// from the centre of the data box of at least half the box's diagonal (it
// never enters the sphere around the box, where the picture would be the
// inside of a few lines, or reaches the centre, where it has no direction)
// and at most a thousand diagonals (beyond which the perspective changes
// nothing a screen can show).  The scale stays between 1/1000 and 1000.  A
// step that would go past a bound stops at it; a view given on the command
// line beyond a bound is not moved further out.
// (The bounds are in viewer.h.)

static double observer_distance() {
    const viewer_state& v = viewer;
    return std::hypot(std::hypot(v.ox, v.oy), v.oz);
}

// The distances a step may reach from distance d.
static void distance_range(double d, double& lo, double& hi) {
    const double diagonal = viewer.box_diagonal;
    lo = std::min(NEAREST * diagonal, d);
    hi = std::max(FARTHEST * diagonal, d);
}

// Closer by the zoom factor, or back (Page Up, Page Down, the wheel in
// perspective); the height step with it.
static void move_closer(bool closer) {
    viewer_state& v = viewer;
    const double z = v.zoom_factor, d = observer_distance();
    if (!(d > 0) || !std::isfinite(d)) return;  // no direction to move along
    double lo, hi;
    distance_range(d, lo, hi);
    const double want = closer ? d / z : d * z;
    if (want >= lo && want <= hi) {
        if (closer) {
            v.ox /= z, v.oy /= z, v.oz /= z;
            v.height_step /= z;
        } else {
            v.ox *= z, v.oy *= z, v.oz *= z;
            v.height_step *= z;
        }
        return;
    }
    const double k = std::clamp(want, lo, hi) / d;
    v.ox *= k, v.oy *= k, v.oz *= k;
    v.height_step *= k;
}

// Enlarged by the zoom factor, or shrunk (Home, End; Page Up, Page Down
// and the wheel in parallel projection).
static void enlarge(bool larger) {
    viewer_state& v = viewer;
    const double s = v.scale_factor;
    const double lo = std::min(SMALLEST_SCALE, s), hi = std::max(LARGEST_SCALE, s);
    v.scale_factor = larger ? s * v.zoom_factor : s / v.zoom_factor;
    v.scale_factor = std::clamp(v.scale_factor, lo, hi);
    fit_window();
}

// Higher by dz (lower when negative), on the cylinder around the vertical
// through the centre; where that would leave the range, as far as it goes.
static void move_higher(double dz) {
    viewer_state& v = viewer;
    const double d = observer_distance();
    double oz = v.oz + dz;
    if (!std::isfinite(d)) return;
    double lo, hi;
    distance_range(d, lo, hi);
    const double across = std::hypot(v.ox, v.oy);
    // The height at which the distance is r (r at least `across`), without
    // overflow for any finite r.
    auto height_at = [across](double r) { return std::sqrt(std::max(r - across, 0.0)) * std::sqrt(r + across); };
    const double to = std::hypot(across, oz);
    if (!(to <= hi))
        oz = std::copysign(height_at(hi), oz);
    else if (to < lo)  // (not through the sphere: it stays on its side)
        oz = std::copysign(height_at(lo), v.oz);
    v.oz = oz;
}

// The mouse: a drag turns the view (across) and raises or lowers the
// observer (up and down), the wheel moves it closer or back.  True when the
// view changed.
static bool mouse_command() {
    viewer_state& v = viewer;
    static int drag_col = -1, drag_row = -1;
    const mouse_event m = last_mouse;
    const int button = m.button & ~(4 | 8 | 16);  // without shift, alt, ctrl
    if (button == 64 || button == 65) {  // the wheel
        if (v.perspective)
            move_closer(button == 64);
        else
            enlarge(button == 64);
        return true;
    }
    if (m.release || (button != 0 && button != 32) || m.col < 1 || m.row < 1) {
        drag_col = drag_row = -1;
        return false;
    }
    if (button == 0 || drag_col < 0) {  // a press starts a drag
        drag_col = m.col, drag_row = m.row;
        return false;
    }
    const int dx = m.col - drag_col, dy = m.row - drag_row;
    drag_col = m.col, drag_row = m.row;
    if (dx == 0 && dy == 0) return false;
    turn(-dx * 3.14159 / 60);  // three degrees a column: the data follow the mouse
    if (dy) move_higher(dy * v.height_step / 8);
    return true;
}

void key_command() {
    viewer_state& v = viewer;
    const float step_factor = 4.0f;
    // The view is drawn again once the mouse has said all it had to say: a
    // storm of wheel steps or drag reports already waiting is one frame.
    bool changed_by_mouse = false;
    for (;;) {
        if (changed_by_mouse && !(v.dev->cls->key_waiting && v.dev->cls->key_waiting(*v.dev))) return;
        int k = read_key();
        v.dev->prompt = false;  // a message that came first has been seen
        // Input that has ended can give no more keys: it ends the program as Q would.
        if (k == KEY_INPUT_ENDED || k == 'Q' || k == 'q') quit_viewer();
        if (k == KEY_RESIZED) return;  // drawn again at the screen's new size
        if (k == KEY_MOUSE) {
            if (mouse_command()) changed_by_mouse = true;
            continue;
        }
        if (k == 'r') {  // the view of the first frame again
            const view_settings& f = v.first_view;
            v.ox = f.ox, v.oy = f.oy, v.oz = f.oz;
            v.scale_factor = f.scale_factor;
            v.height_step = f.height_step;
            v.angle_step = f.angle_step;
            v.step_multiplier = f.step_multiplier;
            v.zoom_factor = f.zoom_factor;
            v.perspective = f.perspective;
            v.draw_frame = f.draw_frame;
            recompute_angle();
            fit_window();
            say("the first view");
            return;
        }
        if (k == 'p') {
            v.perspective = !v.perspective;
            say(v.perspective ? "perspective projection" : "parallel projection (-p)");
            return;
        }
        if (k == 'f') {
            v.draw_frame = !v.draw_frame;
            say(v.draw_frame ? "the frame drawn" : "no frame (-f)");
            return;
        }
        if (k == 'w') {
            const std::string fallback = default_export_name();
            std::string name, said;
            if (!ask_name("write to (Enter: " + fallback + "): ", name)) {
                say("nothing written");
                continue;
            }
            if (name.empty()) name = fallback;
            // What happens to the file comes first on the status line
            // (before the view) until the next key.
            v.dev->prompt = true;
            write_view(name, said);
            say(said.c_str());
            continue;
        }
        if (k == '+' && v.step_multiplier * step_factor > LARGEST_STEPS) {
            say("the steps are at their largest");
            continue;
        }
        if (k == '-' && v.step_multiplier / step_factor < SMALLEST_STEPS) {
            say("the steps are at their smallest");
            continue;
        }
        if (k == '+') {
            v.angle_step *= step_factor;
            v.height_step *= step_factor;
            v.step_multiplier *= step_factor;
            v.zoom_factor *= v.zoom_factor;
            v.zoom_factor *= v.zoom_factor;
            recompute_angle();
            say_steps();
            continue;
        }
        if (k == '-') {
            v.angle_step /= step_factor;
            v.height_step /= step_factor;
            v.step_multiplier /= step_factor;
            v.zoom_factor = sqrt(sqrt(v.zoom_factor));
            recompute_angle();
            say_steps();
            continue;
        }
        if (k == '?') {
            show_help();
            return;
        }
        const int c = k & 255;
        const double cs = v.angle_cos, sn = v.angle_sin;
        switch (c) {
            case KEY_UP: case KEY_CTRL_E: move_higher(v.height_step); return;    // higher
            case KEY_DOWN: case KEY_CTRL_X: move_higher(-v.height_step); return; // lower
            case KEY_RIGHT: case KEY_CTRL_D: {                                  // around to right
                double ox = v.ox * cs - v.oy * sn, oy = v.ox * sn + v.oy * cs;
                v.ox = ox, v.oy = oy;
                return;
            }
            case KEY_LEFT: case KEY_CTRL_S: {  // around to left
                double ox = v.ox * cs + v.oy * sn, oy = -v.ox * sn + v.oy * cs;
                v.ox = ox, v.oy = oy;
                return;
            }
            case KEY_PAGE_UP:  // move closer; in parallel projection enlarge
                if (v.perspective) {
                    move_closer(true);
                    return;
                }
                [[fallthrough]];
            case KEY_HOME:  // enlarge
                enlarge(true);
                return;
            case KEY_PAGE_DOWN:  // move back; in parallel projection shrink
                if (v.perspective) {
                    move_closer(false);
                    return;
                }
                [[fallthrough]];
            case KEY_END:  // shrink
                enlarge(false);
                return;
            default: illegal_key(c);
        }
    }
}

void show_help() {
    viewer_state& v = viewer;
    const double W = v.dev->ndc_width, H = v.dev->ndc_height, s = v.window_scale;
    const double left = (v.x_max + v.x_min) / 2.0 - s * W;
    double z = (v.z_max + v.z_min) / 2.0 + s * H * 0.7;
    const double line_step = s / 24.0;
    new_frame();
    set_projection_parallel(0, -1.0, 0);
    set_view_plane_normal(0, 1, 0);
    create_temporary_segment(1);
    char viewpoint[200], angle[200], steps[200];
    snprintf(viewpoint, sizeof viewpoint, "current viewpoint is (%f, %f, %f)\n", v.ox, v.oy,
             v.oz);
    snprintf(angle, sizeof angle, "                  or %3.2f degrees right of the x axis",
             atan2(v.oy, v.ox) / 0.017453292519444445);
    snprintf(steps, sizeof steps, "current step sizes are %f and %3.2f degrees  (default * %3.2f)",
             v.height_step, v.angle_step / 0.017453292519444445, v.step_multiplier);
    const char* const lines[] = {
        "            --- Status ---",
        "",
        viewpoint,
        angle,
        steps,
        "",
        "            --- Key Commands ---",
        "",
        "cursor keys     move observer along a cylinder: higher, ",
        "                lower, around to left, or around to right.",
        "   pg up        move closer",
        "   pg dn        move back",
        "    home        enlarge",
        "    end         shrink",
        "     +          enlarge cursor key steps by a factor of 4",
        "     -          shrink cursor key steps by a factor of 4",
        "  r p f w       first view, projection, frame, write to a file",
        "   mouse        drag to turn, wheel to move closer or back",
        "     Q          exit program",
        "",
        "     ?          print this help menu",
        "",
        "   <press any key to continue>",
        nullptr,
    };
    for (int i = 0; lines[i]; i++) {
        move_abs_3(left, 0, z);
        text(lines[i]);
        z -= line_step;
    }
    int k = read_key();
    if (k == KEY_INPUT_ENDED || (k >= 0 && k < 256 && tolower(k) == 'q')) quit_viewer();
    close_temporary_segment();
}

// Interactive viewpoint control: the key commands and the mouse of a
// screen device, and the status and help screen.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core.h"
#include "device.h"
#include "plot.h"
#include "program_exit.h"

namespace {

// What a screen shows of the view, and the closing report as it stands (the
// screen prints it when a signal ends the run).
void describe_view(drawing& dw, session& s) {
    const view_state& v = dw.view;
    char status[160];
    snprintf(status, sizeof status, "viewpoint (%.2f, %.2f, %.2f)  scale %.2f", v.ox, v.oy, v.oz, v.scale_factor);
    s.view_status = status;
    s.view_report = dw.report(false);
    dw.dev.view_status = s.view_status.c_str();
    dw.dev.view_report = s.view_report.c_str();
}

void say(drawing& dw, session& s, const std::string& message) {
    s.message = message;
    dw.dev.message = s.message.c_str();
}

int read_key(drawing& dw, session& s, mouse_event& mouse) {
    // A screen shows its frame, and the status line, when the viewer waits
    // for a key.
    flush_stdout();
    device& d = dw.dev;
    if (!d.cls->hardcopy) describe_view(dw, s);
    if (d.cls->flush) d.cls->flush(d);
    d.bell = false;
    if (!d.cls->next_key) return KEY_INPUT_ENDED;  // a device without keys
    return d.cls->next_key(d, &mouse);
}

int read_key(drawing& dw, session& s) {
    mouse_event ignored;
    return read_key(dw, s, ignored);
}

// A key of no meaning here: said on the screen's status line, with a beep.
void illegal_key(drawing& dw, session& s, int c) {
    char name[32];
    static const char* const named[] = {"Ctrl-Home", "Ctrl-End", "Insert", "Delete", "Ctrl-Right", "Ctrl-Left"};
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
    say(dw, s, name[0] ? std::string("key ") + name + " does nothing; ? for help" : "this key does nothing; ? for help");
    dw.dev.bell = true;
}

// After + and -: the steps now.
void say_steps(drawing& dw, session& s) {
    char message[64];
    snprintf(message, sizeof message, "steps %.2f times the first", dw.view.step_multiplier);
    say(dw, s, message);
}

// A name typed on the status line; false when Escape (or the end of the
// key input) cancels it.
bool ask_name(drawing& dw, session& s, const std::string& prompt, std::string& name) {
    name.clear();
    struct answering {  // the question keeps the status line while it is answered
        device& d;
        explicit answering(device& dev) : d(dev) { d.prompt = true; }
        ~answering() { d.prompt = false; }
    } question(dw.dev);
    for (;;) {
        say(dw, s, prompt + name + "_");
        const int k = read_key(dw, s);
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

// The mouse: a drag turns the view (across) and raises or lowers the
// observer (up and down), the wheel moves it closer or back.  True when the
// view changed.
bool mouse_command(drawing& dw, session& s, const mouse_event& m) {
    view_state& v = dw.view;
    const int button = m.button & ~(4 | 8 | 16);  // without shift, alt, ctrl
    if (button == 64 || button == 65) {  // the wheel
        if (v.perspective)
            move_closer(v, button == 64);
        else
            enlarge(v, button == 64, dw.dev);
        return true;
    }
    if (m.release || (button != 0 && button != 32) || m.col < 1 || m.row < 1) {
        s.drag_col = s.drag_row = -1;
        return false;
    }
    if (button == 0 || s.drag_col < 0) {  // a press starts a drag
        s.drag_col = m.col, s.drag_row = m.row;
        return false;
    }
    const int dx = m.col - s.drag_col, dy = m.row - s.drag_row;
    s.drag_col = m.col, s.drag_row = m.row;
    if (dx == 0 && dy == 0) return false;
    turn(v, -dx * 3.14159 / 60);  // three degrees a column: the data follow the mouse
    if (dy) move_higher(v, dy * v.height_step / 8);
    return true;
}

}  // namespace

void show_status(drawing& dw, session& s, const std::string& message) {
    say(dw, s, message);
    device& d = dw.dev;
    if (d.cls->hardcopy) return;
    describe_view(dw, s);
    if (d.cls->flush) d.cls->flush(d);
}

bool key_command(drawing& dw, session& s) {
    view_state& v = dw.view;
    device& d = dw.dev;
    const float step_factor = 4.0f;
    // The view is drawn again once the mouse has said all it had to say: a
    // storm of wheel steps or drag reports already waiting is one frame.
    bool changed_by_mouse = false;
    for (;;) {
        if (changed_by_mouse && !(d.cls->key_waiting && d.cls->key_waiting(d))) return true;
        mouse_event mouse{};
        int k = read_key(dw, s, mouse);
        d.prompt = false;  // a message that came first has been seen
        // The start's hint goes with the first key: the line then says what
        // was said last.
        if (k != KEY_RESIZED && s.message == start_hint) say(dw, s, "");
        // Input that has ended can give no more keys: it ends the program as Q would.
        if (k == KEY_INPUT_ENDED || k == 'Q' || k == 'q') return false;
        if (k == KEY_RESIZED) return true;  // drawn again at the screen's new size
        if (k == KEY_MOUSE) {
            if (mouse_command(dw, s, mouse)) changed_by_mouse = true;
            continue;
        }
        if (k == 'r') {  // the view of the first frame again
            const view_settings& f = v.first;
            v.ox = f.ox, v.oy = f.oy, v.oz = f.oz;
            v.scale_factor = f.scale_factor;
            v.height_step = f.height_step;
            v.angle_step = f.angle_step;
            v.step_multiplier = f.step_multiplier;
            v.zoom_factor = f.zoom_factor;
            v.perspective = f.perspective;
            v.draw_frame = f.draw_frame;
            recompute_angle(v);
            fit_window(v, d);
            say(dw, s, "the first view");
            return true;
        }
        if (k == 'p') {
            v.perspective = !v.perspective;
            say(dw, s, v.perspective ? "perspective projection" : "parallel projection (-p)");
            return true;
        }
        if (k == 'f') {
            v.draw_frame = !v.draw_frame;
            say(dw, s, v.draw_frame ? "the frame drawn" : "no frame (-f)");
            return true;
        }
        if (k == 'w') {
            const std::string fallback = default_export_name(d);
            std::string name, said;
            if (!ask_name(dw, s, "write to (Enter: " + fallback + "): ", name)) {
                say(dw, s, "nothing written");
                continue;
            }
            if (name.empty()) name = fallback;
            // What happens to the file comes first on the status line
            // (before the view) until the next key.
            d.prompt = true;
            write_view(dw, s, name, said);
            say(dw, s, said);
            continue;
        }
        if (k == '+' && v.step_multiplier * step_factor > LARGEST_STEPS) {
            say(dw, s, "the steps are at their largest");
            continue;
        }
        if (k == '-' && v.step_multiplier / step_factor < SMALLEST_STEPS) {
            say(dw, s, "the steps are at their smallest");
            continue;
        }
        if (k == '+') {
            v.angle_step *= step_factor;
            v.height_step *= step_factor;
            v.step_multiplier *= step_factor;
            v.zoom_factor *= v.zoom_factor;
            v.zoom_factor *= v.zoom_factor;
            recompute_angle(v);
            say_steps(dw, s);
            continue;
        }
        if (k == '-') {
            v.angle_step /= step_factor;
            v.height_step /= step_factor;
            v.step_multiplier /= step_factor;
            v.zoom_factor = sqrt(sqrt(v.zoom_factor));
            recompute_angle(v);
            say_steps(dw, s);
            continue;
        }
        if (k == '?') return show_help(dw, s);
        const int c = k & 255;
        const double cs = v.angle_cos, sn = v.angle_sin;
        switch (c) {
            case KEY_UP: case KEY_CTRL_E: move_higher(v, v.height_step); return true;    // higher
            case KEY_DOWN: case KEY_CTRL_X: move_higher(v, -v.height_step); return true; // lower
            case KEY_RIGHT: case KEY_CTRL_D: {                                        // around to right
                double ox = v.ox * cs - v.oy * sn, oy = v.ox * sn + v.oy * cs;
                v.ox = ox, v.oy = oy;
                return true;
            }
            case KEY_LEFT: case KEY_CTRL_S: {  // around to left
                double ox = v.ox * cs + v.oy * sn, oy = -v.ox * sn + v.oy * cs;
                v.ox = ox, v.oy = oy;
                return true;
            }
            case KEY_PAGE_UP:  // move closer; in parallel projection enlarge
                if (v.perspective) {
                    move_closer(v, true);
                    return true;
                }
                [[fallthrough]];
            case KEY_HOME:  // enlarge
                enlarge(v, true, d);
                return true;
            case KEY_PAGE_DOWN:  // move back; in parallel projection shrink
                if (v.perspective) {
                    move_closer(v, false);
                    return true;
                }
                [[fallthrough]];
            case KEY_END:  // shrink
                enlarge(v, false, d);
                return true;
            default: illegal_key(dw, s, c);
        }
    }
}

bool show_help(drawing& dw, session& s) {
    const view_state& v = dw.view;
    const plot_data& data = dw.p.data;
    graphics_core& core = dw.core;
    const double W = dw.dev.ndc_width, H = dw.dev.ndc_height, sc = v.window_scale;
    const double* o = data.origin;
    const double left = (data.box_max[0] + data.box_min[0]) / 2.0 - o[0] - sc * W;
    double z = (data.box_max[2] + data.box_min[2]) / 2.0 - o[2] + sc * H * 0.7;
    const double line_step = sc / 24.0;
    core.new_frame();
    core.set_projection_parallel(0, -1.0, 0);
    core.set_view_plane_normal(0, 1, 0);
    core.create_temporary_segment(1);
    char viewpoint[200], angle[200], steps[200];
    snprintf(viewpoint, sizeof viewpoint, "current viewpoint is (%f, %f, %f)\n", v.ox, v.oy, v.oz);
    snprintf(angle, sizeof angle, "                  or %3.2f degrees right of the x axis",
             atan2(v.oy, v.ox) / 0.017453292519444445);
    snprintf(steps, sizeof steps, "current step sizes are %f and %3.2f degrees  (default * %3.2f)", v.height_step,
             v.angle_step / 0.017453292519444445, v.step_multiplier);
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
        core.move_abs_3(left, 0, z);
        core.text(lines[i]);
        z -= line_step;
    }
    int k = read_key(dw, s);
    if (k == KEY_INPUT_ENDED || (k >= 0 && k < 256 && tolower(k) == 'q')) return false;
    core.close_temporary_segment();
    return true;
}

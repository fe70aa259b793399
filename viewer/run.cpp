// A plot made from a command line, drawn step by step on a device with a
// core of its own, and the whole run of a program around them: its
// closing report, a screen's frame loop, and the program's edge, where
// what went wrong is said and the run ends with its status.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core.h"
#include "device.h"
#include "error.h"
#include "density.h"
#include "output_choice.h"
#include "plot.h"
#include "program_exit.h"
#include "progress.h"

// ---- the plot -------------------------------------------------------------------

plot make_plot(request r, device& d) {
    plot p;
    p.req = std::move(r);
    read_data(p.req, d, p.data);
    p.sc = make_scene(p.req, p.data);
    p.view = first_view(p.req, p.data, d);
    refuse_degenerate_view(p.view, d);
    return p;
}

plot make_plot(int argc, char** argv, device& d) {
    request r = parse_request(argc, argv, d);
    check_request(r, d);
    return make_plot(std::move(r), d);
}

// ---- a drawing --------------------------------------------------------------------

// The view as a device that draws from any view takes it.
static world_view view_of(const plot& p, const view_state& view) {
    const plot_data& data = p.data;
    world_view w{};
    w.observer[0] = view.ox, w.observer[1] = view.oy, w.observer[2] = view.oz;
    for (int k = 0; k < 3; k++) w.centre[k] = (data.box_min[k] + data.box_max[k]) / 2 - data.origin[k];
    w.scale = view.scale_factor, w.window_base = view.window_base, w.height_step = view.height_step;
    w.zoom_factor = view.zoom_factor, w.box_diagonal = view.box_diagonal;
    w.perspective = view.perspective, w.frame = view.draw_frame;
    return w;
}

drawing::drawing(const plot& p, device& d) : p(p), dev(d), core(d), view(p.view) {
    // What the device learns from the plot: its configuration file, its
    // set-up answers, the output's name and the data files it must never
    // write over.
    if (p.req.config_name) d.config_name = p.req.config_name;
    d.options = &p.req.options;
    d.output_name = p.data.output_name.c_str();
    d.data_files = p.data.data_files.empty() ? nullptr : p.data.data_files.data();
}

void drawing::start() {
    const plot_data& data = p.data;
    core.set_view_reference_point((data.box_min[0] + data.box_max[0]) / 2 - data.origin[0],
                                  (data.box_min[1] + data.box_max[1]) / 2 - data.origin[1],
                                  (data.box_min[2] + data.box_max[2]) / 2 - data.origin[2]);
    core.initialize_core(0, 0, 3);
    core.initialize_view_surface(1);
    core.prepare_markers(1);
    // The window was sized from the device's static extents, before the
    // set-up answers gave the plot area its shape: a window of another
    // shape than the NDC space would stretch the picture.  The observer and
    // the step stay as they were, so the closing report still reproduces
    // the view.
    fit_window(view, dev);
    // The one-time view set-up.
    core.set_coordinate_system_type(1);
    core.set_ndc_space_2(dev.ndc_width, dev.ndc_height);
    core.set_viewport_3(0, dev.ndc_width, 0, dev.ndc_height, 0, 1);
    core.set_window_clipping(1);
    core.set_view_up_3(0, 0, 1);
    view.angle_step = 3.14159 / 12;
    recompute_angle(view);
}

void drawing::begin_frame() {
    if (!dev.cls->hardcopy) {
        core.new_frame();
        // A screen takes a new size when a frame begins.
        if (dev.resized) {
            dev.resized = false;
            core.set_ndc_space_2(dev.ndc_width, dev.ndc_height);
            core.set_viewport_3(0, dev.ndc_width, 0, dev.ndc_height, 0, 1);
            fit_window(view, dev);
        }
    }
    set_window();
    core.create_temporary_segment(1);
    if (dev.cls->world_part) {  // a device that draws from any view learns this one
        const world_view w = view_of(p, view);
        dev.cls->world_part(dev, WORLD_DATA, &w);
    }
}

void drawing::set_window() {
    const double W = dev.ndc_width, H = dev.ndc_height, s = view.window_scale / fit_scale;
    const double cx = fit_centre[0], cy = fit_centre[1];
    core.set_window(cx - s * W, cx + s * W, cy - s * H, cy + s * H);
    if (view.perspective)
        core.set_projection_perspective(view.ox, view.oy, view.oz);
    else
        core.set_projection_parallel(view.ox, view.oy, view.oz);
    core.set_view_plane_normal(-view.ox, -view.oy, -view.oz);
}

void drawing::draw_frame() {
    if (dev.cls->fills_page && dev.cls->hardcopy && !p.req.no_fill) fit_to_page();
    begin_frame();
    frame f(core, dev, p, view);
    f.hiding = hiding;
    // A density lies under everything else the frame draws.
    const bool density = p.req.density != density_scale::none;
    if (density) draw_density(f);
    draw_axes(f);
    draw_decorations(f);
    if (density)
        ;  // the points are the density's
    else if (p.data.table)
        draw_table_data(f);
    else
        draw_data(f);
    draw_key(f);
    hiding_stopped = false;
    if (f.surface_ready) {
        f.surface.finish();
        hiding_stopped = f.surface.stopped();
    }
    core.close_temporary_segment();
}

void drawing::finish() { core.terminate_view_surface(1); }

// A device that draws from any view opens with the numbers of the closing
// report (which draw the same picture): the view it shows is the one the
// report gives, and the same picture gives the same file.
static void give_report_view(drawing& dw) {
    device& d = dw.dev;
    if (!d.cls->world_part || !d.cls->hardcopy) return;
    double numbers[4];
    dw.report_numbers(numbers);
    view_state v = dw.view;
    v.ox = numbers[0], v.oy = numbers[1], v.oz = numbers[2], v.scale_factor = numbers[3];
    fit_window(v, d);
    world_view w = view_of(dw.p, v);
    d.cls->world_part(d, WORLD_REPORTED_VIEW, &w);
}

void draw_view_on(const plot& p, const view_state& from, device& d, const double numbers[4], bool quiet) {
    drawing dw(p, d);
    dw.core.quiet = quiet;
    dw.view = from;
    dw.view.ox = numbers[0], dw.view.oy = numbers[1], dw.view.oz = numbers[2];
    dw.view.scale_factor = numbers[3];
    dw.start();
    dw.draw_frame();
    dw.finish();
}

void draw_view_on(const plot& p, const view_state& from, device& d, const double view[4]) {
    draw_view_on(p, from, d, view, false);
}

// ---- the program ---------------------------------------------------------------------

// With --output -, standard output is the plot's alone: everything else
// the program prints from here on goes to standard error.
static void give_standard_output_to_the_plot(device_options& o) {
    if (!o.output || strcmp(o.output, "-") != 0 || o.plot_fd >= 0) return;
    flush_stdout();
    o.plot_fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
    dup2(2, 1);
}

// The run: the plot made and drawn, then (hard copy) the report, or (a
// screen) the key commands until q.
void run_program(int argc, char** argv, device& d, const device_kind* exports, const output_choice* file) {
    request r = parse_request(argc, argv, d);
    if (file) {
        // zelk's file: zelk's defaults on the matching program's device.
        r.modern = true;
        if (file->eps) r.options.eps = true;
    }
    check_request(r, d);
    give_standard_output_to_the_plot(r.options);
    const plot p = make_plot(std::move(r), d);
    drawing dw(p, d);
    // A hard copy's long hiding says how far it has come.
    stderr_progress progress(p.req.options.quiet);
    if (d.cls->hardcopy) dw.hiding = progress.hook();
    session s;
    s.exports = exports;
    if (!d.cls->hardcopy) {
        // A screen shows the hint on its status line.
        s.message = start_hint;
        d.message = s.message.c_str();
    }
    dw.start();
    remember_first_view(dw.view);
    for (;;) {
        dw.draw_frame();
        if (d.cls->hardcopy || !key_command(dw, s)) break;
    }
    give_report_view(dw);
    dw.finish();
    // A screen's report also gives the options that draw the view shown
    // last (its projection and frame as the keys left them).
    if (!p.req.options.quiet) fputs((dw.report() + (d.cls->hardcopy ? "" : dw.view_options())).c_str(), stdout);
}

void run_program(int argc, char** argv, device& d, const device_kind* exports) {
    run_program(argc, argv, d, exports, nullptr);
}

int viewer_main(int argc, char** argv, const device_kind& kind, const device_kind* exports) {
    // The screen asked for a file (--output, --format) draws it on the
    // device of that format instead, with no screen.
    output_choice file;
    std::unique_ptr<device> d;
    try {
        const bool to_file = exports && !kind.cls->hardcopy && choose_output(argc, argv, kind, exports, file);
        d = std::make_unique<device>(to_file ? file.kind : kind);
        d->peers = exports;
        run_program(argc, argv, *d, to_file ? nullptr : exports, to_file ? &file : nullptr);
    } catch (const zelk_error& e) {
        // The edge: what went wrong said where the console has always had
        // it, and the run's status.
        fputs(e.out.c_str(), stdout);
        flush_stdout();
        fputs(e.err.c_str(), stderr);
        return finish_standard_output(e.status);
    }
    return finish_standard_output(0);
}

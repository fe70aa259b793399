// The viewer's tests: a command line held for a plot, a plot made from it
// step by step (so that a test may change the request between the steps),
// and a frame of a drawing set up for its parts to be drawn one at a time.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core.h"
#include "plot.h"

// argv for the parser: the program name first.  The words stay where they
// are while the args live (a plot's file names and labels point into them).
struct args {
    std::vector<std::string> words;
    std::vector<char*> argv;
    args(std::initializer_list<const char*> list) {
        words.push_back("zelk");
        for (const char* w : list) words.push_back(w);
        refresh();
    }
    explicit args(std::vector<std::string> all) : words(std::move(all)) { refresh(); }
    void add(const std::string& w) {
        words.push_back(w);
        refresh();
    }
    void refresh() {
        argv.clear();
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
    char** data() { return argv.data(); }
};

// The request a command line makes for device d, checked.
inline request checked_request(args& a, const device& d) {
    request r = parse_request(a.argc(), a.data(), d);
    check_request(r, d);
    return r;
}

// A plot of a checked request on device d (a test may change the request
// before).
inline std::unique_ptr<plot> plot_of(request r, device& d) { return std::make_unique<plot>(make_plot(std::move(r), d)); }

// make_plot itself, held where it stays.
inline std::unique_ptr<plot> plot_from(args& a, device& d) {
    return std::make_unique<plot>(make_plot(a.argc(), a.data(), d));
}

// The view of the drawing's current view set on its core, a temporary
// segment open, as draw_frame sets them before the frame's parts.
inline void set_frame_view(drawing& dw) { dw.begin_frame(); }

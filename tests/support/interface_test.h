// The fixture of every interface's own tests: a device of the folder's
// first program as at program start, in a scratch directory, its set-up
// dialogue run with given console answers, and its drawing written to a
// file of its own.  The entries are called as the core calls them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common.h"
#include "device.h"
#include "error_testing.h"
#include "scratch.h"
#include "this_kind.h"

// The device under test; the fixture makes it anew for each test.
inline std::unique_ptr<device>& tested_device() {
    static std::unique_ptr<device> d;
    return d;
}
inline device& tested() { return *tested_device(); }

inline void draw_line(int x0, int y0, int x1, int y1) { tested().cls->line(tested(), x0, y0, x1, y1); }
inline void move_to(int x, int y) { tested().cls->move(tested(), x, y); }
inline void draw_text(const char* s) { tested().cls->text(tested(), s); }
inline void draw_char(int c) { tested().cls->character(tested(), c); }
inline void set_pen(int pen) { tested().cls->set_color(tested(), pen); }
inline void set_style(int style) { tested().cls->set_linestyle(tested(), style); }
inline void set_width(int width) { tested().cls->set_linewidth(tested(), width); }
inline void set_charsize(int w, int h) { tested().cls->set_charsize(tested(), w, h); }
inline void end_page() { tested().cls->end_page(tested()); }
inline void close_device() { tested().cls->close(tested()); }

// Runs the device's init with the given console answers and returns what
// it printed.
inline std::string init_with_answers(const std::string& answers) {
    feed_stdin(answers);
    console_reset();
    testing::internal::CaptureStdout();
    try {
        tested().cls->init(tested());
    } catch (...) {
        // (An init that ends the run: what it printed is no longer wanted,
        // but standard output is given back.)
        fflush(stdout);
        testing::internal::GetCapturedStdout();
        throw;
    }
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

class InterfaceTest : public ::testing::Test {
protected:
    // The viewer's name for the data; the default output is alpha.<ext>.
    void SetUp() override {
        output_reset();
        tested_device() = std::make_unique<device>(this_kind);
        console_reset();
        for (const char* v : {"PLOT_PORT", "PLOT_SETUP", "PLOTTER"}) unsetenv(v);
        tested().output_name = "alpha.f";
    }
    void TearDown() override {
        output_reset();
        tested_device().reset();
    }
    std::string init(const std::string& answers) { return init_with_answers(answers); }
    // Closes the output (what the closing prints is kept in `closing`) and
    // reads the file, by default the one the default answers name.
    std::string close_and_read(const std::string& name = "") {
        testing::internal::CaptureStdout();
        close_device();
        fflush(stdout);
        closing = testing::internal::GetCapturedStdout();
        return read_file(name.empty() ? default_output_name(tested()) : name);
    }
    // The drawing commands alone, with the default geometry, without the
    // dialogue: `hook` is the interface's own attach.
    void attach(void (*hook)(device&, FILE*)) {
        drawing = fopen("drawing", "w");
        hook(tested(), drawing);
    }
    std::string drawn() {
        fflush(drawing);
        return read_file("drawing");
    }
    scratch_dir dir;
    FILE* drawing = nullptr;
    std::string closing;
};

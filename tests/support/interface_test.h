// The fixture of every interface's own tests: the interface as at program
// start in a scratch directory, its set-up dialogue run with given console
// answers, and its drawing written to a file of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common.h"
#include "device.h"
#include "scratch.h"

// Runs the linked interface's dev_init with the given console answers and
// returns what it printed.
inline std::string init_with_answers(const std::string& answers) {
    feed_stdin(answers);
    console_reset();
    testing::internal::CaptureStdout();
    dev_init(0);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

class InterfaceTest : public ::testing::Test {
protected:
    // The viewer's name for the data; the default output is alpha.<ext>.
    void SetUp() override {
        dev_test_reset();
        console_reset();
        for (const char* v : {"PLOT_PORT", "PLOT_SETUP", "PLOTTER"}) unsetenv(v);
        dev_output_name = "alpha.f";
    }
    std::string init(const std::string& answers) { return init_with_answers(answers); }
    // Closes the output (what the closing prints is kept in `closing`) and
    // reads the file, by default the one the default answers name.
    std::string close_and_read(const std::string& name = "") {
        testing::internal::CaptureStdout();
        dev_close();
        fflush(stdout);
        closing = testing::internal::GetCapturedStdout();
        return read_file(name.empty() ? default_output_name(dev_extension) : name);
    }
    // The drawing commands alone, with the default geometry, without the dialogue.
    void attach() {
        drawing = fopen("drawing", "w");
        dev_test_attach(drawing);
    }
    std::string drawn() {
        fflush(drawing);
        return read_file("drawing");
    }
    scratch_dir dir;
    FILE* drawing = nullptr;
    std::string closing;
};

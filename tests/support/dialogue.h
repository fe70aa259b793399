// Runs the linked interface's dev_init with the given console answers and
// returns what it printed.  For the interface tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common.h"
#include "device.h"
#include "scratch.h"

inline std::string init_with_answers(const std::string& answers) {
    feed_stdin(answers);
    console_reset();
    testing::internal::CaptureStdout();
    dev_init(0);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

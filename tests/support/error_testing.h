// What a test expects of a call that ends the run: the zelk_error it
// throws, its status and what it says.  (The programs print the error and
// exit at their edge; below it nothing exits, so the error itself is what
// a unit test checks.)
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "error.h"

// Runs `statement`, which must throw zelk_error with `status` and with
// standard-error text (err) in which the extended regular expression
// `pattern` is found, as EXPECT_EXIT matches what a program wrote there.
// The error, when there is one, is kept in *got for further checks.
template <typename F>
testing::AssertionResult ends_run(F&& statement, int status, const std::string& pattern = "",
                                  zelk_error* got = nullptr) {
    try {
        statement();
    } catch (const zelk_error& e) {
        if (got) *got = e;
        if (e.status != status)
            return testing::AssertionFailure() << "ended with status " << e.status << " instead of " << status
                                               << " (err \"" << e.err << "\", out \"" << e.out << "\")";
        if (!std::regex_search(e.err, std::regex(pattern, std::regex::extended)))
            return testing::AssertionFailure() << "said \"" << e.err << "\" on standard error, where \"" << pattern
                                               << "\" was expected (out \"" << e.out << "\")";
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the run went on: no error";
}

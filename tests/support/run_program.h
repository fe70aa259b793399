// Runs a built program the way a user would: arguments, standard input,
// extra environment variables, in a given directory, without a controlling
// terminal (as_user >= 0: under that user id, when run as root).  Captures standard output, standard error and the exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

struct run_result {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input = "",
                       const std::map<std::string, std::string>& env = {},
                       const std::string& dir = ".", int as_user = -1);

// A program found on PATH, or "".
std::string find_tool(const std::string& name);

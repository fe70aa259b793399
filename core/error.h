// What ends a run that cannot go on: the status it ends with and what is
// to be said.  Thrown where the run finds it cannot go on (a data file that
// cannot be read, an output that cannot be opened, a wrong command line);
// the program's edge says it and exits with the status, and a caller that
// is not a program (a test, a fuzzer, a library) catches it and goes on.
// Nothing below the edge calls exit.
#pragma once

#include <exception>
#include <string>

// Exit statuses, the same in every program: 0 a plot (or the usage or the
// version, asked for), EXIT_FAILED a run that failed (a file that cannot be
// read or written, no data points, an output that could not be finished),
// EXIT_USAGE a wrong command line.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

class zelk_error : public std::exception {
public:
    // `out` goes to standard output (the messages the console has always
    // had there: "file %s not found", the usage), `err` to standard error;
    // either may be empty.
    zelk_error(int status, std::string err, std::string out = "")
        : status(status), err(std::move(err)), out(std::move(out)) {}
    const char* what() const noexcept override { return err.empty() ? out.c_str() : err.c_str(); }

    int status;
    std::string err;
    std::string out;
};

// A message in the form the programs say things on standard error:
// "PROGRAM: " then the printf-formatted text, then a line end.
std::string said(const char* format, ...) __attribute__((format(printf, 1, 2)));

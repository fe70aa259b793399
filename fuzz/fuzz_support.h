// What the fuzz targets share: the end of a run caught as the programs'
// edge would catch it, a private working directory, and the input split
// into sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "error.h"

// Makes a fresh directory the current one, once per process, and sends
// standard output to /dev/null.
void enter_fuzz_dir();

// The input's sections, separated by NUL bytes; missing ones are empty.
std::vector<std::string> sections(const uint8_t* data, size_t size, size_t count);

// Lines of a section as arguments (at most `most`).
std::vector<std::string> words(const std::string& section, size_t most);

void write_text(const char* name, const std::string& contents);

// A program's argument vector: "zelk", the lines of `section` (at most 16),
// then `last`.
struct arguments {
    std::vector<std::string> words;
    std::vector<char*> argv;
    arguments(const std::string& section, std::initializer_list<const char*> last);
    int argc() const { return static_cast<int>(words.size()); }
};

// Runs f as the program would, catching the error that ends a run (any
// other exception is a fault, and reaches libFuzzer).  The status the
// program would have ended with, or -1 when the run went on.
template <typename F>
int run_to_end(F f) {
    try {
        f();
    } catch (const zelk_error& e) {
        return e.status;
    }
    return -1;
}

// What the fuzz targets share: an exit that unwinds back into the target,
// a private working directory, and the input split into sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Thrown by the fuzzers' zelk_exit: the program would have ended here.
struct program_ended {
    int status;
};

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

// Runs argv through f as the program would, catching its end.
template <typename F>
int run_to_end(F f) {
    try {
        f();
    } catch (const program_ended& e) {
        return e.status;
    }
    return -1;
}

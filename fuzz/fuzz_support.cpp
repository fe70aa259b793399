/*
 * Gives fuzz targets a private temporary working directory and turns the raw input into usable
 * pieces: sections splits it at NUL bytes, words splits a section into lines, and arguments builds
 * an argv from those lines.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

void enter_fuzz_dir() {
    static bool done = false;
    if (done) return;
    done = true;
    // Static because mkdtemp rewrites the X's in place and the atexit handler removes that same
    // path.
    static char tmpl[] = "/tmp/zelk_fuzzXXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) abort();
    atexit([] { std::filesystem::remove_all(tmpl); });
    if (!freopen("/dev/null", "w", stdout)) abort();
}

std::vector<std::string> sections(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> out(count);
    size_t k = 0;
    for (size_t i = 0; i < size; i++) {
        // The last section keeps further NULs as bytes: count 2 over "a\0b\0c" gives "a" and
        // "b\0c".
        if (data[i] == 0 && k + 1 < count) {
            k++;
            continue;
        }
        out[k] += static_cast<char>(data[i]);
    }
    return out;
}

std::vector<std::string> words(const std::string& section, size_t most) {
    std::vector<std::string> out;
    size_t start = 0;
    // An empty section gives no words, while "a\n" gives "a" and "".
    while (start <= section.size() && out.size() < most && !section.empty()) {
        size_t end = section.find('\n', start);
        if (end == std::string::npos) end = section.size();
        out.push_back(section.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void write_text(const char* name, const std::string& contents) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f << contents;
}

arguments::arguments(const std::string& section, std::initializer_list<const char*> last) {
    words.push_back("zelk");
    for (auto& w : ::words(section, 16)) words.push_back(w);
    for (const char* w : last) words.push_back(w);
    // The argv pointers point into words, so words must not change afterwards.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
}

#include "scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

scratch_dir::scratch_dir() {
    char tmpl[] = "/tmp/zelk_testXXXXXX";
    char* made = mkdtemp(tmpl);
    if (!made) abort();
    path_ = made;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& name, const std::string& contents) {
    std::ofstream f(name, std::ios::binary);
    f << contents;
}

std::string read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool file_exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

void feed_stdin(const std::string& answers) {
    write_file(".stdin", answers);
    if (!freopen(".stdin", "r", stdin)) abort();
}

// Test helpers: a scratch directory that a test works in, small files in
// it, and standard input fed from a string.
#pragma once

#include <string>

class scratch_dir {
public:
    scratch_dir();   // creates a fresh directory and makes it the current one
    ~scratch_dir();  // goes back and removes it with everything in it
    const std::string& path() const { return path_; }

private:
    std::string path_, previous_;
};

void write_file(const std::string& name, const std::string& contents);
std::string read_file(const std::string& name);
bool file_exists(const std::string& name);

// Makes standard input read `answers` (through a file in the current directory).
void feed_stdin(const std::string& answers);

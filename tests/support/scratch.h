// Test helpers: a scratch directory that a test works in, small files in
// it, and standard input fed from a string.
#pragma once

#include <atomic>
#include <string>
#include <thread>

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

// A reader at a FIFO, as a printer at its port: it takes what comes while
// the program writes (a plot larger than the pipe would otherwise block the
// writer for ever) until `finish`, which returns all of it.
class port_reader {
public:
    explicit port_reader(const std::string& fifo);  // opens without waiting for a writer
    ~port_reader();
    bool ok() const { return fd_ >= 0; }
    std::string finish();  // after the writer is gone: everything read

private:
    int fd_;
    std::string got_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

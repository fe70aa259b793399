/*
 * Test helpers that work in the current directory. scratch_dir makes a fresh temporary directory
 * current and, when destroyed, returns to the previous one and deletes the tree, ignoring errors.
 * port_reader drains a FIFO on its own thread into got_ until finish sets done_ and joins it.
 */
#include "scratch.h"

#include <fcntl.h>
#include <poll.h>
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

// O_NONBLOCK lets the open return at once without a writer; reads then return 0 until a writer
// appears.
port_reader::port_reader(const std::string& fifo) : fd_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK)) {
    if (fd_ < 0) return;
    thread_ = std::thread([this] {
        char buffer[65536];
        for (;;) {
            // `done_` is read before the attempt: once it is set the writer
            // has closed, so an empty read then means everything was taken.
            const bool last = done_.load();
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                got_.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (last) return;
            pollfd p{fd_, POLLIN, 0};
            // (A writer gone and nothing left to read: no need to spin.)
            if (poll(&p, 1, 10) > 0 && !(p.revents & POLLIN)) usleep(1000);
        }
    });
}

// Only the first call joins; later ones, such as the destructor's, just return got_, which is read
// only after the thread has stopped.
std::string port_reader::finish() {
    if (thread_.joinable()) {
        done_ = true;
        thread_.join();
    }
    return got_;
}

port_reader::~port_reader() {
    finish();
    if (fd_ >= 0) close(fd_);
}

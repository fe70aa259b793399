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

// A program that runs while the test talks to it: its standard input is a
// pipe the test writes, its output is collected in files the test can look
// into while it runs.  For signals sent at a chosen moment.
class live_program {
public:
    // file_size_limit > 0: the program may write files of at most that many
    // bytes (as `ulimit -f` would set).
    live_program(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& dir,
                 long file_size_limit = 0);
    ~live_program();
    // Waits (at most `seconds`) until the program waits for console input:
    // all that was sent has been read and it is blocked reading more.
    // False when it has ended instead.
    bool wait_for_input(double seconds = 10);
    // Waits (at most `seconds`) until standard output holds `text` `times` times.
    bool wait_for_output(const std::string& text, int times = 1, double seconds = 10);
    void send(const std::string& input);
    // Standard output so far.
    std::string output() const;
    void close_input();
    void signal(int sig);
    bool running();
    // Closes the input, waits for the end and returns what was collected.
    run_result finish();
    int pid() const { return pid_; }

private:
    int pid_ = -1, input_ = -1;
    std::string io_;
    bool done_ = false;
    int status_ = 0;
};

/*
 * Runs a program in a forked child whose output and error go to files in a fresh directory under
 * /tmp, then reports its exit status and what it wrote. run_program does it in one call: it writes
 * the input to a file, forks, waits, reads the files back and removes them. live_program keeps the
 * child running instead, so a test can write to its input pipe, poll its output file and its state
 * in /proc, and send signals. finish or the destructor reaps the child, and only the destructor
 * removes the files.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Reads the whole file as bytes; a file that cannot be opened inserts nothing and gives an empty
// string.
static std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// In a child: the environment changes ("<unset>" removes a variable), then
// the program; status 127 when it cannot be run.
[[noreturn]] static void exec_with(const std::string& program, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env) {
    for (const auto& [k, v] : env) {
        if (v == "<unset>")
            unsetenv(k.c_str());
        else
            setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the atexit handlers and stdio buffers the child
    // copied from the test process.
    _exit(127);
}

run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input, const std::map<std::string, std::string>& env,
                       const std::string& dir, int as_user) {
    char tmpl[] = "/tmp/zelk_runXXXXXX";
    std::string io = mkdtemp(tmpl);
    const std::string in_path = io + "/in", out_path = io + "/out", err_path = io + "/err";
    {
        std::ofstream f(in_path, std::ios::binary);
        f << input;
    }
    // mkdtemp makes the directory 0700, so a child under another user id could not create out and
    // err there or read in without these modes.
    if (as_user >= 0) {
        chmod(io.c_str(), 0777);
        chmod(in_path.c_str(), 0644);
    }
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: /dev/tty cannot be opened
        // The group is set first, because after setuid to an unprivileged id setgid would be
        // refused.
        if (as_user >= 0 && (setgid(as_user) != 0 || setuid(as_user) != 0)) _exit(125);
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        exec_with(program, args, env);
    }
    run_result r;
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit with 3 gives 3; a death by signal 9 gives 128 + 9 = 137, as a shell reports it.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    unlink(in_path.c_str());
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    rmdir(io.c_str());
    return r;
}

// The first executable match in PATH order wins; without PATH, /usr/bin and /bin are searched, and
// an empty entry tries "/name".
std::string find_tool(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':')) {
        std::string candidate = d + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

live_program::live_program(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const std::string& dir,
                           long file_size_limit) {
    char tmpl[] = "/tmp/zelk_liveXXXXXX";
    io_ = mkdtemp(tmpl);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) abort();
    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        if (chdir(dir.c_str()) != 0) _exit(126);
        // Both limits are set in the child only; the limit also caps out and err, and a write past
        // it raises SIGXFSZ in the program.
        if (file_size_limit > 0) {
            struct rlimit limit = {static_cast<rlim_t>(file_size_limit),
                                   static_cast<rlim_t>(file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        int out = open((io_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((io_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(pipe_fds[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        // The child drops the write end so it sees end of file once the test closes its own; a
        // SIGPIPE ignored by an earlier live_program in this process would survive execv, so its
        // default is restored.
        close(pipe_fds[1]);
        ::signal(SIGPIPE, SIG_DFL);
        exec_with(program, args, env);
    }
    close(pipe_fds[0]);
    input_ = pipe_fds[1];
    // The program may end before it has read everything the test sends.
    ::signal(SIGPIPE, SIG_IGN);
}

// An unfinished child is killed and reaped through finish, so none is left behind; rmdir then
// works once out and err are gone.
live_program::~live_program() {
    if (!done_) {
        kill(pid_, SIGKILL);
        finish();
    }
    unlink((io_ + "/out").c_str());
    unlink((io_ + "/err").c_str());
    rmdir(io_.c_str());
}

bool live_program::wait_for_output(const std::string& text, int times, double seconds) {
    // Polls about every millisecond, seconds * 1000 times; output is checked before liveness, so
    // text written just before the end still counts on that pass.
    for (int waited = 0; waited < seconds * 1000; waited++) {
        const std::string out = slurp(io_ + "/out");
        int found = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            found++;
        if (found >= times) return true;
        if (!running()) return false;
        usleep(1000);
    }
    return false;
}

bool live_program::wait_for_input(double seconds) {
    // Blocked in read(0, ...) with nothing left in the pipe.
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    // On Linux, /proc/<pid>/syscall starts with the number of the call the process is blocked in
    // and then its arguments in hex, so SYS_read followed by 0x0 means a read of descriptor 0.
    for (int waited = 0; waited < seconds * 5000; waited++) {
        if (!running()) return false;
        int unread = 0;
        // FIONREAD tells how many sent bytes are still in the pipe; a failed query counts as none.
        if (input_ >= 0 && ioctl(input_, FIONREAD, &unread) != 0) unread = 0;
        if (unread == 0 && slurp("/proc/" + std::to_string(pid_) + "/syscall").rfind(reading, 0) == 0)
            return true;
        usleep(200);
    }
    return false;
}

std::string live_program::output() const { return slurp(io_ + "/out"); }

void live_program::send(const std::string& input) {
    if (input_ >= 0 && write(input_, input.data(), input.size()) < 0) {
        // the program has stopped reading: what it does about it is the test's concern
    }
}

void live_program::close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

void live_program::signal(int sig) { kill(pid_, sig); }

// Once waitpid has reaped the child, done_ keeps status_ and stops further waits on a pid that may
// be reused.
bool live_program::running() {
    if (done_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
    return !done_;
}

run_result live_program::finish() {
    // Input is closed first so that a program reading until end of file can end; otherwise the
    // blocking wait could hang.
    close_input();
    if (!done_) waitpid(pid_, &status_, 0);
    done_ = true;
    run_result r;
    r.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    r.out = slurp(io_ + "/out");
    r.err = slurp(io_ + "/err");
    return r;
}

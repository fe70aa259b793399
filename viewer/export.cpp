// A screen writes the view it shows to a file: the same picture drawn on a
// second device, of the kind its extension names, with no questions.  The
// file is what that kind's program writes for the same data and options
// with the observer and the scale of the closing report, so the report's
// command line and the file agree.
//
// The file is written by a process of its own (a fork, with the picture's
// data as they are): whatever goes wrong there (a full disk, a file size
// limit, a name the writer refuses) ends that process only, with its
// message, which the status line then says; the session goes on.  While it
// works the status line says so, Escape stops it, and a signal that ends
// the run ends it first, so that no part of the file is left behind.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core.h"
#include "device.h"
#include "error.h"
#include "plot.h"
#include "program_exit.h"

static std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string extension_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

const device_kind* export_kind(const session& s, const std::string& name) {
    const std::string ext = extension_of(name);
    for (const device_kind* k = s.exports; k && k->program; k++)
        if (k->extension && ext == k->extension) return k;
    return nullptr;
}

std::string default_export_name(const device& d) {
    std::string base = d.output_name ? d.output_name : "";
    const size_t slash = base.rfind('/');
    const size_t dot = base.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) base.resize(dot);
    if (base.empty()) base = "zelk";
    return base + "-view.svg";
}

// What keeps a name from being written without ending the run: said, and
// nothing is tried.
static bool usable(const device& dv, const std::string& name, std::string& why) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return why = name + " is a folder", false;
        if (!S_ISREG(st.st_mode)) return why = name + " is not a plain file", false;
        if (access(name.c_str(), W_OK) != 0) return why = name + " is write-protected", false;
        for (const data_file* d = dv.data_files; d && d->name; d++)
            if (d->dev == static_cast<unsigned long long>(st.st_dev) && d->ino == static_cast<unsigned long long>(st.st_ino))
                return why = name + " is the data file " + d->name, false;
    }
    const std::string dir = directory_of(name);
    if (access(dir.c_str(), W_OK) != 0) return why = "the folder " + dir + " cannot be written", false;
    return true;
}

// The writer's part: the view drawn on a device of `kind` into `name`.
// Every failure there ends the process with its message on standard error.
static void write_in_this_process(const drawing& dw, const device_kind& kind, const std::string& name,
                                  const double view[4]) {
    // The plot as the screen's, with the writer's set-up: no questions, this
    // file.
    device_options options;
    options.ask_nothing = true;
    options.output = name.c_str();
    device d(kind);
    drawing writer(dw.p, d);
    d.options = &options;
    writer.view = dw.view;
    writer.view.ox = view[0], writer.view.oy = view[1], writer.view.oz = view[2];
    writer.view.scale_factor = view[3];
    writer.start();
    writer.draw_frame();
    writer.finish();
}

// What the writer said on standard error, line by line: each whole line
// also goes to our own standard error (shown when the screen is given
// back); the last one is kept for the status line.
struct writer_words {
    std::string partial, last;
    void take(const char* bytes, size_t n) {
        partial.append(bytes, n);
        size_t end;
        while ((end = partial.find_first_of("\r\n")) != std::string::npos) {
            std::string line = partial.substr(0, end);
            if (partial[end] == '\n') {
                line += '\n';
                fputs(line.c_str(), stderr);
                line.pop_back();
            }
            // (A line ended by a carriage return is a progress line: said
            // only while it is the last.)
            if (!line.empty()) last = line;
            partial.erase(0, end + 1);
        }
    }
    // The last line without the program's name before it.
    std::string message() const {
        std::string m = last.empty() ? partial : last;
        const std::string me = std::string(program_invocation_short_name) + ": ";
        if (m.compare(0, me.size(), me) == 0) m.erase(0, me.size());
        return m;
    }
};

bool write_view(drawing& dw, session& s, const std::string& name, std::string& said) {
    const device_kind* kind = export_kind(s, name);
    if (!kind) {
        said = "no device writes " + (extension_of(name).empty() ? name : extension_of(name)) + " files";
        return false;
    }
    std::string why;
    if (!usable(dw.dev, name, why)) {
        said = "not written: " + why;
        return false;
    }
    double view[4];
    dw.report_numbers(view);
    // Said before the work: a large picture takes a while.
    show_status(dw, s, "writing " + name + "... (Escape stops it)");

    int words[2];
    if (pipe2(words, O_CLOEXEC) != 0) {
        said = std::string("not written: ") + strerror(errno);
        return false;
    }
    flush_stdout();  // nothing waiting in a buffer is written twice
    fflush(stderr);
    const pid_t parent = getpid();
    // No signal between the fork and the writer's being known: a signal
    // that ends the run must find it.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    const pid_t pid = fork();
    if (pid == 0) {
        // The writer.  Its messages go to the pipe, its standard output
        // nowhere; it ends when the screen's process does.
        dup2(words[1], 2);
        const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nothing >= 0) dup2(nothing, 1);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        int status = 1;
        try {
            write_in_this_process(dw, *kind, name, view);
            status = 0;
        } catch (const zelk_error& e) {
            // All the writer says goes to the screen's status line.
            fputs(e.out.c_str(), stderr);
            if (!e.out.empty() && e.out.back() != '\n') fputc('\n', stderr);
            fputs(e.err.c_str(), stderr);
            status = e.status ? e.status : 1;
        } catch (...) {
        }
        fflush(stdout);
        fflush(stderr);
        _exit(status);
    }
    const int fork_error = errno;
    if (pid > 0) set_writer_process(pid);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(words[1]);
    if (pid < 0) {
        close(words[0]);
        said = std::string("not written: ") + strerror(fork_error);
        return false;
    }

    device& d = dw.dev;
    writer_words heard;
    bool stopped = false;
    std::string shown;
    for (;;) {
        struct pollfd p = {words[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char bytes[4096];
            const ssize_t n = read(words[0], bytes, sizeof bytes);
            if (n > 0)
                heard.take(bytes, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;  // the writer has ended
        }
        // Escape stops it; other keys meanwhile do nothing.
        while (!stopped && d.cls->key_waiting && d.cls->key_waiting(d)) {
            mouse_event ignored;
            const int k = d.cls->next_key(d, &ignored);
            if (k == 27) {
                kill(pid, SIGTERM);
                kill(pid, SIGCONT);  // (a stopped writer takes it too)
                stopped = true;
            }
            if (k == KEY_INPUT_ENDED || k == KEY_RESIZED) break;
        }
        const std::string now = stopped ? "stopping..." : heard.last;
        if (now != shown) {
            shown = now;
            show_status(dw, s, "writing " + name + "... " + (now.empty() ? "(Escape stops it)" : now));
        }
    }
    close(words[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    set_writer_process(0);

    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !stopped) {
        said = "the view was written to " + name;
        return true;
    }
    if (stopped)
        said = "not written: stopped";
    else if (!heard.message().empty())
        said = "not written: " + heard.message();
    else if (WIFSIGNALED(status))
        said = std::string("not written: the writer was ended by signal ") + strsignal(WTERMSIG(status));
    else
        said = "not written: the writer ended with status " + std::to_string(WEXITSTATUS(status));
    return false;
}

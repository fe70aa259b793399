// The output file.  A plot never costs the user a file: an existing file of
// the output name is replaced only by a complete plot, which is written to
// a new temporary file beside it and renamed over it once it is closed.  On
// any failure, or a signal that ends the run, the temporary file goes and
// the old file stays as it was.  A device, FIFO or socket (a printer port,
// or a link to one) is written to as it is and never removed.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "device.h"
#include "program_exit.h"

static FILE* current = nullptr;
static int write_error = 0;  // why a write to the output first failed, when stdio forgets it
static std::string current_name;  // as the user gave it, for messages
static std::string target;        // what the finished temporary file becomes
// The file being replaced, whose permission bits and group the plot keeps.
static bool replacing = false;
static struct stat replaced;

// The temporary file, read by the signal handler: a fixed buffer and a flag.
static char temp_path[PATH_MAX + 16];
static volatile sig_atomic_t have_temp = 0;

static void drop_temp() {
    if (have_temp) {
        have_temp = 0;
        unlink(temp_path);
    }
}

static void on_fatal_signal(int sig) {
    if (have_temp) unlink(temp_path);
    // The handler was reset on entry: the signal ends the run as it would
    // have, once this returns.
    raise(sig);
}

static void guard_against_signals() {
    static bool guarded = false;
    if (guarded) return;
    guarded = true;
    atexit(drop_temp);  // every exit before the rename leaves the old file
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    // Past the file size limit a write fails (and is reported) instead of
    // killing the program with a core dump.
    signal(SIGXFSZ, SIG_IGN);
}

[[noreturn]] static void cannot_open(const char* name, int err) {
    printf("can't open output file %s", name);
    console_error("%s: %s", name, strerror(err));
    zelk_exit(1);
}

static bool same_file(const struct stat& a, const char* other) {
    struct stat b;
    return other && stat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The plot must not replace its own data or the configuration it was made
// with.
static void refuse_own_inputs(const char* name, const struct stat& st) {
    const char* what = nullptr;
    const char* which = nullptr;
    for (const char* const* d = dev_data_names; d && *d && !what; d++)
        if (same_file(st, *d)) what = "data", which = *d;
    if (!what && same_file(st, dev_config_name)) what = "configuration", which = dev_config_name;
    if (!what) return;
    console_error("output file %s is the %s file %s; nothing was written", name, what, which);
    zelk_exit(1);
}

static bool write_protected(const char* name, const struct stat& st) {
    // Root may write anything; a file without any write permission is
    // still taken as the user's wish to keep it.
    return access(name, W_OK) != 0 || (st.st_mode & 0222) == 0;
}

static std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

static FILE* open_port(const char* name) {
    int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) cannot_open(name, errno);
    struct stat st;
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        FILE* f = fdopen(fd, "w");
        if (!f) cannot_open(name, errno);
        return f;
    }
    close(fd);  // it has become a regular file meanwhile: replaced as one
    return nullptr;
}

static FILE* open_temp_beside(const char* name) {
    const std::string tmpl = directory_of(target) + "/.zelk-XXXXXX";
    if (tmpl.size() >= sizeof temp_path) cannot_open(name, ENAMETOOLONG);
    guard_against_signals();
    memcpy(temp_path, tmpl.c_str(), tmpl.size() + 1);
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);  // no signal between the create and the flag
    int fd = mkstemp(temp_path);
    const int err = errno;
    if (fd >= 0) have_temp = 1;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) cannot_open(name, err);
    if (replacing) {
        // The plot replaces a file: it keeps that file's permissions, and its
        // group where the user may give it (the owner is the user's own).
        if (fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
            // another group of the user's is not allowed: the user's own stays
        }
        fchmod(fd, replaced.st_mode & 0777);
    } else {
        // The mode a newly created file gets, not mkstemp's private 0600.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE* f = fdopen(fd, "w");
    if (!f) {
        drop_temp();
        cannot_open(name, errno);
    }
    return f;
}

FILE* open_output(const char* name) {
    current_name = name;
    target.clear();
    replacing = false;
    if (!*name) cannot_open(name, ENOENT);
    struct stat st;
    FILE* f = nullptr;
    if (stat(name, &st) == 0) {
        refuse_own_inputs(name, st);
        if (S_ISDIR(st.st_mode)) cannot_open(name, EISDIR);
        if (!S_ISREG(st.st_mode)) f = open_port(name);
        if (!f) {
            if (write_protected(name, st)) {
                console_error("output file %s is write-protected; it was not replaced", name);
                zelk_exit(1);
            }
            replacing = true;
            replaced = st;
            // Through a link the file it names is replaced, and the link stays.
            char* resolved = realpath(name, nullptr);
            if (!resolved) cannot_open(name, errno);
            target = resolved;
            free(resolved);
        }
    } else if (errno == ENOENT) {
        target = name;  // a new file (or a link to nothing, which the plot replaces)
    } else {
        cannot_open(name, errno);
    }
    if (!f) f = open_temp_beside(name);
    // A large buffer: one write for many segments.
    setvbuf(f, nullptr, _IOFBF, 1 << 16);
    current = f;
    return f;
}

void read_interface_config(const config_param* table) {
    if (!dev_config_name) dev_config_name = dev_default_config;
    char work[80];
    read_config(dev_config_name, table, work, sizeof work);
}

FILE* settle_output(int16_t& ask_file, char*& output_file, const char* prompt,
                    bool preset_name_clears_question) {
    if (!output_file) {
        const char* port = environment("PLOT_PORT");
        if (port) output_file = strdup(port);
    }
    std::string name;
    if (output_file) {
        if (preset_name_clears_question) ask_file = 0;
        name = output_file;
    } else {
        name = default_output_name(dev_extension);
    }
    if (ask_file) {
        printf(prompt, name.c_str());
        std::string answer = console_read_line();
        if (!answer.empty()) name = answer;
    } else {
        printf("\noutput written to %s\n", name.c_str());
    }
    return open_output(name.c_str());
}

void note_write_error(int err) {
    if (!write_error) write_error = err;
}

// After a rename the folder holds the new name only once it is on disk too.
static void sync_directory_of(const std::string& path) {
    const int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // a file system that cannot sync a folder has nothing to lose here
    close(fd);
}

void close_output(FILE* out) {
    int err = 0;
    if (fflush(out) != 0)
        err = errno;
    else if (ferror(out))
        err = write_error ? write_error : EIO;
    // The plot is on disk before it takes the old one's place: a power cut
    // after the rename must not leave an empty file there.
    else if (have_temp && out == current && fsync(fileno(out)) != 0)
        err = errno;
    write_error = 0;
    if (fclose(out) != 0 && !err) err = errno;
    if (out == current) current = nullptr;
    if (err) {
        drop_temp();
        console_error("error writing output file %s: %s", current_name.c_str(), strerror(err));
        zelk_exit(1);
    }
    if (have_temp) {
        if (rename(temp_path, target.c_str()) != 0) {
            err = errno;
            drop_temp();
            console_error("can't replace output file %s: %s", current_name.c_str(), strerror(err));
            zelk_exit(1);
        }
        have_temp = 0;
        sync_directory_of(target);
    }
}

void abandon_output() {
    if (current) fclose(current);
    current = nullptr;
    write_error = 0;
    drop_temp();
}

void output_reset() { abandon_output(); }

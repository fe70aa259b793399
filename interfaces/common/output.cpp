// The output file.  A plot never costs the user a file: an existing file of
// the output name is replaced only by a complete plot.  The plot is written
// to a temporary file in the same folder that has no name until it is
// complete (O_TMPFILE; where the system has none, a hidden name made from
// the plot's), and then takes the old file's place in one rename.  On any
// failure, or a signal that ends the run, the old file stays as it was and
// nothing is left behind.  A plot with more than one name (hard links) is
// rewritten in place from the complete copy, so that every name keeps
// showing it.  A device, FIFO or socket (a printer port, or a link to one)
// is written to as it is and never removed.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common.h"
#include "device.h"
#include "error.h"
#include "program_exit.h"

// How a plot is being written.
enum class temp_kind { none, unnamed, named };

// A temporary file with a name (where the system has no unnamed files), in
// a fixed table the signal handler can read: a name and a flag each.
constexpr int TEMP_SLOTS = 16;
static char temp_paths[TEMP_SLOTS][PATH_MAX + 16];
static volatile sig_atomic_t temp_held[TEMP_SLOTS];

// An output being written: one per device that has opened one and not yet
// closed it (several devices may write at once, each its own plot).
struct output_record {
    FILE* file = nullptr;
    const void* owner = nullptr;  // the device state that opened it
    int write_error = 0;          // why a write to the output first failed, when stdio forgets it
    std::string current_name;     // as the user gave it, for messages
    std::string target;           // the file the finished plot becomes
    // The file being replaced, whose permission bits and group the plot keeps.
    bool replacing = false;
    struct stat replaced = {};
    temp_kind temp = temp_kind::none;
    int slot = -1;                // its named temporary's place in the table
    bool in_place = false;        // the target has other names: rewritten in place
    bool to_stdout = false;       // the plot goes to standard output
    std::string written_line;     // said once the plot is in place, in a run without questions
};
// (The outputs open now: what the device states hold in their FILE*s is
// kept here, so that an output can be finished or abandoned by its owner.)
// (Never destroyed: a device that lives until the program's end, in a
// static of a test or a library, still finds it as it goes.)
static std::vector<std::unique_ptr<output_record>>& open_outputs = *new std::vector<std::unique_ptr<output_record>>;

static output_record* record_of(FILE* f) {
    for (auto& o : open_outputs)
        if (o->file == f) return o.get();
    return nullptr;
}

static void forget(output_record* o) {
    for (size_t i = 0; i < open_outputs.size(); i++)
        if (open_outputs[i].get() == o) {
            open_outputs.erase(open_outputs.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

static void drop_temp(output_record& o) {
    if (o.slot >= 0 && temp_held[o.slot]) {
        temp_held[o.slot] = 0;
        unlink(temp_paths[o.slot]);
    }
    o.slot = -1;
}

static void drop_all_temps() {
    for (int i = 0; i < TEMP_SLOTS; i++)
        if (temp_held[i]) {
            temp_held[i] = 0;
            unlink(temp_paths[i]);
        }
}

// The signals that end a run, and what handled each before the guard took
// it: a screen's handler, which gives the terminal back, must still run.
static const int fatal_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
static struct sigaction before_guard[sizeof fatal_signals / sizeof fatal_signals[0]];

static void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    for (int i = 0; i < TEMP_SLOTS; i++)
        if (temp_held[i]) unlink(temp_paths[i]);
    // The handler the guard replaced takes the signal now (it was reset to
    // the default on entry here when there was none): raised again, it
    // reaches that handler, or ends the run as it would have, once this
    // returns.
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; i++)
        if (fatal_signals[i] == sig) sigaction(sig, &before_guard[i], nullptr);
    errno = saved_errno;
    raise(sig);
}

static void guard_against_signals() {
    static bool guarded = false;
    if (guarded) return;
    guarded = true;
    atexit(drop_all_temps);  // every exit before the rename leaves the old file
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; i++) {
        const int sig = fatal_signals[i];
        struct sigaction& old = before_guard[i];
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // nohup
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

// No signal between the steps that put a finished plot in place.
struct signals_held {
    sigset_t old;
    signals_held() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

// The dialogue's console has always had "can't open output file NAME" on
// standard output, with no line end (the run ends there); a run without
// questions has no console: the whole refusal is one line on standard error.
[[noreturn]] static void refuse_output(const char* name, const std::string& why) {
    if (console_batch()) console_fail(1, nullptr, "can't open output file %s", (std::string(name) + ": " + why).c_str());
    console_fail(1, (std::string("can't open output file ") + name).c_str(), "%s: %s", name, why.c_str());
}

[[noreturn]] static void cannot_open(const char* name, int err) { refuse_output(name, strerror(err)); }

static std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder does not let the plot be made: said of the folder.
[[noreturn]] static void folder_not_writable(const output_record& o, const char* name, int err) {
    const std::string& target = o.target;
    refuse_output(name, "its folder " + directory_of(target) + " is not writable (" + strerror(err) + ")");
}

static bool same_file(const struct stat& a, const char* other) {
    struct stat b;
    return other && stat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The data file that is the file `st` describes, or null.
static const data_file* data_file_at(const device& dv, const struct stat& st) {
    for (const data_file* d = dv.data_files; d && d->name; d++)
        if (d->dev == static_cast<unsigned long long>(st.st_dev) && d->ino == static_cast<unsigned long long>(st.st_ino))
            return d;
    return nullptr;
}

// The plot must not replace its own data or the configuration it was made
// with: the data as the files the run read (whatever name the output was
// given, and wherever the data's names are now).
static void refuse_own_inputs(const device& dv, const char* name, const struct stat& st) {
    const char* what = nullptr;
    const char* which = nullptr;
    if (const data_file* d = data_file_at(dv, st)) what = "data", which = d->name;
    if (!what && same_file(st, dv.config_name)) what = "configuration", which = dv.config_name;
    if (!what) return;
    console_fail(1, nullptr, "output file %s is the %s file %s; nothing was written", name, what, which);
}

// A symbolic link is followed only where the kernel's protected_symlinks
// rule would follow it: in a folder that anyone may write to and that is
// sticky (/tmp), only a link of the user's own, or of the folder's owner.
// Another user's link there could point the plot at any file of ours.
static void refuse_planted_links(const char* name) {
    std::string path = name;
    for (int hops = 0; hops < 40; hops++) {
        struct stat link, folder;
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
        const std::string dir = directory_of(path);
        if (stat(dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
            link.st_uid != geteuid() && folder.st_uid != link.st_uid) {
            console_fail(1, nullptr, "output file %s is a symbolic link (%s) that another user made in a folder "
                          "anyone may write to; nothing was written",
                          name, path.c_str());
        }
        char next[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), next, sizeof next - 1);
        if (n < 0) return;
        next[n] = 0;
        path = next[0] == '/' ? std::string(next) : dir + "/" + next;
    }
}

static bool write_protected(const char* name, const struct stat& st) {
    // Root may write anything; a file without any write permission is
    // still taken as the user's wish to keep it.
    return access(name, W_OK) != 0 || (st.st_mode & 0222) == 0;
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

// The hidden name beside the plot where the system has no unnamed files:
// .NAME.zelk-XXXXXX, so that a leftover says whose it was.
static std::string named_temp_template(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return directory_of(target) + "/." + base + ".zelk-XXXXXX";
}

// The name an unnamed plot takes for the moment of its rename over an old
// one: .NAME.zelk.  Only a kill in that moment can leave it, and the file
// then has no lock: the next run for the same plot takes it away, so such
// files never pile up.
static std::string moment_name(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return directory_of(target) + "/." + base + ".zelk";
}

// Removes a moment's name left by a killed run: no run holds its lock.
static void clear_stale_moment(const std::string& target) {
    const std::string name = moment_name(target);
    const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(name.c_str());
    close(fd);
}

static int make_temp(output_record& o, const char* name) {
    const std::string dir = directory_of(o.target);
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        o.temp = temp_kind::unnamed;
        flock(fd, LOCK_EX);  // while this run lives, its file is its own
        clear_stale_moment(o.target);
        return fd;
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS) folder_not_writable(o, name, errno);
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) cannot_open(name, errno);
    const std::string tmpl = named_temp_template(o.target);
    if (tmpl.size() >= sizeof temp_paths[0]) cannot_open(name, ENAMETOOLONG);
    int slot = 0;
    while (slot < TEMP_SLOTS && temp_held[slot]) slot++;
    if (slot == TEMP_SLOTS) cannot_open(name, EMFILE);
    memcpy(temp_paths[slot], tmpl.c_str(), tmpl.size() + 1);
    {
        signals_held held;  // no signal between the create and the flag
        fd = mkostemp(temp_paths[slot], O_CLOEXEC);
        if (fd >= 0) temp_held[slot] = 1, o.slot = slot;
    }
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) folder_not_writable(o, name, errno);
        cannot_open(name, errno);
    }
    o.temp = temp_kind::named;
    return fd;
}

static FILE* open_temp_beside(output_record& o, const char* name) {
    guard_against_signals();
    const int fd = make_temp(o, name);
    const bool replacing = o.replacing;
    const struct stat& replaced = o.replaced;
    if (replacing) {
        // The plot replaces a file: it keeps that file's permissions, and its
        // group where the user may give it (the owner is the user's own).
        if (fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
            // another group of the user's is not allowed: the user's own stays
        }
        fchmod(fd, replaced.st_mode & 0777);
    } else {
        // The mode a newly created file gets, not a temporary file's 0600.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE* f = fdopen(fd, "w");
    if (!f) {
        const int err = errno;
        close(fd);
        drop_temp(o);
        cannot_open(name, err);
    }
    return f;
}

// The plot on standard output (--output -): written through, never placed.
// Standard output closed when the run began (>&-), or left open for
// reading only, is no place for it, and a file named "-" is not what was
// asked for: refused, nothing written.
static FILE* open_standard_output(output_record& o, const device& d) {
    const int plot_fd = d.options->plot_fd;
    const int flags = plot_fd >= 0 ? fcntl(plot_fd, F_GETFL) : -1;
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        // (Standard output is standard error's by now: one line there says it.)
        console_fail(1, nullptr, "can't open output file -: standard output is %s; nothing was written",
                      flags < 0 ? "closed" : "not open for writing");
    }
    // (>> data.dat: the plot would be written into its own data.)
    struct stat st;
    if (fstat(plot_fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (const data_file* data = data_file_at(d, st)) {
            console_fail(1, nullptr, "standard output is the data file %s; nothing was written", data->name);
        }
    }
    const int fd = fcntl(plot_fd, F_DUPFD_CLOEXEC, 3);
    FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!f) cannot_open("-", errno);
    o.to_stdout = true;
    guard_against_signals();
    return f;
}

// An output of this device that was never finished: what it wrote is
// dropped, and its record goes.
static void abandon(output_record* o) {
    // What waits in the buffer for standard output is dropped: a run that
    // fails sends no half plot down the pipe.
    if (o->file && o->to_stdout) __fpurge(o->file);
    if (o->file) fclose(o->file);  // an unnamed plot goes with its last descriptor
    o->file = nullptr;
    drop_temp(*o);
    forget(o);
}

FILE* open_output(const device& d, const char* name) {
    // A record of its own; one that the device left open (its init called
    // again after a failure) is abandoned first.
    for (size_t i = open_outputs.size(); i-- > 0;)
        if (open_outputs[i]->owner == d.state) abandon(open_outputs[i].get());
    open_outputs.push_back(std::make_unique<output_record>());
    output_record& o = *open_outputs.back();
    o.owner = d.state;
    o.current_name = name;
    FILE* f = nullptr;
    // (Until it is open, a failure below leaves a record with no file: it
    // goes with the device, or with the next output opened.)
    if (d.options && d.options->output && strcmp(name, d.options->output) == 0 && strcmp(name, "-") == 0) {
        f = open_standard_output(o, d);
        setvbuf(f, nullptr, _IOFBF, 1 << 16);
        o.file = f;
        return f;
    }
    if (!*name) cannot_open(name, ENOENT);
    refuse_planted_links(name);
    struct stat st;
    if (stat(name, &st) == 0) {
        refuse_own_inputs(d, name, st);
        if (S_ISDIR(st.st_mode)) cannot_open(name, EISDIR);
        if (!S_ISREG(st.st_mode)) f = open_port(name);
        if (!f) {
            if (write_protected(name, st)) {
                console_fail(1, nullptr, "output file %s is write-protected; it was not replaced", name);
            }
            o.replacing = true;
            o.replaced = st;
            o.in_place = st.st_nlink > 1;
            // Through a link the file it names is replaced, and the link stays.
            char* resolved = realpath(name, nullptr);
            if (!resolved) cannot_open(name, errno);
            o.target = resolved;
            free(resolved);
        }
    } else if (errno == ENOENT) {
        o.target = name;  // a new file (or a link to nothing, which the plot replaces)
    } else {
        cannot_open(name, errno);
    }
    if (!f) f = open_temp_beside(o, name);
    // A large buffer: one write for many segments.
    setvbuf(f, nullptr, _IOFBF, 1 << 16);
    o.file = f;
    return f;
}

// A configuration file the user named with & must be there and readable;
// the default one may be missing.  Neither may be a folder or a device
// other than a terminal (whose reading would never end).
static void check_config_file(const char* name, bool named) {
    struct stat st;
    const int status = named ? 2 : 1;
    if (stat(name, &st) != 0) {
        if (errno == ENOENT && !named) return;
        console_fail(status, nullptr, "configuration file %s: %s", name, strerror(errno));
    }
    bool usable = S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
    if (S_ISCHR(st.st_mode)) {
        const int fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        usable = fd >= 0 && isatty(fd);
        if (fd >= 0) close(fd);
    }
    if (S_ISDIR(st.st_mode)) {
        console_fail(status, nullptr, "configuration file %s is a folder", name);
    }
    if (!usable) {
        console_fail(status, nullptr, "configuration file %s is not a regular file, a pipe or a terminal", name);
    }
    if (access(name, R_OK) != 0) {
        console_fail(status, nullptr, "configuration file %s: %s", name, strerror(errno));
    }
}

void read_interface_config(device& d, const config_param* table) {
    const bool named = d.config_name != nullptr;
    if (!named) d.config_name = d.kind->config_file;
    console_set_batch(d.ask_nothing());
    check_config_file(d.config_name, named);
    char work[80];
    read_config(d.config_name, table, work, sizeof work);
}

FILE* settle_output(device& d, int16_t& ask_file, char*& output_file, const char* prompt,
                    bool preset_name_clears_question) {
    if (!output_file) {
        const char* port = environment("PLOT_PORT");
        if (port) output_file = strdup(port);
    }
    std::string name;
    if (d.options && d.options->output) {
        // Named before the run: above the configuration file and PLOT_PORT.
        ask_file = 0;
        name = d.options->output;
    } else if (output_file) {
        if (preset_name_clears_question) ask_file = 0;
        name = output_file;
    } else {
        name = default_output_name(d);
    }
    if (d.ask_nothing()) ask_file = 0;
    if (ask_file) {
        printf(prompt, name.c_str());
        std::string answer = console_read_line();
        if (!answer.empty()) name = answer;
    }
    FILE* f = open_output(d, name.c_str());
    // Said once the name is known to be usable: a refusal never follows it.
    // Without questions, once the plot is there: a rejected value then ends
    // the run before anything said it was written.
    // (The line end before it ends the last question's prompt, and the
    // printer programs' console has always started with it; today's
    // programs start standard output with the line itself when nothing
    // was asked.)
    const bool say = !ask_file && !(d.options && d.options->quiet);
    const bool empty_line = console_asked() || (!d.ask_nothing() && !d.cls->modern);
    const std::string line = std::string(empty_line ? "\n" : "") + "output written to " + name + "\n";
    if (say && d.ask_nothing())
        record_of(f)->written_line = line;
    else if (say)
        fputs(line.c_str(), stdout);
    return f;
}

void note_write_error(FILE* out, int err) {
    output_record* o = record_of(out);
    if (o && !o->write_error) o->write_error = err;
}

// After a rename the folder holds the new name only once it is on disk too.
static void sync_directory_of(const std::string& path) {
    const int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // a file system that cannot sync a folder has nothing to lose here
    close(fd);
}

// The complete plot in `fd` becomes the target.
static int place_plot(output_record& o, int fd) {
    const std::string& target = o.target;
    signals_held held;  // between the steps, a signal could leave a name behind
    if (o.in_place) {
        // The file has other names: its content is rewritten, so that every
        // name shows the new plot.  (Interrupted before this, the old plot
        // stays whole.)
        const int out = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0) return errno;
        char buffer[1 << 16];
        off_t at = 0;
        int err = 0;
        for (;;) {
            const ssize_t n = pread(fd, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) err = errno;
                break;
            }
            for (ssize_t done = 0; done < n && !err;) {
                const ssize_t w = pwrite(out, buffer + done, static_cast<size_t>(n - done), at + done);
                if (w < 0 && errno != EINTR) err = errno;
                if (w > 0) done += w;
            }
            if (err) break;
            at += n;
        }
        if (!err && ftruncate(out, at) != 0) err = errno;
        if (!err && fsync(out) != 0) err = errno;
        close(out);
        if (o.temp == temp_kind::named) drop_temp(o);
        return err;
    }
    if (o.temp == temp_kind::named) {
        if (rename(temp_paths[o.slot], target.c_str()) != 0) return errno;
        temp_held[o.slot] = 0;
        o.slot = -1;
        return 0;
    }
    // An unnamed file gets its name: the target's at once when there is
    // none yet, else a hidden one for the moment of the rename over it.
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (!o.replacing && linkat(AT_FDCWD, proc, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (!o.replacing && errno != EEXIST) return errno;
    const std::string moment = moment_name(target);
    clear_stale_moment(target);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, moment.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (rename(moment.c_str(), target.c_str()) != 0) {
            const int err = errno;
            unlink(moment.c_str());
            return err;
        }
        return 0;
    }
    if (errno != EEXIST) return errno;
    // Another run for the same plot is at that moment too: a name of our own.
    const std::string tmpl = named_temp_template(target);
    for (int tries = 0; tries < 100; tries++) {
        std::string name = tmpl.substr(0, tmpl.size() - 6);
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return EIO;
        for (unsigned char r : random) name += letters[r % 62];
        if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        if (rename(name.c_str(), target.c_str()) != 0) {
            const int err = errno;
            unlink(name.c_str());
            return err;
        }
        return 0;
    }
    return EEXIST;
}

void close_output(FILE* out) {
    output_record* rec = record_of(out);
    output_record none;  // (a FILE the outputs never opened: closed as it is)
    output_record& o = rec ? *rec : none;
    int err = 0;
    const bool ours = rec && o.temp != temp_kind::none;
    if (fflush(out) != 0)
        err = errno;
    else if (ferror(out))
        err = o.write_error ? o.write_error : EIO;
    // The plot is on disk before it takes the old one's place: a power cut
    // after the rename must not leave an empty file there.
    else if (ours && fsync(fileno(out)) != 0)
        err = errno;
    bool placed = false;
    const std::string name = o.current_name;
    if (!err && ours) {
        err = place_plot(o, fileno(out));
        placed = err == 0;
        if (err) {
            abandon(&o);
            console_fail(1, nullptr, "can't replace output file %s: %s", name.c_str(), strerror(err));
        }
    }
    o.file = nullptr;
    if (fclose(out) != 0 && !err && !placed) err = errno;
    if (err) {
        if (rec) abandon(rec);
        console_fail(1, nullptr, "error writing output file %s: %s", name.c_str(), strerror(err));
    }
    if (placed && !o.in_place) sync_directory_of(o.target);
    if (!o.written_line.empty()) fputs(o.written_line.c_str(), stdout);
    if (rec) forget(rec);
}

void abandon_outputs_of(const void* owner) {
    for (size_t i = open_outputs.size(); i-- > 0;)
        if (open_outputs[i]->owner == owner) abandon(open_outputs[i].get());
}

void output_reset() {
    while (!open_outputs.empty()) abandon(open_outputs.back().get());
}

void device_output::open(device& d, const char* prompt, bool preset_name_clears_question) {
    out = settle_output(d, ask_file, output_file, prompt, preset_name_clears_question);
    output_open = 1;
}

void device_output::close() {
    output_open = 0;
    close_output(out);
    out = nullptr;
}

void device_output::attach(device& d, FILE* f, double width, double height, double unit) {
    out = f;
    output_open = 1;
    set_plot_area(d, width, height, unit);
}

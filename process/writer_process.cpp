// The process writing a screen's view to a file, while it runs.
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

#include "program_exit.h"

static volatile sig_atomic_t writer = 0;

void set_writer_process(pid_t pid) { writer = pid; }

void end_writer_process(int sig) {
    const pid_t pid = writer;
    if (pid <= 0) return;
    writer = 0;
    const int saved_errno = errno;
    kill(pid, sig);
    kill(pid, SIGCONT);  // a stopped writer takes it too
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = saved_errno;
}

// What belongs to the process rather than to any one plot: standard output
// (one per process, whatever draws), the end of the program, and the
// process that writes a screen's view (which a signal handler must reach).
#pragma once

#include <sys/types.h>

// Flushes and closes standard output at the program's end: a failure there
// is reported, and a status of 0 becomes 1.  The status to exit with.
int finish_standard_output(int status);

// Flushes standard output (before a console read, so that the prompt shows),
// remembering why it first failed for the report at the end.
void flush_stdout();
int stdout_error();  // 0 while standard output has not failed

// A screen writes its view to a file in a process of its own, so that a
// failure there ends only that process.  While it runs, a signal that ends
// the run ends the writer first (with the same signal, then waiting for
// it), so that the writer's temporary file goes with it.
void set_writer_process(pid_t pid);  // 0: none
void end_writer_process(int sig);    // safe in a signal handler

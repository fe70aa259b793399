// How the programs end.  Every exit of the viewer and the interfaces goes
// through zelk_exit, which flushes and closes standard output (a failure
// there is reported, and a status of 0 becomes 1) and exits; the fuzzers
// link their own version that unwinds back into the fuzz target instead.
#pragma once

#include <sys/types.h>

[[noreturn]] void zelk_exit(int status);

// Flushes standard output (before a console read, so that the prompt shows),
// remembering why it first failed for the report at exit (in zelk_core).
void flush_stdout();
int stdout_error();  // 0 while standard output has not failed

// A screen writes its view to a file in a process of its own, so that a
// failure there ends only that process.  While it runs, a signal that ends
// the run ends the writer first (with the same signal, then waiting for
// it), so that the writer's temporary file goes with it.
void set_writer_process(pid_t pid);  // 0: none
void end_writer_process(int sig);    // safe in a signal handler

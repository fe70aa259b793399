// How the programs end.  Every exit of the viewer and the interfaces goes
// through zelk_exit, which flushes standard output and exits; the fuzzers
// link their own version that unwinds back into the fuzz target instead.
#pragma once

[[noreturn]] void zelk_exit(int status);

#!/bin/sh
# Fails unless every source of the code under test (core/, viewer/,
# interfaces/) in the given compile_commands.json is compiled with the
# fuzzer's coverage and AddressSanitizer: a fuzzer that cannot see the code
# finds nothing in it.
#   fuzz/check_instrumented.sh build-fuzz/compile_commands.json
[ -f "$1" ] || { echo "*** no $1: configure with CMAKE_EXPORT_COMPILE_COMMANDS" >&2; exit 1; }
awk '/"command":/ { command = $0 }
     /"file":/ && /\/(core|viewer|interfaces)\// {
         checked++
         if (command !~ /-fsanitize=fuzzer-no-link/ || command !~ /address/) {
             print "*** built without the fuzzing instrumentation: " $0; bad = 1
         }
     }
     END { if (checked == 0) { print "*** no source of the code under test found"; bad = 1 }
           else if (!bad) print "instrumented: " checked " sources of core/, viewer/, interfaces/"
           exit bad }' "$1"

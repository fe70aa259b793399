#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (default 60 seconds) from the seeds in fuzz/seeds.  A crash, a sanitizer
# report or a timeout fails the run; the input that caused it is kept in
# build-fuzz/findings/.
#   fuzz/run.sh [seconds per target] [target ...]
set -e
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=$*

if ! command -v clang++ > /dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev > /dev/null
fi
if [ -z "$ZELK_FUZZ_NO_BUILD" ]; then
    cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DZELK_FUZZ=ON -DZELK_TESTS=OFF \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build build-fuzz -j2 > /dev/null
fi

fuzz/check_instrumented.sh build-fuzz/compile_commands.json || exit 1

# Every target the build made (one run and one configuration target per
# device of the device list, and the shared ones), unless some are named.
if [ -z "$targets" ]; then
    targets=$(cd build-fuzz/fuzz && ls fuzz_* | grep -v '\.' | sort)
fi

# Absolute paths: the targets work in directories of their own.
top=$(pwd)
export LSAN_OPTIONS="suppressions=$top/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p build-fuzz/corpus build-fuzz/findings
status=0
passed=0
failed=0
for t in $targets; do
    seeds=$top/fuzz/seeds/$(echo "${t#fuzz_}" | sed 's/^config_.*/config/; s/^run_.*/run/')
    corpus=$top/build-fuzz/corpus/$t
    mkdir -p "$corpus"
    echo "== $t: $seconds s"
    # -close_fd_mask=3: the programs' own messages are not logged (libFuzzer
    # keeps its copy of standard error for its reports and the sanitizers').
    if ! build-fuzz/fuzz/$t "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -close_fd_mask=3 \
            -artifact_prefix="$top/build-fuzz/findings/$t-" > build-fuzz/$t.log 2>&1; then
        echo "*** $t found a fault: see build-fuzz/$t.log and build-fuzz/findings/"
        tail -40 build-fuzz/$t.log
        status=1
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" build-fuzz/$t.log || true
done
echo "fuzz: $passed passed, $failed failed"
exit $status

#!/bin/sh
# Installs what the build and the tests need and the machine lacks:
# CMake, g++, GoogleTest, and the real readers of our output formats,
# Ghostscript (PostScript) and hp2xx (HP-GL), tmux (a real terminal for the
# screen program), and clang with libFuzzer for fuzz/run.sh.  Only root can install; anyone
# else is told loudly which tests will be skipped.
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
[ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
command -v gs >/dev/null 2>&1 || missing="$missing ghostscript"
command -v hp2xx >/dev/null 2>&1 || missing="$missing hp2xx"
command -v tmux >/dev/null 2>&1 || missing="$missing tmux"
command -v clang++ >/dev/null 2>&1 || missing="$missing clang"
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    missing="$missing libclang-rt-14-dev"
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $missing >/dev/null || {
        echo "*** could not install:$missing ***" >&2
        exit 1
    }
else
    echo "*******************************************************************" >&2
    echo "*** missing:$missing" >&2
    echo "*** not root: tests that need these tools will be SKIPPED" >&2
    echo "*******************************************************************" >&2
fi
exit 0

#!/bin/sh
# Installs what the build and the tests need and the machine lacks: first
# what building needs (scripts/build-deps.sh), then GoogleTest and the real
# readers of our output formats: Ghostscript (PostScript), hp2xx (HP-GL),
# xmllint with the SVG DTD and rsvg-convert (SVG), qpdf and pdftoppm (PDF);
# tmux (a real terminal for the screen program), gnuplot's example data
# files (gnuplot-doc) and gnuplot (gnuplot-nox), pngcheck, pytest, PIL and
# matplotlib (the Python module's tests and benchmark), LaTeX with dvips and epstopdf (documents
# that include zelkps --eps), and clang with libFuzzer
# for fuzz/run.sh.  Chromium and Node.js, for the browser test, only with
# --browser (make test and CI ask for it; it is large).  Only root can install; anyone else is told
# loudly which tests will be skipped.
"$(dirname "$0")/build-deps.sh" --python || exit 1
missing=""
if [ "$1" = "--browser" ]; then
    command -v chromium >/dev/null 2>&1 || missing="$missing chromium"
    command -v node >/dev/null 2>&1 || missing="$missing nodejs"
fi
[ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
command -v gs >/dev/null 2>&1 || missing="$missing ghostscript"
command -v hp2xx >/dev/null 2>&1 || missing="$missing hp2xx"
command -v tmux >/dev/null 2>&1 || missing="$missing tmux"
command -v xmllint >/dev/null 2>&1 || missing="$missing libxml2-utils"
[ -d /usr/share/xml/w3c-sgml-lib ] || missing="$missing w3c-sgml-lib"
command -v rsvg-convert >/dev/null 2>&1 || missing="$missing librsvg2-bin"
command -v qpdf >/dev/null 2>&1 || missing="$missing qpdf"
command -v pdftoppm >/dev/null 2>&1 || missing="$missing poppler-utils"
# gnuplot's example data files (whale.dat, klein.dat, ...), read by the tables' tests.
[ -f /usr/share/doc/gnuplot/examples/klein.dat ] || missing="$missing gnuplot-doc"
# gnuplot itself: its hidden3d pictures are compared with ours.
command -v gnuplot >/dev/null 2>&1 || missing="$missing gnuplot-nox"
command -v pngcheck >/dev/null 2>&1 || missing="$missing pngcheck"
# The Python module's tests (pytest; PIL reads the PNGs back) and its
# benchmark against matplotlib, with Debian's python3.
/usr/bin/python3 -c 'import pytest' 2>/dev/null || missing="$missing python3-pytest"
/usr/bin/python3 -c 'import PIL' 2>/dev/null || missing="$missing python3-pil"
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || missing="$missing python3-matplotlib"
command -v latex >/dev/null 2>&1 || missing="$missing texlive-latex-base"
command -v epstopdf >/dev/null 2>&1 || missing="$missing texlive-font-utils"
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

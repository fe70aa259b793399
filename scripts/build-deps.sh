#!/bin/sh
# Makes sure this machine has what building the programs needs, from
# Debian's packages: the compiler and CMake, the fast_float number parser,
# utf8proc (zelk's text in terminal cells),
# cairo with FreeType, fontconfig and zlib (zelkpdf and zelkpng), and the
# fonts their labels are drawn in.
#
#   scripts/build-deps.sh            as root: install what is missing;
#                                    as anyone else: name it and fail
#   scripts/build-deps.sh --dry-run  say what would be installed, change nothing
#   scripts/build-deps.sh --no-cairo leave out what only zelkpdf and zelkpng need
#                                    (for a build configured with -DZELK_CAIRO=OFF)
#   scripts/build-deps.sh --python   also what the Python module needs: Debian's
#                                    python3 with its headers, numpy and pybind11
dry_run=0
cairo=1
python=0
for arg in "$@"; do
    case "$arg" in
        --dry-run) dry_run=1 ;;
        --no-cairo) cairo=0 ;;
        --python) python=1 ;;
        *) echo "build-deps.sh: unknown argument $arg" >&2; exit 2 ;;
    esac
done

missing=""
need() { missing="$missing $1"; }
command -v cmake >/dev/null 2>&1 || need cmake
command -v g++ >/dev/null 2>&1 || need g++
command -v make >/dev/null 2>&1 || need make
command -v pkg-config >/dev/null 2>&1 || need pkg-config
[ -f /usr/include/fast_float/fast_float.h ] || need libfast-float-dev
[ -f /usr/include/utf8proc.h ] || need libutf8proc-dev
if [ "$cairo" = 1 ]; then
    pkg-config --exists cairo 2>/dev/null || need libcairo2-dev
    pkg-config --exists freetype2 2>/dev/null || need libfreetype-dev
    pkg-config --exists fontconfig 2>/dev/null || need libfontconfig-dev
    pkg-config --exists zlib 2>/dev/null || need zlib1g-dev
    [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ] || need fonts-dejavu-core
fi
if [ "$python" = 1 ]; then
    [ -x /usr/bin/python3 ] && ls /usr/include/python3*/Python.h >/dev/null 2>&1 || need python3-dev
    [ -f /usr/lib/cmake/pybind11/pybind11Config.cmake ] || need pybind11-dev
    /usr/bin/python3 -c 'import numpy' 2>/dev/null || need python3-numpy
fi
[ -z "$missing" ] && exit 0

if [ "$dry_run" = 1 ]; then
    echo "would install:$missing"
    exit 0
fi
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing what the build needs:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $missing >/dev/null || {
        echo "*** could not install:$missing ***" >&2
        exit 1
    }
    exit 0
fi
echo "The build needs Debian packages that are missing here:$missing" >&2
echo "Install them (as root: apt-get install$missing), or run the same make command as root," >&2
echo "which installs them. Without cairo: make demo CMAKE_ARGS=-DZELK_CAIRO=OFF (no zelkpdf, zelkpng)." >&2
exit 1

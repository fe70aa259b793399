#!/bin/sh
# The Python module against matplotlib, side by side in one run
# (bench/python_bench.py): a million points from a numpy array to PNG, and
# a 200 by 200 surface with hidden lines to SVG (matplotlib: plot and
# plot_wireframe, savefig).  Goal: at most 0.1 of matplotlib's time.
#   bench/python.sh [runs]     (default 3 runs each; needs the module: make python)
set -e
cd "$(dirname "$0")/.."
build=${BUILD:-build}
[ -f "$build/python/zelk/__init__.py" ] || { echo "build the module first: make python" >&2; exit 1; }
if ! /usr/bin/python3 -c 'import matplotlib, numpy' 2>/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-matplotlib python3-numpy >/dev/null
    else
        echo "missing: python3-matplotlib (Debian package); run as root to install it" >&2
        exit 1
    fi
fi
PYTHONPATH="$build/python" exec /usr/bin/python3 bench/python_bench.py "${1:-3}"

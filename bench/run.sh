#!/bin/sh
# Times zelkps on a 3000-point example against gnuplot drawing the same
# points (splot ... with lines, postscript terminal) and against `cat` of the
# same file, the floor of reading it at all.  Prints mean times and ratios.
#   bench/run.sh [runs]        (default 200 runs each; needs a built zelkps)
set -e
cd "$(dirname "$0")/.."
runs=${1:-200}
zelkps=${ZELKPS:-build/programs/zelkps}
[ -x "$zelkps" ] || { echo "build first: make" >&2; exit 1; }
if ! command -v gnuplot >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gnuplot-nox >/dev/null ||
            { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gnuplot-nox >/dev/null; }
    else
        echo "gnuplot is missing (Debian package gnuplot-nox); run as root to install it" >&2
        exit 1
    fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 3000 points of a spiral on a cone.
awk 'BEGIN { for (i = 0; i < 3000; i++) { t = i * 0.02; printf "%.5f %.5f %.5f\n", t*cos(t), t*sin(t), t } }' \
    > "$work/cone.dat"
printf 'set terminal postscript\nset output "%s/cone.gp.ps"\nsplot "%s/cone.dat" with lines\n' \
    "$work" "$work" > "$work/cone.gp"
printf -- '-p\n-o 1.5 1.125\n-s 8 6.25\n-f %s/cone.ps\n' "$work" > "$work/bench.cfg"

# Mean wall time of one run, in microseconds.
time_runs() {
    start=$(date +%s%N)
    i=0
    while [ $i -lt "$runs" ]; do
        "$@" > /dev/null 2>&1 < /dev/null
        i=$((i + 1))
    done
    end=$(date +%s%N)
    echo $(( (end - start) / runs / 1000 ))
}

t_cat=$(time_runs cat "$work/cone.dat")
t_zelk=$(time_runs "$zelkps" "&$work/bench.cfg" "$work/cone.dat")
t_gnu=$(time_runs gnuplot "$work/cone.gp")

echo "runs each:        $runs (3000 points)"
echo "cat:              ${t_cat} us"
echo "zelkps:           ${t_zelk} us"
echo "gnuplot:          ${t_gnu} us"
awk -v z="$t_zelk" -v g="$t_gnu" -v c="$t_cat" 'BEGIN {
    printf "zelkps / gnuplot: %.3f   (goal: at most 0.2)\n", z / g
    printf "zelkps / cat:     %.2f    (goal: at most 3)\n", z / c
}'

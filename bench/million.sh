#!/bin/sh
# A million points, side by side in one run: the Lorenz attractor (x y z a
# line, 30 MB) drawn with lines by zelkps, zelksvg, zelkpdf and zelkpng as
# tables, and by gnuplot's postscript, svg, pdfcairo and pngcairo terminals,
# at the same size (8 by 6.25 inches, the PNG at 150 pixels per inch).
#   - times (hyperfine: rounds of every command in turn, the median of
#     each), and the ratio of each program to gnuplot for its format (goal:
#     at most 0.1);
#   - peak memory (/usr/bin/time), and its ratio (goal: at most 0.25);
#   - the screen program's key-to-frame time with the million points
#     (bench/screen_bench; goal: under 50 ms).
#   bench/million.sh [rounds]      (default 5; needs a build: make)
set -e
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${BUILD:-build}
programs="$build/programs"
[ -x "$programs/zelkps" ] || { echo "build first: make" >&2; exit 1; }

need=""
command -v hyperfine >/dev/null 2>&1 || need="$need hyperfine"
command -v gnuplot >/dev/null 2>&1 || need="$need gnuplot-nox"
[ -x /usr/bin/time ] || need="$need time"
if [ -n "$need" ]; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null
    else
        echo "missing:$need (Debian packages); run as root to install them" >&2
        exit 1
    fi
fi

if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d /dev/shm/zelk-million.XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
# Euler steps of 0.001 from (1, 1, 1), six decimals: 1,000,000 lines.
awk 'BEGIN { x = 1; y = 1; z = 1; dt = 0.001
    for (i = 0; i < 1000000; i++) {
        dx = 10 * (y - x); dy = x * (28 - z) - y; dz = x * y - 8 / 3 * z
        x += dt * dx; y += dt * dy; z += dt * dz
        printf "%.6f %.6f %.6f\n", x, y, z
    } }' > "$work/lorenz.dat"
echo "the file: $(wc -l < "$work/lorenz.dat") points, $(wc -c < "$work/lorenz.dat") bytes"

zelk() { echo "$programs/$1 --table --batch --quiet --size 8in,6.25in --output $work/zelk.$2 $work/lorenz.dat"; }
for t in "postscript:ps" "svg size 2400,1875:svg" "pdfcairo size 8in,6.25in:pdf" "pngcairo size 1200,937:png"; do
    terminal=${t%%:*}; ext=${t##*:}
    printf 'set terminal %s\nset output "%s/gnuplot.%s"\nsplot "%s/lorenz.dat" with lines notitle\n' \
        "$terminal" "$work" "$ext" "$work" > "$work/$ext.gp"
done

# Rounds, each running every command once in turn (hyperfine, one run
# each), so that a spell of load on the machine falls on both programs of
# a pair alike; the first round warms the caches and is not counted.  The
# median of each command's rounds.
round() {
    hyperfine -N --runs 1 --style none --export-csv "$1" \
        -n zelkps "$(zelk zelkps ps)" -n gnuplot-ps "gnuplot $work/ps.gp" \
        -n zelksvg "$(zelk zelksvg svg)" -n gnuplot-svg "gnuplot $work/svg.gp" \
        -n zelkpdf "$(zelk zelkpdf pdf)" -n gnuplot-pdfcairo "gnuplot $work/pdf.gp" \
        -n zelkpng "$(zelk zelkpng png)" -n gnuplot-pngcairo "gnuplot $work/png.gp" > /dev/null
}
round "$work/warm.csv"
: > "$work/rounds.csv"
i=0
while [ "$i" -lt "$runs" ]; do
    round "$work/round.csv"
    awk -F, '$1 != "command" { print $1 "," $2 }' "$work/round.csv" >> "$work/rounds.csv"
    i=$((i + 1))
done

# Peak resident memory of a command, in KB.
peak() { /usr/bin/time -o "$work/peak" -f %M "$@" > /dev/null 2>&1 < /dev/null; cat "$work/peak"; }
# The median of a command's rounds, in seconds.
median() {
    awk -F, -v n="$1" '$1 == n { print $2 }' "$work/rounds.csv" | sort -g |
        awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "$runs rounds of every command in turn (hyperfine), the median of each"
echo
printf '%-8s %10s %12s %14s %12s %12s %12s\n' format "zelk (s)" "gnuplot (s)" "time ratio" "zelk (KB)" "gnuplot (KB)" "memory ratio"
for f in ps:ps:gnuplot-ps svg:svg:gnuplot-svg pdf:pdf:gnuplot-pdfcairo png:png:gnuplot-pngcairo; do
    ext=${f%%:*}; rest=${f#*:}; gp=${rest##*:}
    z=$(median "zelk$ext"); g=$(median "$gp")
    # shellcheck disable=SC2046
    zm=$(peak $(zelk "zelk$ext" "$ext")); gm=$(peak gnuplot "$work/$ext.gp")
    printf '%-8s %10s %12s %14s %12s %12s %12s\n' "$ext" "$z" "$g" \
        "$(awk -v a="$z" -v b="$g" 'BEGIN { printf "%.3f", a / b }')" "$zm" "$gm" \
        "$(awk -v a="$zm" -v b="$gm" 'BEGIN { printf "%.3f", a / b }')"
done
echo "(goals: a time ratio of at most 0.1, a memory ratio of at most 0.25)"
echo
if [ -x "$build/bench/screen_bench" ]; then
    "$build/bench/screen_bench" "$work/lorenz.dat" 40 --table 2>/dev/null | grep -v "^after data"
fi

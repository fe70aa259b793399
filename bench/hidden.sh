#!/bin/sh
# Hidden lines whatever the values, side by side in one run:
#   - a 400 by 400 grid of sin(x)cos(y) over -3..3 with one value of a
#     million (the surface a speck at the foot of a spike), and
#   - tan(x) at 600 by 600 samples (walls from far above to far below at
#     its poles, in front of each other),
# each drawn by zelksvg with --hidden and without, and by gnuplot with
# `set hidden3d` (its svg terminal, the same grid and size).
#   - times (hyperfine, every command in turn in each round; gnuplot's
#     once) and the cost of --hidden as a multiple of the same run without
#     it (goal: a few times);
#   - zelksvg's peak memory (/usr/bin/time).
#   bench/hidden.sh [runs]          (default 3 runs each; needs a build: make)
#   bench/hidden.sh [runs] --big    also a 2000 by 2000 grid, once (a minute)
set -e
cd "$(dirname "$0")/.."
runs=${1:-3}
big=$2
build=${BUILD:-build}
programs="$build/programs"
[ -x "$programs/zelksvg" ] || { echo "build first: make" >&2; exit 1; }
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grid() {  # grid N OUTLIER FILE: N scans of N points, the middle one OUTLIER (0: none)
    awk -v n="$1" -v out="$2" 'BEGIN { for (i = 0; i < n; i++) { for (j = 0; j < n; j++) {
            x = -3 + 6 * i / (n - 1); y = -3 + 6 * j / (n - 1); z = sin(x) * cos(y)
            if (out != 0 && i == int(n / 2) && j == int(n / 2)) z = out
            printf "%.6f %.6f %.6f\n", x, y, z }
        print "" } }' > "$3"
}
grid 400 1e6 "$work/outlier.dat"

svg="--batch --quiet --output $work/zelk.svg"
outlier="$work/outlier.dat"
tan="--function tan(x) --samples 600,600"
printf 'set terminal svg size 2400,1875\nset output "%s/gnuplot.svg"\nset hidden3d\nsplot "%s" with lines notitle\n' \
    "$work" "$outlier" > "$work/outlier.gp"
printf 'set terminal svg size 2400,1875\nset output "%s/gnuplot.svg"\nset hidden3d\nset isosamples 600,600\nset samples 600,600\nset xrange [-10:10]\nset yrange [-10:10]\nsplot tan(x) with lines notitle\n' \
    "$work" > "$work/tan.gp"

hyperfine -N --warmup 1 --runs "$runs" --style none --export-csv "$work/times.csv" \
    -n outlier "$programs/zelksvg $svg --table $outlier" \
    -n outlier-hidden "$programs/zelksvg $svg --hidden $outlier" \
    -n tan "$programs/zelksvg $svg $tan" \
    -n tan-hidden "$programs/zelksvg $svg --hidden $tan" > /dev/null
# gnuplot once each: its hidden3d takes about a minute for tan(x).
hyperfine -N --runs 1 --style none --export-csv "$work/gnuplot.csv" \
    -n outlier-gnuplot "gnuplot $work/outlier.gp" -n tan-gnuplot "gnuplot $work/tan.gp" > /dev/null
tail -n +2 "$work/gnuplot.csv" >> "$work/times.csv"

mean() { awk -F, -v n="$1" '$1 == n { printf "%.3f", $2 }' "$work/times.csv"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
peak() { /usr/bin/time -o "$work/peak" -f %M "$@" > /dev/null 2>&1; awk '{ printf "%.0f", $1 / 1024 }' "$work/peak"; }
echo "$runs runs each (gnuplot: one), side by side (hyperfine, mean)"
echo
printf '%-34s %9s %9s %7s %11s %9s\n' case "plain(s)" "hidden(s)" "ratio" "gnuplot(s)" "peak(MB)"
for c in outlier tan; do
    if [ $c = outlier ]; then what="400x400, one value of 1e6"; args="$outlier"; else what="tan(x), 600x600 samples"; args="$tan"; fi
    plain=$(mean $c); hidden=$(mean $c-hidden); gp=$(mean $c-gnuplot)
    printf '%-34s %9s %9s %7s %11s %9s\n' "$what" "$plain" "$hidden" "$(ratio "$hidden" "$plain")" "$gp" \
        "$(peak "$programs/zelksvg" $svg --hidden $args)"
done
echo "(ratio: the run with --hidden over the same run without it; goal: a few times)"

if [ "$big" = --big ]; then
    grid 2000 0 "$work/big.dat"
    echo
    echo "2000x2000 grid (sin(x)cos(y)), once each:"
    for h in --table --hidden; do
        /usr/bin/time -o "$work/big" -f "%e %M" "$programs/zelksvg" $svg $h "$work/big.dat" > /dev/null 2>&1
        awk -v h="$h" '{ printf "  %-8s %7.1f s %7.0f MB peak\n", h, $1, $2 / 1024 }' "$work/big"
    done
fi

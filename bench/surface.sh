#!/bin/sh
# A 200 by 200 grid with hidden lines, side by side in one run: sin(x)cos(y)
# over -3..3 as 200 blank-line scans, drawn by each vector program with
# --hidden and by gnuplot with `set hidden3d` and lines, at the same view
# (gnuplot's `set view 60,30`, --view 60,30) and size.
#   - times (hyperfine, every command in turn in each round) and the
#     ratio of each program to gnuplot for its format (goal: at most 0.5);
#   - the screen program's key-to-frame time for it (goal: under 100 ms).
#   bench/surface.sh [runs]        (default 5 runs each; needs a build: make)
set -e
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${BUILD:-build}
programs="$build/programs"
[ -x "$programs/zelkps" ] || { echo "build first: make" >&2; exit 1; }
for tool in hyperfine gnuplot; do
    command -v $tool >/dev/null 2>&1 || { echo "missing: $tool (Debian: hyperfine, gnuplot-nox)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN { for (i = 0; i < 200; i++) { for (j = 0; j < 200; j++) {
        x = -3 + 6 * i / 199; y = -3 + 6 * j / 199
        printf "%.6f %.6f %.6f\n", x, y, sin(x) * cos(y) }
    print "" } }' > "$work/grid.dat"
echo "the file: 200 scans of 200 points, $(wc -c < "$work/grid.dat") bytes"

zelk() { echo "$programs/$1 --hidden --view 60,30 -p --batch --quiet --size 8in,6.25in --output $work/zelk.$2 $work/grid.dat"; }
for t in "postscript:ps" "svg size 2400,1875:svg" "pdfcairo size 8in,6.25in:pdf" "hpgl:hp"; do
    terminal=${t%%:*}; ext=${t##*:}
    printf 'set terminal %s\nset output "%s/gnuplot.%s"\nset hidden3d\nset view 60,30\nsplot "%s/grid.dat" with lines notitle\n' \
        "$terminal" "$work" "$ext" "$work" > "$work/$ext.gp"
done

hyperfine -N --warmup 1 --runs "$runs" --style none --export-csv "$work/times.csv" \
    -n zelkps "$(zelk zelkps ps)" -n gnuplot-ps "gnuplot $work/ps.gp" \
    -n zelksvg "$(zelk zelksvg svg)" -n gnuplot-svg "gnuplot $work/svg.gp" \
    -n zelkpdf "$(zelk zelkpdf pdf)" -n gnuplot-pdfcairo "gnuplot $work/pdf.gp" \
    -n zelkhp "$(zelk zelkhp hp)" -n gnuplot-hpgl "gnuplot $work/hp.gp" \
    -n zelkhi "$(zelk zelkhi hi)" -n zelkli "$(zelk zelkli li)" > /dev/null

awk -F, '$1 != "command" { print $1 "," $2 }' "$work/times.csv" > "$work/means.csv"
mean() { awk -F, -v n="$1" '$1 == n { printf "%.3f", $2 }' "$work/means.csv"; }
echo "$runs runs each, side by side (hyperfine, mean)"
echo
printf '%-8s %10s %12s %12s\n' format "zelk (s)" "gnuplot (s)" "time ratio"
for f in ps:gnuplot-ps svg:gnuplot-svg pdf:gnuplot-pdfcairo hp:gnuplot-hpgl; do
    ext=${f%%:*}; gp=${f#*:}
    z=$(mean "zelk$ext"); g=$(mean "$gp")
    printf '%-8s %10s %12s %12s\n' "$ext" "$z" "$g" "$(awk -v a="$z" -v b="$g" 'BEGIN { printf "%.3f", a / b }')"
done
printf '%-8s %10s %12s\n' hi "$(mean zelkhi)" "-"
printf '%-8s %10s %12s\n' li "$(mean zelkli)" "-"
echo "(goal: a time ratio of at most 0.5)"
echo
if [ -x "$build/bench/screen_bench" ]; then
    "$build/bench/screen_bench" "$work/grid.dat" 40 --hidden 2>/dev/null | grep -v "^after data"
fi

#!/bin/sh
# The programs against the floor and against a peer, side by side in one
# run on the same 3000 points (a spiral on a cone):
#   - times (hyperfine, in rounds that take each command in turn): zelkps, zelkhp, zelkhi and zelkli
#     against `cat` of the file and against gnuplot's postscript and hpgl
#     terminals; zelksvg, zelkpdf and zelkpng against gnuplot's svg,
#     pdfcairo and pngcairo terminals;
#   - peak memory (/usr/bin/time) and instructions (valgrind's callgrind,
#     the same count run after run, whatever else the machine does);
#   - the SVG's size, and the screen program's frames (bench/screen_bench).
# The goals stand next to the figures.
#   bench/run.sh [runs]        (default 100 runs each; needs a build: make)
set -e
cd "$(dirname "$0")/.."
runs=${1:-100}
build=${BUILD:-build}
programs="$build/programs"
[ -x "$programs/zelkps" ] || { echo "build first: make" >&2; exit 1; }

need=""
command -v hyperfine >/dev/null 2>&1 || need="$need hyperfine"
command -v gnuplot >/dev/null 2>&1 || need="$need gnuplot-nox"
command -v valgrind >/dev/null 2>&1 || need="$need valgrind"
[ -x /usr/bin/time ] || need="$need time"
if [ -n "$need" ]; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null
    else
        echo "missing:$need (Debian packages); run as root to install them" >&2
        exit 1
    fi
fi

# In memory (tmpfs) where there is one: the programs are measured, not the disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d /dev/shm/zelk-bench.XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
awk 'BEGIN { for (i = 0; i < 3000; i++) { t = i * 0.02; printf "%.5f %.5f %.5f\n", t*cos(t), t*sin(t), t } }' \
    > "$work/cone.dat"
# Every question answered by the configuration file.
printf -- '-l\n-o 1.5 1.125\n-s 8 6.25\n-f %s/out.ps\n' "$work" > "$work/ps.cfg"
printf -- '-v 38\n-o 1.5 1.3\n-s 8 6.2\n-f %s/out.hp\n' "$work" > "$work/hp.cfg"
printf -- '-n DMP-29\n-v 8\n-o 1.5 1.125\n-s 8 6.25\n-f %s/out.hi\n' "$work" > "$work/hi.cfg"
printf -- '-l\n-o 1.5 1.125\n-s 8 6.25\n-f %s/out.li\n' "$work" > "$work/li.cfg"
for f in svg pdf png; do printf -- '-s 8 6.25\n-f %s/out.%s\n' "$work" "$f" > "$work/$f.cfg"; done
# gnuplot's terminals at the size ZELK draws: 8 by 6.25 inches, the PNG at
# 150 pixels per inch.
for t in "postscript:ps" "hpgl:hp" "svg size 2400,1875:svg" "pdfcairo size 8in,6.25in:pdf" \
         "pngcairo size 1200,937:png"; do
    terminal=${t%%:*}; ext=${t##*:}
    printf 'set terminal %s\nset output "%s/gnuplot.%s"\nsplot "%s/cone.dat" with lines\n' \
        "$terminal" "$work" "$ext" "$work" > "$work/$ext.gp"
done

zelk() { echo "$programs/$1 &$work/$2.cfg $work/cone.dat"; }
# Short processes of about a millisecond: the machine's drift (frequency,
# caches, neighbours) is larger than the differences measured. So the runs
# come in rounds, every command once per round in turn, and each figure is
# the median of its round medians.
rounds=10
per=$(( (runs + rounds - 1) / rounds )); [ "$per" -ge 3 ] || per=3
r=0
while [ $r -lt $rounds ]; do
    hyperfine -N --warmup 3 --runs "$per" --style none --export-csv "$work/times-$r.csv" \
        -n cat "cat $work/cone.dat" \
        -n zelkps "$(zelk zelkps ps)" -n zelkhp "$(zelk zelkhp hp)" -n zelkhi "$(zelk zelkhi hi)" \
        -n zelkli "$(zelk zelkli li)" \
        -n gnuplot-ps "gnuplot $work/ps.gp" -n gnuplot-hpgl "gnuplot $work/hp.gp" \
        -n zelksvg "$(zelk zelksvg svg)" -n zelkpdf "$(zelk zelkpdf pdf)" -n zelkpng "$(zelk zelkpng png)" \
        -n gnuplot-svg "gnuplot $work/svg.gp" -n gnuplot-pdfcairo "gnuplot $work/pdf.gp" \
        -n gnuplot-pngcairo "gnuplot $work/png.gp" > /dev/null 2>> "$work/hyperfine-warnings"
    r=$((r + 1))
done
# name,median (seconds) over the rounds
awk -F, '$1 != "command" { n = $1; c[n]++; m[n, c[n]] = $4 }
    END {
        for (n in c) {
            k = c[n]
            for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++)
                if (m[n, j] < m[n, i]) { x = m[n, i]; m[n, i] = m[n, j]; m[n, j] = x }
            printf "%s,%.9f\n", n, (k % 2) ? m[n, (k + 1) / 2] : (m[n, k / 2] + m[n, k / 2 + 1]) / 2
        }
    }' "$work"/times-*.csv > "$work/times.csv"

# Median time of a command, in microseconds.
mean() { awk -F, -v n="$1" '$1 == n { printf "%.0f", $2 * 1e6 }' "$work/times.csv"; }
# Peak resident memory of a command (its words as they stand), in KB.
peak() { /usr/bin/time -o "$work/peak" -f %M "$@" > /dev/null 2>&1 < /dev/null; cat "$work/peak"; }
# Instructions executed, as callgrind counts them.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null < /dev/null |
        awk '/Collected/ { print $NF }'
}

echo "3000 points, $((rounds * per)) runs each in $rounds rounds, side by side (hyperfine; median of the round medians)"
echo
printf '%-18s %10s %12s %14s\n' program "time (us)" "peak (KB)" instructions
row() {  # name, instructions, command...
    name=$1; count=$2; shift 2
    printf '%-18s %10s %12s %14s\n' "$name" "$(mean "$name")" "$(peak "$@")" "$count"
}
row cat "$(instructions cat "$work/cone.dat")" cat "$work/cone.dat"
for p in zelkps:ps zelkhp:hp zelkhi:hi zelkli:li zelksvg:svg zelkpdf:pdf zelkpng:png; do
    name=${p%%:*}; cfg=${p##*:}
    row "$name" "$(instructions "$programs/$name" "&$work/$cfg.cfg" "$work/cone.dat")" \
        "$programs/$name" "&$work/$cfg.cfg" "$work/cone.dat"
done
for g in gnuplot-ps:ps gnuplot-hpgl:hp gnuplot-svg:svg gnuplot-pdfcairo:pdf gnuplot-pngcairo:png; do
    name=${g%%:*}; gp=${g##*:}
    row "$name" "-" gnuplot "$work/$gp.gp"
done
echo
awk -F, -v ins="$(instructions "$programs/zelkps" "&$work/ps.cfg" "$work/cone.dat")" \
    -v svg="$(wc -c < "$work/out.svg")" '
    { t[$1] = $2 }
    END {
        printf "zelkps instructions:      %d             (goal: at most 4200000)\n", ins
        printf "zelkps / cat:             %.2f          (goal: at most 1.3)\n", t["zelkps"] / t["cat"]
        printf "zelkps / gnuplot (ps):    %.3f         (goal: at most 0.1)\n", t["zelkps"] / t["gnuplot-ps"]
        printf "zelkhp / gnuplot (hpgl):  %.3f\n", t["zelkhp"] / t["gnuplot-hpgl"]
        split("zelkhp zelkhi zelkli", others, " ")
        for (i = 1; i <= 3; i++)
            printf "%s / zelkps:          %.2f          (goal: at most 1.2)\n", others[i], t[others[i]] / t["zelkps"]
        printf "zelksvg / gnuplot svg:    %.3f         (goal: at most 0.2)\n", t["zelksvg"] / t["gnuplot-svg"]
        printf "zelkpdf / gnuplot pdf:    %.3f         (goal: at most 0.2)\n", t["zelkpdf"] / t["gnuplot-pdfcairo"]
        printf "zelkpng / gnuplot png:    %.3f         (goal: at most 0.2)\n", t["zelkpng"] / t["gnuplot-pngcairo"]
        printf "SVG size:                 %d bytes    (goal: at most 61440)\n", svg
    }' "$work/times.csv"
echo
if [ -x "$build/bench/screen_bench" ]; then
    "$build/bench/screen_bench" "$work/cone.dat" 200 2>/dev/null | grep -v "^after data"
fi

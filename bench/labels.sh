#!/bin/sh
# Labels in the PDF, side by side in one run: zelkpdf against zelksvg (the
# same picture as text) and against gnuplot's pdfcairo terminal drawing the
# same labels (`with labels`), on
#   - N labelled points of a table (default 100000; 1000000 as the issue
#     measured, where gnuplot takes about a minute), and
#   - one label of 4 million letters.
# For each: the time and the peak memory (/usr/bin/time, the median of the
# runs) and the file's size.  Goals: zelkpdf within twice zelksvg's time
# and memory, and its file at most a third of the SVG's.
#   bench/labels.sh [points] [runs]   (default 100000 and 3; needs a build: make)
set -e
cd "$(dirname "$0")/.."
points=${1:-100000}
runs=${2:-3}
build=${BUILD:-build}
programs="$build/programs"
[ -x "$programs/zelkpdf" ] || { echo "build first: make (zelkpdf needs cairo)" >&2; exit 1; }
for tool in gnuplot; do
    command -v $tool >/dev/null 2>&1 || { echo "missing: $tool (Debian: gnuplot-nox)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time (Debian: time)" >&2; exit 1; }

if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d /dev/shm/zelk-labels.XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
awk -v n="$points" 'BEGIN { srand(1); print "x,y,z,name"
    for (i = 0; i < n; i++) printf "%.6f,%.6f,%.6f,p%d\n", rand(), rand(), rand(), i }' > "$work/many.csv"
awk 'BEGIN { printf "x,y,z,name\n0,0,0,a\n1,0,0.5,b\n1,1,1,"
    s = "abcdefghij"; while (length(s) < 4000000) s = s s; printf "%s\n0,1,0.5,d\n", substr(s, 1, 4000000) }' \
    > "$work/long.csv"

# The median of `runs` runs of a command: "seconds kilobytes".
measure() {
    i=0
    : > "$work/runs"
    while [ $i -lt "$runs" ]; do
        /usr/bin/time -f "%e %M" -o "$work/one" "$@" > /dev/null 2>&1
        cat "$work/one" >> "$work/runs"
        i=$((i + 1))
    done
    sort -n "$work/runs" | awk '{ t[NR] = $1; m[NR] = $2 } END { k = int((NR + 1) / 2); print t[k], m[k] }'
}

printf '%-22s %-9s %10s %12s %14s\n' data program "time (s)" "memory (KB)" "file (bytes)"
for data in many long; do
    csv="$work/$data.csv"
    printf 'set terminal pdfcairo size 8in,6.25in\nset output "%s/gnuplot.pdf"\nset datafile separator ","\nsplot "%s" every ::1 using 1:2:3:4 with labels notitle\n' \
        "$work" "$csv" > "$work/$data.gp"
    label=$([ $data = many ] && echo "$points labels" || echo "a 4-million-letter label")
    for p in zelksvg:svg zelkpdf:pdf gnuplot:gnuplot.pdf; do
        name=${p%%:*}; out=${p#*:}
        if [ $name = gnuplot ]; then
            set -- gnuplot "$work/$data.gp"; file="$work/gnuplot.pdf"
        else
            set -- "$programs/$name" --batch --quiet --output "$work/out.$out" "$csv"; file="$work/out.$out"
        fi
        read t m <<EOF
$(measure "$@")
EOF
        printf '%-22s %-9s %10s %12s %14s\n' "$label" "$name" "$t" "$m" "$(wc -c < "$file")"
        echo "$data $name $t $m $(wc -c < "$file")" >> "$work/table"
    done
done
echo
awk '{ t[$1 "," $2] = $3; m[$1 "," $2] = $4; f[$1 "," $2] = $5 }
     END {
        for (d = 1; d <= 2; d++) {
            k = d == 1 ? "many" : "long"
            printf "%s: zelkpdf / zelksvg: time %.2f, memory %.2f, file %.3f   (goals: 2, 2, 0.33)\n", k,
                t[k ",zelkpdf"] / t[k ",zelksvg"], m[k ",zelkpdf"] / m[k ",zelksvg"], f[k ",zelkpdf"] / f[k ",zelksvg"]
            printf "%s: zelkpdf / gnuplot pdfcairo: time %.3f\n", k, t[k ",zelkpdf"] / t[k ",gnuplot"]
        }
     }' "$work/table"

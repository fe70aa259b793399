#!/bin/sh
# Densities of many points, each beside its floor, in one run:
#   - 10^8 points of a float32 .npy file (1.2 GB) to a density PNG with
#     zelkpng (goal: within 3 s on two cores, peak memory under 100 MB beyond
#     the mapped file); the floor: reading the file's bytes (from the page
#     cache, as zelkpng does), and gnuplot's binary reader on a tenth of it;
#   - 10^7 points of a text table (x y z a line) to a density PNG (goal:
#     within 1.5 s); the floor: reading the bytes, and counting the lines;
#   - the screen program turning 10^7 points as a density (bench/screen_bench;
#     goal: at most 50 ms a frame).
#   bench/density.sh [runs]      (default 3 runs each; needs a build: make)
set -e
cd "$(dirname "$0")/.."
runs=${1:-3}
build=${BUILD:-build}
programs="$build/programs"
[ -x "$programs/zelkpng" ] || { echo "build first: make" >&2; exit 1; }
command -v hyperfine >/dev/null 2>&1 || { echo "hyperfine is needed (bench/million.sh installs it)" >&2; exit 1; }
/usr/bin/python3 -c 'import numpy' 2>/dev/null || { echo "NumPy is needed to write the .npy file" >&2; exit 1; }

# 1.2 GB and 0.3 GB of data: in memory (/dev/shm) when there is room.
room=$(df -k --output=avail /dev/shm 2>/dev/null | tail -1)
if [ -n "$room" ] && [ "$room" -gt 4000000 ]; then work=$(mktemp -d /dev/shm/zelk-density.XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT

echo "machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), $(free -g | awk '/Mem:/ { print $2 }') GB"
# 10^8 points: three Gaussian clouds and a helix through them, float32.
/usr/bin/python3 - "$work/cloud.npy" 100000000 <<'EOF'
import numpy, sys
path, n = sys.argv[1], int(sys.argv[2])
out = numpy.lib.format.open_memmap(path, mode='w+', dtype='<f4', shape=(n, 3))
rng = numpy.random.default_rng(7)
step = 10_000_000
for a in range(0, n, step):
    m = min(step, n - a)
    p = rng.normal(size=(m, 3)).astype(numpy.float32)
    kind = numpy.arange(a, a + m) % 4
    p[kind == 1] += (4, 0, 2)
    p[kind == 2] *= (0.5, 2, 0.5)
    t = numpy.linspace(0, 40, m, dtype=numpy.float32)[kind == 3]
    p[kind == 3] = numpy.stack([3 * numpy.cos(t), 3 * numpy.sin(t), t / 5 - 4], axis=1) + p[kind == 3] * 0.1
    out[a:a + m] = p
out.flush()
EOF
# 10^7 points as text: the Lorenz attractor, six decimals (as bench/million.sh).
awk 'BEGIN { x = 1; y = 1; z = 1; dt = 0.0001
    for (i = 0; i < 10000000; i++) {
        dx = 10 * (y - x); dy = x * (28 - z) - y; dz = x * y - 8 / 3 * z
        x += dt * dx; y += dt * dy; z += dt * dz
        printf "%.6f %.6f %.6f\n", x, y, z
    } }' > "$work/lorenz.dat"
npy_bytes=$(wc -c < "$work/cloud.npy")
txt_bytes=$(wc -c < "$work/lorenz.dat")
echo "the files: 10^8 points, $npy_bytes bytes (.npy); 10^7 points, $txt_bytes bytes (text)"
# gnuplot's binary reader, for scale: a tenth of the points, raw float32.
head -c 120000128 "$work/cloud.npy" | tail -c 120000000 > "$work/tenth.f32"
printf 'set terminal pngcairo size 1200,937\nset output "%s/gnuplot.png"\nsplot "%s/tenth.f32" binary format="%%float%%float%%float" with dots notitle\n' \
    "$work" "$work" > "$work/tenth.gp"

zelkpng() { echo "$programs/zelkpng --batch --quiet --size 8in,6.25in --density log --output $work/$1.png $2"; }
cat "$work/cloud.npy" "$work/lorenz.dat" > /dev/null  # (both in the page cache)
hyperfine -N --warmup 1 --runs "$runs" --style none --export-csv "$work/times.csv" \
    -n npy "$(zelkpng npy "$work/cloud.npy")" -n npy-read "cat $work/cloud.npy" \
    -n text "$(zelkpng text "$work/lorenz.dat")" -n text-read "cat $work/lorenz.dat" -n text-lines "wc -l $work/lorenz.dat" \
    -n gnuplot-tenth "gnuplot $work/tenth.gp" > /dev/null
mean() { awk -F, -v n="$1" '$1 == n { printf "%.3f", $2 }' "$work/times.csv"; }
peak() { /usr/bin/time -o "$work/peak" -f %M "$@" > /dev/null 2>&1 < /dev/null; cat "$work/peak"; }
# shellcheck disable=SC2046
npy_peak=$(peak $(zelkpng npy "$work/cloud.npy"))
# shellcheck disable=SC2046
text_peak=$(peak $(zelkpng text "$work/lorenz.dat"))
gp_peak=$(peak gnuplot "$work/tenth.gp")

echo
echo "$runs runs each (hyperfine, mean), peak resident memory (/usr/bin/time)"
printf '%-46s %10s %14s\n' "" "time (s)" "peak (MB)"
printf '%-46s %10s %14s\n' "zelkpng --density, 10^8 points, .npy" "$(mean npy)" "$((npy_peak / 1024))"
printf '%-46s %10s %14s\n' "  beyond the mapped file" "" "$(( (npy_peak - npy_bytes / 1024) / 1024 ))"
printf '%-46s %10s\n' "  floor: reading the bytes (cat)" "$(mean npy-read)"
printf '%-46s %10s %14s\n' "  gnuplot, a tenth of them (10^7, with dots)" "$(mean gnuplot-tenth)" "$((gp_peak / 1024))"
printf '%-46s %10s %14s\n' "zelkpng --density, 10^7 points, text" "$(mean text)" "$((text_peak / 1024))"
printf '%-46s %10s\n' "  floor: reading the bytes (cat)" "$(mean text-read)"
printf '%-46s %10s\n' "  floor: counting the lines (wc -l)" "$(mean text-lines)"
echo "(goals: the .npy within 3 s and under 100 MB beyond the file; the text within 1.5 s)"
echo
if [ -x "$build/bench/screen_bench" ]; then
    head -c 120000128 "$work/cloud.npy" > /dev/null
    /usr/bin/python3 -c "
import numpy, sys
a = numpy.load(sys.argv[1], mmap_mode='r')
numpy.save(sys.argv[2], a[:10_000_000])" "$work/cloud.npy" "$work/ten.npy"
    "$build/bench/screen_bench" "$work/ten.npy" 20 --density 2>/dev/null | grep -v "^after data"
fi

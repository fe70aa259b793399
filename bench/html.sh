#!/bin/sh
# zelkhtml's pages turned in headless Chromium (software WebGL: SwiftShader,
# the CPU alone), side by side in one run with the same scenes drawn by
# three.js (from the npm registry, here only: the pages never fetch it):
#   - frame times while turning (3 degrees a frame, each frame drawn to the
#     end) for 10^5 points and a 200 by 200 surface (goal: within 33 ms),
#     and for 10^6 points (goal: within 100 ms);
#   - each page's size; for 10^6 points the goal is at most twice the size
#     of the points as 32-bit floats, plus the code.
#   bench/html.sh [frames]        (default 30 frames; needs a build: make)
set -e
cd "$(dirname "$0")/.."
frames=${1:-30}
build=${BUILD:-build}
programs="$build/programs"
[ -x "$programs/zelkhtml" ] || { echo "build first: make" >&2; exit 1; }
for tool in node npm chromium; do
    command -v $tool >/dev/null 2>&1 || { echo "missing: $tool (scripts/install-test-tools.sh --browser)" >&2; exit 1; }
done
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d /dev/shm/zelk-html.XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT

# The Lorenz attractor (as bench/million.sh), its first 10^5 points and all 10^6.
awk 'BEGIN { x = 1; y = 1; z = 1; dt = 0.001
    for (i = 0; i < 1000000; i++) {
        dx = 10 * (y - x); dy = x * (28 - z) - y; dz = x * y - 8 / 3 * z
        x += dt * dx; y += dt * dy; z += dt * dz
        printf "%.6f %.6f %.6f\n", x, y, z
    } }' > "$work/lorenz-1e6.dat"
head -n 100000 "$work/lorenz-1e6.dat" > "$work/lorenz-1e5.dat"
q="--batch --quiet"
"$programs/zelkhtml" "$work/lorenz-1e5.dat" --table $q --output "$work/points-1e5.html"
"$programs/zelkhtml" "$work/lorenz-1e6.dat" --table $q --output "$work/points-1e6.html"
"$programs/zelkhtml" --function 'sin(x)*cos(y)' --x-range -3,3 --y-range -3,3 --samples 200,200 --hidden $q \
    --output "$work/surface-200.html"
# The code alone: a page of two points.
printf '0 0 0\n1 1 1\n' > "$work/two.dat"
"$programs/zelkhtml" "$work/two.dat" $q --output "$work/code.html"

(cd "$work" && npm install --silent --no-save --no-audit --no-fund three@0.160.0 >/dev/null)
three="$work/node_modules/three/build/three.min.js"
for p in points-1e5 surface-200 points-1e6; do
    node bench/html_three.js "$work/$p.html" "$three" "$work/$p-three.html"
done

echo "frame times while turning, $frames frames each (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
node bench/html_frames.js "$frames" "$work/points-1e5.html" "$work/points-1e5-three.html" \
    "$work/surface-200.html" "$work/surface-200-three.html" "$work/points-1e6.html" "$work/points-1e6-three.html"
echo "goals: 10^5 points and the 200x200 surface within 33 ms a frame, 10^6 points within 100 ms"
code=$(wc -c < "$work/code.html")
size=$(wc -c < "$work/points-1e6.html")
floats=$((1000000 * 12))
echo "page of 10^6 points: $size bytes; goal at most $((2 * floats + code)) (twice $floats bytes of floats, plus $code of code)"
echo "three.js's build alone: $(wc -c < "$three") bytes"

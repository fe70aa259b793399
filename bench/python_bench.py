"""The Python module against matplotlib, side by side in one run (rounds
that take each in turn, the median of each):
  - a million points (a random walk) from numpy arrays to a PNG: zelk.plot
    against mplot3d's plot, savefig, at 8 by 6.25 inches and 150 dpi;
  - a 200 by 200 surface to SVG: zelk.surface with hidden lines against
    mplot3d's plot_wireframe of every row and column (whose lines are not
    hidden), savefig; and
    zelk's without hidden lines, the same work as matplotlib's.
The goal: zelk at most 0.1 of matplotlib's time for each.
    python3 bench/python_bench.py [runs]      (PYTHONPATH: the build's python folder)
"""

import os
import statistics
import sys
import tempfile
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import zelk  # noqa: E402

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
work = tempfile.mkdtemp(prefix="zelk-python-bench.", dir="/dev/shm" if os.access("/dev/shm", os.W_OK) else None)

walk = np.cumsum(np.random.default_rng(1).standard_normal((1_000_000, 3)), axis=0)
x, y, z = walk[:, 0], walk[:, 1], walk[:, 2]  # (strided views of one array: read where they lie)
X, Y = np.meshgrid(np.linspace(-3, 3, 200), np.linspace(-3, 3, 200))
Z = np.sin(X * Y / 2) * np.exp(-(X ** 2 + Y ** 2) / 8)


def zelk_million():
    zelk.plot(x, y, z, size=(8, 6.25), dpi=150).save(os.path.join(work, "zelk-million.png"))


def mpl_million():
    fig = plt.figure(figsize=(8, 6.25), dpi=150)
    ax = fig.add_subplot(projection="3d")
    ax.plot(x, y, z, linewidth=0.5)
    fig.savefig(os.path.join(work, "mpl-million.png"))
    plt.close(fig)


def zelk_surface():
    zelk.surface(X, Y, Z, hidden=True, size=(8, 6.25)).save(os.path.join(work, "zelk-surface.svg"))


def zelk_wireframe():
    zelk.surface(X, Y, Z, size=(8, 6.25)).save(os.path.join(work, "zelk-wireframe.svg"))


def mpl_surface():
    fig = plt.figure(figsize=(8, 6.25))
    ax = fig.add_subplot(projection="3d")
    # Every row and column, as zelk draws them (plot_wireframe's default
    # draws at most 50 of each: a quarter of the lines).
    ax.plot_wireframe(X, Y, Z, rstride=1, cstride=1, linewidth=0.5)
    fig.savefig(os.path.join(work, "mpl-surface.svg"))
    plt.close(fig)


pairs = [("a million points to PNG", zelk_million, mpl_million),
         ("200 by 200 surface, hidden lines, to SVG", zelk_surface, mpl_surface),
         ("the same, no line hidden (as plot_wireframe)", zelk_wireframe, mpl_surface)]
times = {f: [] for _, a, b in pairs for f in (a, b)}
for f in times:  # once each first: imports, fonts, caches
    f()
for _ in range(runs):
    for _, a, b in pairs:
        for f in (a, b):
            start = time.perf_counter()
            f()
            times[f].append(time.perf_counter() - start)

worst = 0
for name, a, b in pairs:
    za, mb = statistics.median(times[a]), statistics.median(times[b])
    worst = max(worst, za / mb)
    sizes = [os.path.getsize(os.path.join(work, n)) for n in os.listdir(work) if n.startswith(("zelk-", "mpl-"))]
    print("%-42s zelk %7.3f s   matplotlib %7.3f s   ratio %.3f (goal at most 0.1)  [median of %d]"
          % (name, za, mb, za / mb, runs))
for n in sorted(os.listdir(work)):
    print("  %-20s %10d bytes" % (n, os.path.getsize(os.path.join(work, n))))
    os.remove(os.path.join(work, n))
os.rmdir(work)
print("goal met" if worst <= 0.1 else "goal NOT met (worst ratio %.3f)" % worst)

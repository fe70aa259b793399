"""What the module's tests share: the programs to compare with, and the data
written as the table file a program reads."""

import os
import subprocess

import numpy as np
import pytest

import zelk

PROGRAMS = os.environ.get("ZELK_PROGRAMS",
                          os.path.join(os.path.dirname(__file__), "..", "..", "build", "programs"))


def write_table(fig, path):
    """The figure's pieces as a table file: a header naming the axes x, y, z
    (so that no first line can be taken for one), a blank line between a
    surface's rows, two between pieces; the numbers as Python writes them
    back to the same double."""
    with open(path, "w") as out:
        out.write("x y z\n")
        pieces = fig._ordered()
        for k, p in enumerate(pieces):
            if k:
                out.write("\n\n")
            x, y, z = (np.asarray(a) for a in p["arrays"])
            if p["rows"] == 1:
                x, y, z = (a.reshape(1, -1) for a in (x, y, z))
            rows, cols = p["rows"], p["cols"]
            for r in range(rows):
                if r:
                    out.write("\n")
                for c in range(cols):
                    out.write("%r %r %r\n" % (float(x[r, c]), float(y[r, c]), float(z[r, c])))
            # A later surface: its columns as lines too.
            if p["grid"] and p is not pieces[0]:
                for c in range(cols):
                    out.write("\n")
                    for r in range(rows):
                        out.write("%r %r %r\n" % (float(x[r, c]), float(y[r, c]), float(z[r, c])))


def run_program(fmt, args, data, output):
    """The program of this format run on the data file with these options; its output's bytes."""
    program = os.path.join(PROGRAMS, zelk.formats()[fmt])
    done = subprocess.run([program] + args + ["--table", "--batch", "--quiet", "--output", str(output), str(data)],
                          capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr.decode()
    with open(output, "rb") as f:
        return f.read()


@pytest.fixture
def program_bytes(tmp_path):
    """The bytes the program writes for the figure's data and options in this format."""
    def run(fig, fmt):
        data = tmp_path / "data.txt"
        write_table(fig, data)
        return run_program(fmt, fig.command_line(fmt), data, tmp_path / ("program." + fmt))
    return run

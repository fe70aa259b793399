"""A figure is the program's plot: each option the module takes, given as a
keyword, makes the same file, byte for byte, as the program given the same
option and a table file of the same numbers."""

import numpy as np
import pytest

import zelk
from zelk import _zelk


def helix(dtype=np.float64, n=120):
    t = np.linspace(0, 12, n)
    x, y, z = (np.cos(t) * 2).astype(dtype), (np.sin(t) * 2).astype(dtype), (t / 4 + 0.5).astype(dtype)
    x[n // 3] = np.nan  # a hole: the line breaks there
    return x, y, z


def bump(dtype=np.float64, rows=9, cols=12):
    X, Y = np.meshgrid(np.linspace(-2, 2, cols), np.linspace(-1.5, 1.5, rows))
    Z = np.exp(-X ** 2 - Y ** 2) * 2 + 0.25
    return X.astype(dtype), Y.astype(dtype), Z.astype(dtype)


def scene(dtype=np.float64):
    """A surface and a curve: what every option has something to act on."""
    return zelk.surface(*bump(dtype)).plot(*helix(dtype))


# Every keyword the module takes, with a value and the formats to try it in
# (None: the first of svg, ps, hp, hi, li, png, pdf whose program takes it).
CASES = [
    ({"title": "A bump, and a helix"}, None),
    ({"xlabel": "east"}, None),
    ({"ylabel": "north"}, None),
    ({"zlabel": "depth"}, None),
    ({"ticks": True}, ["ps"]),
    ({"ticks": False}, ["svg"]),
    ({"no_ticks": True}, ["png"]),
    ({"key": True}, None),
    ({"key": False}, None),
    ({"no_key": True}, None),
    ({"key_titles": ("bump", "helix")}, None),
    ({"key_titles": "one,two"}, ["ps"]),
    ({"view": (60, 30)}, ["svg", "png", "pdf", "ps"]),
    ({"view": (75.5, 200, 1.25)}, None),
    ({"equal_axes": True}, None),
    ({"log": "z"}, None),
    ({"log": "xz"}, ["ps"]),
    ({"utf8": True, "title": "Zürich"}, ["ps", "hp", "hi", "li"]),
    ({"eps": True}, ["ps"]),
    ({"color": True}, ["ps"]),
    ({"grid": True}, None),
    ({"grid": "9x12"}, None),
    ({"mesh": "rows"}, None),
    ({"mesh": "none", "hidden": True}, None),
    ({"hidden": True}, ["svg", "png", "pdf", "ps", "hp", "hi", "li"]),
    ({"color_by": "z"}, ["svg", "png", "pdf"]),
    ({"color_by": "x", "palette": "magma", "hidden": True}, None),
    ({"color_by": "z", "color": True}, ["ps"]),
    ({"max_points": 50}, None),
    ({"orientation": "landscape"}, ["ps", "li"]),
    ({"margins": (1.5, 1.5)}, ["ps", "hp", "li"]),
    ({"origin": (1, 2)}, ["hi"]),
    ({"size": (6, 4)}, ["svg", "png", "pdf", "ps"]),
    ({"size": "15cm,10cm"}, None),
    ({"velocity": 10}, ["hp", "hi"]),
    ({"plotter": "DMP-7"}, ["hi"]),
    ({"dpi": 50}, ["png"]),
    ({"density": "log"}, ["png"]),
    ({"no_fill": True}, ["svg", "png"]),
    ({"perspective": False}, None),
    ({"frame": False}, None),
    ({"drop_lines": True}, None),
    ({"cube": True}, None),
    ({"scale": 1.5}, None),
    ({"xlim": (-1, 1.5)}, None),
    ({"ylim": (-2,)}, None),
    ({"zlim": (0.3, 2.5)}, ["svg", "ps"]),
    ({"observer": (10, -20, 15)}, None),
    ({"style": ["121", "-32"]}, None),
    ({"style": 0x112}, ["ps"]),
]

ORDER = ["svg", "ps", "hp", "hi", "li", "png", "pdf"]


def formats_of(options, fmts):
    if fmts:
        return fmts
    for fmt in ORDER:
        program = zelk.formats()[fmt]
        if all(_zelk.takes(program, k.replace("_", "-")) for k in options
               if k.replace("_", "-") in zelk._LONG):
            return [fmt]
    raise AssertionError("no program takes %s" % options)


@pytest.mark.parametrize("options,fmt", [(o, f) for o, fs in CASES for f in formats_of(o, fs)],
                         ids=lambda v: ",".join(v) if isinstance(v, dict) else str(v))
def test_option_gives_the_programs_bytes(options, fmt, tmp_path, program_bytes):
    fig = scene().options(**options)
    out = tmp_path / ("module." + fmt)
    fig.save(out)
    assert out.read_bytes() == program_bytes(fig, fmt)


def test_every_option_a_figure_takes_is_in_the_table():
    tried = {k for options, _ in CASES for k in options}
    long_ones = {name.replace("-", "_") for name in zelk._LONG if name not in zelk._NOT_FOR_FIGURES}
    classic = set(zelk._CLASSIC) | set(zelk._CLASSIC_OFF) | set(zelk._CLASSIC_ON) | {"style"}
    assert (long_ones | classic) - tried == set()


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("fmt", ["svg", "png"])
def test_float32_and_float64_read_as_their_values(dtype, fmt, tmp_path, program_bytes):
    fig = scene(dtype).options(hidden=True)
    out = tmp_path / ("module." + fmt)
    fig.save(out)
    assert out.read_bytes() == program_bytes(fig, fmt)


def test_coordinates_of_mixed_kinds(tmp_path, program_bytes):
    # Each coordinate read as its own kind: float32 x beside float64 y and z.
    x, y, z = helix()
    fig = zelk.plot(x.astype(np.float32), y, z)
    out = tmp_path / "module.svg"
    fig.save(out)
    assert out.read_bytes() == program_bytes(fig, "svg")


def views(a):
    """The same values as other layouts: a transposed copy read back as the
    transpose, a slice with a step, a Fortran-ordered copy."""
    return {
        "contiguous": a,
        "transposed": np.ascontiguousarray(a.T).T,
        "strided": np.repeat(a, 2, axis=1)[:, ::2],
        "fortran": np.asfortranarray(a),
    }


@pytest.mark.parametrize("layout", ["contiguous", "transposed", "strided", "fortran"])
def test_any_layout_draws_the_same(layout, tmp_path):
    X, Y, Z = bump()
    plain = zelk.surface(X, Y, Z, hidden=True).to_bytes("svg")
    laid = [views(a)[layout] for a in (X, Y, Z)]
    assert zelk.surface(*laid, hidden=True).to_bytes("svg") == plain


@pytest.mark.parametrize("order", ["curve first", "two surfaces"])
def test_pieces_in_any_order(order, tmp_path, program_bytes):
    # The first surface is the grid whatever its place; a later one is
    # drawn as its rows and columns.
    if order == "curve first":
        fig = zelk.plot(*helix(), label="helix").surface(*bump(), label="bump", hidden=True)
    else:
        X, Y, Z = bump()
        fig = zelk.surface(X, Y, Z).surface(X + 5, Y, Z * 2, hidden=True)
    out = tmp_path / "module.svg"
    fig.save(out)
    assert out.read_bytes() == program_bytes(fig, "svg")


def test_one_dimensional_axes_of_a_surface_are_a_meshgrid():
    X, Y, Z = bump()
    assert zelk.surface(X[0], Y[:, 0], Z).to_bytes("svg") == zelk.surface(X, Y, Z).to_bytes("svg")


def test_integer_arrays_read_as_doubles():
    t = np.arange(10)
    as_int = zelk.plot(t, t * 2, t * t).to_bytes("svg")
    as_double = zelk.plot(t.astype(float), (t * 2).astype(float), (t * t).astype(float)).to_bytes("svg")
    assert as_int == as_double


@pytest.mark.parametrize("fmt", ["svg", "png", "pdf", "ps", "hp", "hi", "li"])
def test_curves_alone_give_the_programs_bytes(fmt, tmp_path, program_bytes):
    # No grid: a hard copy reads the arrays again to draw them, as the
    # program reads its file again.
    x, y, z = helix(np.float32)
    fig = zelk.plot(x, y, z, label="helix").plot(x[::2] * 2, y[::2], z[::2] + 1, label="wide", drop_lines=True)
    out = tmp_path / ("module." + fmt)
    fig.save(out)
    assert out.read_bytes() == program_bytes(fig, fmt)


def test_many_points_give_the_programs_bytes(tmp_path, program_bytes):
    # Enough points that the module measures their two halves side by side
    # (and the program reads the file's halves side by side), with a hole
    # where the halves meet and a second piece after the first.
    n = 300_000
    t = np.linspace(0, 600, n)
    x, y, z = np.cos(t) * (1 + t / 100), np.sin(t) * 3, t / 50
    x[(n + 1000) // 2] = np.nan
    curves = zelk.plot(x, y, z).plot(x[:1000] + 2, y[:1000], z[:1000])
    # A mesh's rows and columns: its grid found from the two halves' rows.
    mesh = zelk.surface(*bump(rows=301, cols=450))
    for name, fig in (("curves", curves), ("mesh", mesh)):
        out = tmp_path / (name + ".png")
        fig.save(out)
        assert out.read_bytes() == program_bytes(fig, "png"), name

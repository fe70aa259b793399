"""ZELK from Python: 3D plots of numpy arrays, drawn by the programs' devices.

    import numpy as np, zelk
    t = np.linspace(0, 20, 2000)
    fig = zelk.plot(np.cos(t), np.sin(t), t, title="helix", view=(60, 30))
    X, Y = np.meshgrid(np.linspace(-3, 3, 40), np.linspace(-3, 3, 40))
    fig.surface(X, Y, np.exp(-X**2 - Y**2), hidden=True)
    fig.save("helix.svg")            # any format by its extension
    png = fig.to_bytes("png")

The keyword arguments are the programs' options (the long options with _ for
-, and a few classic ones by name: see Figure.options); a figure is drawn
exactly as the program draws a table file of the same numbers with the same
options (Figure.command_line gives that command line).
"""

import html
import numbers
import os
import tempfile

import numpy as np

from . import _zelk

__all__ = ["Figure", "figure", "plot", "surface", "formats"]

# Options a figure cannot take: the data come from its arrays, its output
# is the file it is saved to, and it never asks or prints.
_NOT_FOR_FIGURES = {
    "help", "version", "table", "columns", "function", "parametric", "x-range", "y-range",
    "u-range", "v-range", "samples", "batch", "output", "quiet",
}
# The classic options by name: keyword -> (option, how many numbers).
_CLASSIC = {"xlim": ("-x", 2), "ylim": ("-y", 2), "zlim": ("-z", 2), "observer": ("-o", 3), "scale": ("-s", 1)}
# Keywords that are True by default and turn a classic option on when False.
_CLASSIC_OFF = {"perspective": "-p", "frame": "-f"}
# Keywords that turn a classic option on when True.
_CLASSIC_ON = {"drop_lines": "-t", "cube": "-s"}
# Long options whose False is an option of its own.
_NEGATED = {"ticks": "--no-ticks", "key": "--no-key"}

# Each long option and its value's form ("" none, "[...]" optional).
_LONG = {name: form for name, form, _needs in _zelk.long_options()}


def formats():
    """The file formats a figure can be written in: extension (no dot) -> program."""
    return {ext.lstrip("."): program for program, ext in _zelk.devices()}


def _number(v):
    """A number as the command line writes it: read back (atof, strtod) to the same double."""
    if isinstance(v, bool) or not isinstance(v, numbers.Real):
        raise ValueError("zelk: %r is not a number" % (v,))
    if isinstance(v, numbers.Integral):
        return str(int(v))
    return repr(float(v))


def _value(v):
    """A long option's value: text as it is, numbers and tuples of them joined by commas."""
    if isinstance(v, str):
        return v
    if isinstance(v, (tuple, list, np.ndarray)):
        return ",".join(_value(x) for x in v)
    return _number(v)


def _style(v):
    """A -m style: text as the command line writes it, or a number written in hex (0x112 is 112)."""
    if isinstance(v, str):
        return v
    if isinstance(v, numbers.Integral) and not isinstance(v, bool):
        return ("-%x" % -int(v)) if v < 0 else ("%x" % int(v))
    raise ValueError("zelk: style %r is neither text nor a whole number" % (v,))


def _coordinates(a, name):
    """An array as the drawing reads it: float32 and float64 in place, anything else as float64."""
    arr = np.asarray(a)
    if arr.dtype not in (np.float32, np.float64) or not arr.dtype.isnative:
        arr = np.asarray(arr, dtype=np.float64)
    if arr.ndim == 0:
        raise ValueError("zelk: %s is a single number, not an array" % name)
    return arr


class Figure:
    """One plot: pieces (curves and point sets, surfaces) and the options they are drawn with."""

    def __init__(self, **options):
        self._pieces = []  # dicts: arrays, rows, cols, grid, label, style
        self._options = {}
        self.options(**options)

    # ---- what is drawn ------------------------------------------------------------

    def plot(self, x, y, z, label=None, style=None, **options):
        """Points or a line through them (1-D arrays of one length; NaN breaks the line)."""
        arrays = [_coordinates(v, n) for v, n in ((x, "x"), (y, "y"), (z, "z"))]
        arrays = [a.reshape(-1) if a.ndim > 1 else a for a in arrays]
        n = arrays[0].shape[0]
        if any(a.shape[0] != n for a in arrays):
            raise ValueError("zelk: x, y and z differ in length (%s)" % ", ".join(str(a.shape[0]) for a in arrays))
        self._add(arrays, 1, n, False, label, style)
        return self.options(**options)

    def surface(self, X, Y, Z, label=None, style=None, **options):
        """A surface of 2-D arrays of one shape (rows by columns), as plot_surface takes them;
        X and Y may be 1-D (columns and rows, as meshgrid takes them)."""
        X, Y, Z = (_coordinates(v, n) for v, n in ((X, "X"), (Y, "Y"), (Z, "Z")))
        if Z.ndim != 2:
            raise ValueError("zelk: Z of a surface is a 2-D array (its shape is %s)" % (Z.shape,))
        if X.ndim == 1 and Y.ndim == 1:
            X, Y = np.meshgrid(X, Y)
        arrays = [X, Y, Z]
        if any(a.shape != Z.shape for a in arrays):
            raise ValueError("zelk: X, Y and Z of a surface differ in shape (%s)" % ", ".join(str(a.shape) for a in arrays))
        rows, cols = Z.shape
        self._add(arrays, rows, cols, True, label, style)
        return self.options(**options)

    def _add(self, arrays, rows, cols, grid, label, style):
        if label is not None and ("," in str(label)):
            raise ValueError("zelk: a label cannot hold a comma (%r)" % (label,))
        self._pieces.append(dict(arrays=arrays, rows=rows, cols=cols, grid=grid,
                                 label=None if label is None else str(label),
                                 style=None if style is None else _style(style)))

    def options(self, **options):
        """Sets options, as keywords: each long option of the programs by its name with _ for -
        (hidden=True, color_by='z', palette='viridis', view=(60, 30), title='...', log='z',
        size=(6, 4), dpi=150, ticks=False, key=False, key_titles=..., mesh='rows', ...), and the
        classic ones: perspective=False (-p), frame=False (-f), drop_lines=True (-t),
        cube=True (-s), scale=S (-s S), xlim=(lo, hi), ylim, zlim (-x -y -z), observer=(x, y, z)
        (-o), style=[...] (-m, one a piece).  None takes an option back."""
        for key, value in options.items():
            name = key.replace("_", "-")
            if key not in _CLASSIC and key not in _CLASSIC_OFF and key not in _CLASSIC_ON and key != "style":
                if name not in _LONG or name in _NOT_FOR_FIGURES:
                    raise ValueError("zelk: %s is not an option a figure takes" % key)
                if value is not None and not _LONG[name] and not isinstance(value, (bool, np.bool_)):
                    raise ValueError("zelk: %s is True or False" % key)
            if value is None:
                self._options.pop(key, None)
            else:
                self._options[key] = value
        return self

    # ---- the command line -----------------------------------------------------------

    def _ordered(self):
        # The first surface comes first: the data's first piece is the grid
        # that hides (--hidden) and is coloured (--color-by).  Later surfaces
        # are drawn as their rows and columns.
        first = next((p for p in self._pieces if p["grid"]), None)
        return ([first] if first else []) + [p for p in self._pieces if p is not first]

    def command_line(self, fmt="svg"):
        """The options the program of this format is given (before the output's name)."""
        fmt = fmt.lower().lstrip(".")
        program = self._program(fmt)
        args = []
        for key, value in self._options.items():
            if key == "style":
                continue
            if key in _CLASSIC:
                option, most = _CLASSIC[key]
                values = list(value) if isinstance(value, (tuple, list, np.ndarray)) else [value]
                if not 1 <= len(values) <= most:
                    raise ValueError("zelk: %s takes at most %d numbers" % (key, most))
                args += [option] + [_number(v) for v in values]
            elif key in _CLASSIC_OFF:
                if not value:
                    args.append(_CLASSIC_OFF[key])
            elif key in _CLASSIC_ON:
                if value:
                    args.append(_CLASSIC_ON[key])
            else:
                name = key.replace("_", "-")
                if not _LONG[name]:
                    if value:
                        args.append("--" + name)
                    elif name in _NEGATED:
                        args.append(_NEGATED[name])
                elif value is True and _LONG[name].startswith("["):
                    args.append("--" + name)  # its value is optional
                else:
                    args.append("--%s=%s" % (name, _value(value)))
                if not _zelk.takes(program, name):
                    raise ValueError("zelk: %s is not an option of %s (the .%s format)" % (key, program, fmt))
        pieces = self._ordered()
        styles = self._options.get("style")
        if styles is not None:
            styles = [_style(s) for s in (styles if isinstance(styles, (list, tuple)) else [styles])]
        elif any(p["style"] is not None for p in pieces):
            if any(p["style"] is None for p in pieces):
                raise ValueError("zelk: give every piece a style, or none")
            styles = [p["style"] for p in pieces]
        if styles:
            args += ["-m"] + styles
        if "key_titles" not in self._options and any(p["label"] is not None for p in pieces):
            names = [p["label"] if p["label"] is not None else "set %d" % (i + 1) for i, p in enumerate(pieces)]
            args.append("--key-titles=" + ",".join(names))
        return args

    # ---- the output -------------------------------------------------------------------

    def _program(self, fmt):
        fmt = fmt.lower().lstrip(".")
        known = formats()
        if fmt not in known:
            raise ValueError("zelk: no format .%s (these are: %s)" % (fmt, ", ".join(sorted(known))))
        return known[fmt]

    def save(self, path, format=None):
        """Writes the figure to `path`, in the format its extension names (or `format`)."""
        path = os.fspath(path)
        fmt = format or os.path.splitext(path)[1]
        if not fmt:
            raise ValueError("zelk: %s has no extension to name its format (give format=)" % path)
        if not self._pieces:
            raise ValueError("zelk: the figure has nothing to draw")
        program = self._program(fmt)
        args = self.command_line(fmt) + ["--table", "--batch", "--quiet", "--output", path]
        pieces = []
        for p in self._ordered():
            x, y, z = p["arrays"]
            pieces.append((x, y, z, p["rows"], p["cols"], p["grid"] and p is not self._ordered()[0]))
        _zelk.render(program, args, pieces)

    def to_bytes(self, format="png"):
        """The figure's file in this format, as bytes."""
        with tempfile.TemporaryDirectory(prefix="zelk-") as folder:
            path = os.path.join(folder, "figure." + format.lower().lstrip("."))
            self.save(path)
            with open(path, "rb") as f:
                return f.read()

    # ---- a notebook ---------------------------------------------------------------------

    def _repr_svg_(self):
        return self.to_bytes("svg").decode("utf-8") if self._pieces else None

    def _repr_png_(self):
        return self.to_bytes("png") if self._pieces else None

    def _repr_html_(self):
        # The turning page, where the build has the device that writes it.
        if not self._pieces or "html" not in formats():
            return None
        page = self.to_bytes("html").decode("utf-8")
        return ('<iframe style="border:none;width:100%%;height:520px" srcdoc="%s"></iframe>'
                % html.escape(page, quote=True))


def figure(**options):
    """An empty figure with these options."""
    return Figure(**options)


def plot(x, y, z, **options):
    """A figure of points or a line through them: see Figure.plot and Figure.options."""
    return Figure().plot(x, y, z, **options)


def surface(X, Y, Z, **options):
    """A figure of a surface: see Figure.surface and Figure.options."""
    return Figure().surface(X, Y, Z, **options)

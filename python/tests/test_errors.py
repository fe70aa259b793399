"""Bad input ends in a Python exception with the program's message, and
nothing is printed: not on standard output, not on standard error (the file
descriptors themselves are captured), whether the figure is drawn or not."""

import os

import numpy as np
import pytest

import zelk

LINE = (np.array([0.0, 1.0, 2.0]), np.array([0.0, 1.0, 0.5]), np.array([1.0, 2.0, 3.0]))
nan = np.nan

CASES = [
    # (what is drawn, its options, the exception, what its message says)
    (LINE, {"view": "sixty"}, ValueError, '--view: "sixty": two or three numbers'),
    (LINE, {"view": (60, 30, -1)}, ValueError, "--view"),
    (LINE, {"palette": "rainbow"}, ValueError, '--palette: "rainbow": viridis'),
    (LINE, {"log": "w"}, ValueError, "--log"),
    (LINE, {"mesh": "diagonal"}, ValueError, "--mesh"),
    (LINE, {"color_by": "t"}, ValueError, "--color-by"),
    (LINE, {"max_points": 0}, ValueError, "--max-points"),
    (LINE, {"xlim": (5, 3)}, ValueError, "-x 5 3: the x range is inverted"),
    (LINE, {"scale": -1}, ValueError, "-s -1: the scale must be a positive number"),
    (LINE, {"color_by": "z"}, ValueError, "--color-by: the data are no grid"),
    (LINE, {"dpi": 100}, ValueError, "dpi is not an option of zelksvg"),
    (LINE, {"size": (100, 100)}, ValueError, "--size"),
    (LINE, {"shading": True}, ValueError, "shading is not an option a figure takes"),
    (LINE, {"output": "x.svg"}, ValueError, "output is not an option a figure takes"),
    (LINE, {"xlim": (1, 2, 3)}, ValueError, "xlim takes at most 2 numbers"),
    (LINE, {"hidden": "yes"}, ValueError, "hidden is True or False"),
    (LINE, {"title": True}, ValueError, "not a number"),
    (([1.0], [1.0], [1.0]), {}, ValueError, "no data points found"),
    (([nan, nan], [1.0, 2.0], [1.0, 2.0]), {}, ValueError, "no data points found"),
    (([1.0, 1.0], [1.0, 1.0], [1.0, 1.0]), {}, ValueError, "can't size the plot"),
    (([-1.0, -2.0], [1.0, 2.0], [1.0, 2.0]), {"log": "x"}, ValueError, "no data points found"),
    (([1.0, 2.0], [1.0, 2.0], [1.0, 2.0, 3.0]), {}, ValueError, "x, y and z differ in length"),
    ((5.0, 6.0, 7.0), {}, ValueError, "x is a single number"),
    ((["a", "b"], [1.0, 2.0], [1.0, 2.0]), {}, ValueError, "could not convert"),
]


@pytest.mark.parametrize("data,options,error,message", CASES,
                         ids=[str(c[1]) if c[1] else c[3] for c in CASES])
def test_bad_input_raises_and_prints_nothing(data, options, error, message, tmp_path, capfd):
    with pytest.raises(error) as raised:
        zelk.plot(*data, **options).save(tmp_path / "plot.svg")
    assert message in str(raised.value)
    assert capfd.readouterr() == ("", "")
    assert not (tmp_path / "plot.svg").exists()  # no file is made


@pytest.mark.parametrize("target,message", [("missing-folder/plot.svg", "No such file or directory"),
                                            ("folder.png", "folder.png")])
def test_an_output_that_cannot_be_written_is_an_oserror(target, message, tmp_path, capfd):
    (tmp_path / "folder.png").mkdir()  # a folder where the file would go
    with pytest.raises(OSError) as raised:
        zelk.plot(*LINE).save(str(tmp_path) + "/" + target)
    assert message in str(raised.value)
    assert capfd.readouterr() == ("", "")


def test_unknown_format_is_a_valueerror(tmp_path, capfd):
    with pytest.raises(ValueError, match=r"no format \.gif"):
        zelk.plot(*LINE).save(tmp_path / "plot.gif")
    with pytest.raises(ValueError, match="has no extension"):
        zelk.plot(*LINE).save(tmp_path / "plot")
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("options", [{}, {"xlim": (10, 20)}, {"log": "z", "title": "log"}, {"hidden": False}])
def test_a_plot_prints_nothing(options, tmp_path, capfd):
    # (Points outside the ranges, or below 0 on a logarithmic axis, are
    # left out in silence: the program says so on standard error.)
    x, y, z = LINE
    zelk.plot(x, y, z - 1.5, **options).save(tmp_path / "plot.svg")
    zelk.plot(x, y, z - 1.5, **options).to_bytes("png")
    assert capfd.readouterr() == ("", "")
    assert (tmp_path / "plot.svg").stat().st_size > 0


def test_the_process_goes_on_after_an_error(tmp_path):
    # Nothing ends the process: a later figure draws as if none had failed.
    good = zelk.plot(*LINE).to_bytes("svg")
    for _ in range(3):
        with pytest.raises(ValueError):
            zelk.plot(*LINE, view="x").to_bytes("svg")
        with pytest.raises(OSError):
            zelk.plot(*LINE).save(tmp_path / "missing" / "plot.svg")
    assert zelk.plot(*LINE).to_bytes("svg") == good
    assert os.listdir(tmp_path) == []  # nothing left behind

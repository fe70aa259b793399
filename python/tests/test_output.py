"""What a figure writes reads back in the formats' own tools: the SVG is
valid XML (and valid SVG 1.1 where the DTD is installed) holding the texts
asked for, the PNG has the size asked for and ink where the plot is; a
notebook gets the same files."""

import io
import os
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image

import zelk

SVG_DTD = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-20110816/svg11.dtd"


def helix_figure(**options):
    t = np.linspace(0, 20, 400)
    return zelk.plot(np.cos(t), np.sin(t), t, **options)


def bump_figure(**options):
    X, Y = np.meshgrid(np.linspace(-3, 3, 30), np.linspace(-3, 3, 25))
    return zelk.surface(X, Y, np.exp(-X ** 2 - Y ** 2), **options)


@pytest.mark.skipif(not shutil.which("xmllint"), reason="xmllint is not installed")
@pytest.mark.parametrize("fig", [helix_figure(title="Helix & <more>"), bump_figure(hidden=True, color_by="z")],
                         ids=["helix", "coloured surface"])
def test_svg_reads_back(fig, tmp_path):
    out = tmp_path / "plot.svg"
    fig.save(out)
    args = ["xmllint", "--noout", "--nonet"]
    if os.path.exists(SVG_DTD):
        args += ["--dtdvalid", SVG_DTD]
    done = subprocess.run(args + [str(out)], capture_output=True)
    assert done.returncode == 0, done.stderr.decode()


def test_svg_holds_the_title_and_axis_titles():
    svg = helix_figure(title="Helix & <more>", xlabel="east", zlabel="depth").to_bytes("svg").decode()
    assert "Helix &amp; &lt;more&gt;" in svg
    assert "east" in svg and "depth" in svg


def ink(png):
    """The image's size and how many of its pixels are not the white page."""
    image = Image.open(io.BytesIO(png)).convert("RGB")
    pixels = np.asarray(image)
    return image.size, int(np.count_nonzero((pixels < 250).any(axis=2)))


@pytest.mark.parametrize("size,dpi,pixels", [((6, 4), 50, (300, 200)), ((3, 3), 100, (300, 300)),
                                             ("800px,600px", None, (800, 600))])
def test_png_has_the_size_asked_for_and_ink(size, dpi, pixels):
    fig = helix_figure(size=size, dpi=dpi)
    got, inked = ink(fig.to_bytes("png"))
    assert got == pixels
    # Drawn: some ink, but far from all of the page.
    assert 0.002 * pixels[0] * pixels[1] < inked < 0.5 * pixels[0] * pixels[1]


def test_png_ink_grows_with_what_is_drawn():
    _, helix_ink = ink(helix_figure(size=(4, 4), dpi=60, ticks=False).to_bytes("png"))
    _, coloured_ink = ink(bump_figure(size=(4, 4), dpi=60, ticks=False, color_by="z").to_bytes("png"))
    assert coloured_ink > 2 * helix_ink  # filled faces cover far more than a line


def test_save_writes_the_format_its_extension_names(tmp_path):
    fig = helix_figure()
    magic = {"svg": b"<?xml", "png": b"\x89PNG", "pdf": b"%PDF-", "ps": b"%!PS"}
    for fmt, start in magic.items():
        fig.save(tmp_path / ("plot." + fmt))
        assert (tmp_path / ("plot." + fmt)).read_bytes().startswith(start), fmt
        assert fig.to_bytes(fmt) == (tmp_path / ("plot." + fmt)).read_bytes()
    fig.save(tmp_path / "no-extension", format="svg")
    assert (tmp_path / "no-extension").read_bytes() == fig.to_bytes("svg")


def test_a_notebook_shows_the_figure():
    fig = bump_figure(hidden=True)
    assert fig._repr_svg_() == fig.to_bytes("svg").decode()
    assert fig._repr_png_() == fig.to_bytes("png")
    page = fig._repr_html_()
    if "html" in zelk.formats():
        assert page.startswith("<iframe") and "srcdoc=" in page
    else:
        assert page is None  # (the notebook shows the SVG or the PNG)


def test_an_empty_figure_shows_nothing_and_saves_nothing(tmp_path):
    fig = zelk.figure(title="empty")
    assert fig._repr_svg_() is None and fig._repr_png_() is None
    with pytest.raises(ValueError, match="nothing to draw"):
        fig.save(tmp_path / "empty.svg")

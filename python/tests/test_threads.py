"""Figures drawn from several threads at once: the same arrays give the same
bytes on every thread as on one, and the drawing lets other Python threads
run (the interpreter's lock is released while the library works)."""

import threading
import time

import numpy as np
import pytest

import zelk


def shared_arrays():
    X, Y = np.meshgrid(np.linspace(-3, 3, 60), np.linspace(-2, 2, 50))
    return X, Y, np.sin(X) * np.cos(Y)


@pytest.mark.parametrize("fmt", ["svg", "png", "ps"])
def test_the_same_array_from_two_threads_gives_the_same_bytes(fmt):
    X, Y, Z = shared_arrays()
    alone = zelk.surface(X, Y, Z, hidden=True).to_bytes(fmt)
    results = [None] * 4
    start = threading.Barrier(len(results))

    def draw(k):
        start.wait()
        results[k] = zelk.surface(X, Y, Z, hidden=True).to_bytes(fmt)

    threads = [threading.Thread(target=draw, args=(k,)) for k in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == alone for r in results)


def test_other_threads_run_while_a_figure_is_drawn():
    # A counter thread keeps counting while the main thread draws a large
    # figure: with the lock held through the drawing it would stand still.
    X, Y = np.meshgrid(np.linspace(-3, 3, 100), np.linspace(-3, 3, 100))
    fig = zelk.surface(X, Y, np.sin(X * Y), hidden=True)
    counted = [0]
    drawing = threading.Event()
    done = threading.Event()

    def count():
        while not done.is_set():
            if drawing.is_set():
                counted[0] += 1
            time.sleep(0)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        drawing.set()
        fig.to_bytes("svg")
    finally:
        done.set()
        counter.join()
    assert counted[0] > 100

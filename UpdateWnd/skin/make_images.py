#!/usr/bin/env python3
"""Draws the updater's own skin images: btn/min_btn.png, the title bar's minimise button.

Run from anywhere: `python3 UpdateWnd/skin/make_images.py`; same bytes on every run (helpers in
common/skin/pngdraw.py).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ beside pngdraw.py: the skin archive would take it
sys.path.insert(0, os.path.join(HERE, "..", "..", "common", "skin"))

from pngdraw import CLEAR, WHITE, distance_to_segment, opaque, render, write_png  # noqa: E402


def minimise_button():
    # A white bar as wide and as thick as the strokes of the close button's X (common/skin),
    # half a pixel below the X's middle: centred on pixel row 10, which it covers fully, so it
    # stays sharp.
    w, h = 20, 20

    def shade(x, y):
        return opaque(WHITE) if distance_to_segment(x, y, 6, 10.5, 14, 10.5) <= 0.8 else CLEAR

    return w, h, render(w, h, shade)


def main():
    images = {
        "btn/min_btn.png": minimise_button(),
    }
    for name, (w, h, pixels) in images.items():
        write_png(os.path.join(HERE, name), w, h, pixels)


if __name__ == "__main__":
    main()

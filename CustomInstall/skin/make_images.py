#!/usr/bin/env python3
"""Draws the uninstaller's own skin images: the wizard window's background (bk/main_bk.png), the
"finished" picture (bk/unins_end_lab.png) and the two button faces (btn/nor_btn.png,
btn/hot_btn.png).

Run from anywhere: `python3 CustomInstall/skin/make_images.py`; same bytes on every run (helpers
in common/skin/pngdraw.py).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ beside pngdraw.py: the skin archive would take it
sys.path.insert(0, os.path.join(HERE, "..", "..", "common", "skin"))

from pngdraw import (ACCENT, ACCENT_DARK, ACCENT_LIGHT, BODY, BODY_EDGE, CLEAR,  # noqa: E402
                     SECOND_EDGE, SECOND_FILL, SUCCESS, WHITE, bordered_box, inside_circle,
                     on_polyline, opaque, render, vertical_gradient, write_png)

HEADER = 140  # height of the blue header band (title bar included)


def window_background():
    # 60 x 170, drawn nine-slice with corner 10,140,10,10 into the 640 x 400 wizard: the header
    # band goes from the accent blue at the top to a lighter blue at its foot, the body is white;
    # each has a 1-pixel edge. The colours only change by row, so stretching sideways is exact.
    w, h = 60, HEADER + 30
    band = vertical_gradient(ACCENT, ACCENT_LIGHT, 0, HEADER)

    def shade(x, y):
        edge = x < 1 or y < 1 or x >= w - 1 or y >= h - 1
        if y < HEADER:
            return opaque(ACCENT_DARK if edge else band(y))
        return opaque(BODY_EDGE if edge else BODY)

    return w, h, render(w, h, shade)


def finished_picture():
    # 72 x 72: a green disc with a white check mark.
    w, h = 72, 72
    check = [(21.0, 37.0), (31.5, 47.5), (51.0, 27.5)]

    def shade(x, y):
        if not inside_circle(x, y, 36, 36, 35.5):
            return CLEAR
        return opaque(WHITE if on_polyline(x, y, check, 3.4) else SUCCESS)

    return w, h, render(w, h, shade)


def button_face(fill, edge):
    # 40 x 36, drawn nine-slice with corner 6,6,6,6 into the 200 x 36 buttons.
    w, h = 40, 36
    return w, h, bordered_box(w, h, 4, fill, edge)


def main():
    images = {
        "bk/main_bk.png": window_background(),
        "bk/unins_end_lab.png": finished_picture(),
        "btn/nor_btn.png": button_face(SECOND_FILL, SECOND_EDGE),  # secondary, dark text
        "btn/hot_btn.png": button_face(ACCENT, ACCENT_DARK),       # primary, white text
    }
    for name, (w, h, pixels) in images.items():
        write_png(os.path.join(HERE, name), w, h, pixels)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the skin images both programs carry besides the prompt's: the product mark of the title
bars (bk/title_logo.png) and the progress-bar fill (bk/unins_pro_bk.png).

Run from anywhere: `python3 common/skin/make_shared_images.py`; same bytes on every run.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ beside pngdraw.py: the skin archive would take it
sys.path.insert(0, HERE)

from pngdraw import (ACCENT, ACCENT_LIGHT, CLEAR, WHITE, inside_circle,  # noqa: E402
                     inside_polygon, inside_round_rect, opaque, render, vertical_gradient,
                     write_png)

# A lightning bolt, in the 22 x 22 mark.
BOLT = [(13.0, 5.0), (6.6, 12.4), (10.6, 12.4), (9.0, 17.2), (15.4, 9.6), (11.4, 9.6)]


def title_logo():
    # White on the accent-blue title band: a rounded-square outline around a lightning bolt.
    w, h = 22, 22

    def shade(x, y):
        if inside_polygon(x, y, BOLT):
            return opaque(WHITE)
        if inside_round_rect(x, y, 2, 2, 20, 20, 5) and \
                not inside_round_rect(x, y, 3.6, 3.6, 18.4, 18.4, 3.4):
            return opaque(WHITE)
        return CLEAR

    return w, h, render(w, h, shade)


def progress_fill():
    # Drawn nine-slice with corner 0,0,5,0 from x = 0 to the progress: the right 5 pixels are the
    # rounded end, the rest is stretched sideways, so only the rows change colour.
    w, h = 24, 9
    colour = vertical_gradient(ACCENT_LIGHT, ACCENT, 0, h)
    cap_x = w - h / 2.0

    def shade(x, y):
        if x < cap_x or inside_circle(x, y, cap_x, h / 2.0, h / 2.0):
            return opaque(colour(y))
        return CLEAR

    return w, h, render(w, h, shade)


def main():
    images = {
        "bk/title_logo.png": title_logo(),
        "bk/unins_pro_bk.png": progress_fill(),
    }
    for name, (w, h, pixels) in images.items():
        write_png(os.path.join(HERE, name), w, h, pixels)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the prompt window's skin images (bk/child_wnd_bk.png and the three buttons under btn/).

Run from anywhere: `python3 common/skin/make_prompt_images.py`. The output is byte for byte the
same on every run (drawing helpers in pngdraw.py beside this script), so the committed PNGs can be
checked against the script.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ beside pngdraw.py: the skin archive would take it
sys.path.insert(0, HERE)

from pngdraw import (ACCENT, ACCENT_DARK, BODY, BODY_EDGE, SECOND_EDGE, SECOND_FILL,  # noqa: E402
                     bordered_box, distance_to_segment, render, write_png)


def window_background():
    # 60 x 90 with a 40-pixel title band; drawn nine-slice with borders 10, 40, 10, 10.
    w, h = 60, 90

    def shade(x, y):
        edge = x < 1 or y < 1 or x >= w - 1 or y >= h - 1
        if y < 40:
            return ACCENT_DARK + (1.0,) if edge else ACCENT + (1.0,)
        return BODY_EDGE + (1.0,) if edge else BODY + (1.0,)

    return w, h, render(w, h, shade)


def close_button():
    w, h = 20, 20

    def shade(x, y):
        d = min(distance_to_segment(x, y, 6, 6, 14, 14), distance_to_segment(x, y, 14, 6, 6, 14))
        return (255, 255, 255, 1.0 if d <= 0.8 else 0.0)

    return w, h, render(w, h, shade)


def flat_button(fill, edge):
    w, h = 100, 30
    return w, h, bordered_box(w, h, 3, fill, edge)


def main():
    images = {
        "bk/child_wnd_bk.png": window_background(),
        "btn/close_btn.png": close_button(),
        "btn/download_new_version_btn.png": flat_button(ACCENT, ACCENT_DARK),
        "btn/chat_official_btn.png": flat_button(SECOND_FILL, SECOND_EDGE),
    }
    for name, (w, h, pixels) in images.items():
        write_png(os.path.join(HERE, name), w, h, pixels)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the uninstaller's program icon, remover.ico: a white waste bin on the rounded
accent-blue tile the updater's icon also has. Thirteen images (see ICON_IMAGES in
common/skin/pngdraw.py).

Run from anywhere: `python3 CustomInstall/res/make_icon.py`; same bytes on every run.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ beside pngdraw.py: the skin archive would take it
sys.path.insert(0, os.path.join(HERE, "..", "..", "common", "skin"))

from pngdraw import inside_polygon, inside_round_rect, on_polyline, write_icon  # noqa: E402

BODY = [(80, 104), (176, 104), (166, 204), (90, 204)]  # narrower at the foot


def waste_bin(u, v, k):
    # Lid, with its handle; the handle's hole is left out where it would be under two pixels.
    if inside_round_rect(u, v, 62, 76, 194, 96, 8):
        return True
    if inside_round_rect(u, v, 102, 52, 154, 80, 10):
        return k * 20 < 1.5 or not inside_round_rect(u, v, 114, 64, 142, 80, 2)
    # Body and, from 32 pixels up, three slots in it showing the tile.
    if not inside_polygon(u, v, BODY):
        return False
    if k * 256 < 32:
        return True
    half = max(7.0, 0.7 / k)
    return not any(on_polyline(u, v, [(x, 128), (x, 180)], half) for x in (106, 128, 150))


def main():
    write_icon(os.path.join(HERE, "remover.ico"), waste_bin)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the updater's program icon, update.ico: a white circular arrow on the rounded
accent-blue tile the uninstaller's icon also has. Thirteen images (see ICON_IMAGES in
common/skin/pngdraw.py).

Run from anywhere: `python3 UpdateWnd/res/make_icon.py`; same bytes on every run.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ beside pngdraw.py: the skin archive would take it
sys.path.insert(0, os.path.join(HERE, "..", "..", "common", "skin"))

from pngdraw import inside_circle, inside_polygon, on_arc, point_on_circle, write_icon  # noqa: E402

CENTRE, RADIUS = 128.0, 64.0
START, SWEEP = -60.0, 270.0  # degrees, clockwise on screen; the gap is at the top right


def circular_arrow(u, v, k):
    half = max(13.0, 1.0 / k)  # half the stroke, never under a pixel
    if on_arc(u, v, CENTRE, CENTRE, RADIUS, half, START, SWEEP):
        return True
    sx, sy = point_on_circle(CENTRE, CENTRE, RADIUS, START)
    if inside_circle(u, v, sx, sy, half):  # round start
        return True
    # Arrowhead at the end: its base across the stroke, its tip on the circle further round.
    wing, length = 2.7 * half, 2.9 * half
    end = START + SWEEP
    ex, ey = point_on_circle(CENTRE, CENTRE, RADIUS, end)
    nx, ny = math.cos(math.radians(end)), math.sin(math.radians(end))
    tip = point_on_circle(CENTRE, CENTRE, RADIUS, end + math.degrees(length / RADIUS))
    head = [(ex + nx * wing, ey + ny * wing), tip, (ex - nx * wing, ey - ny * wing)]
    return inside_polygon(u, v, head)


def main():
    write_icon(os.path.join(HERE, "update.ico"), circular_arrow)


if __name__ == "__main__":
    main()

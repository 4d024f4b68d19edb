#!/usr/bin/env python3
"""Draws the prompt window's skin images (bk/child_wnd_bk.png and the three buttons under btn/).

Run from anywhere: `python3 common/skin/make_prompt_images.py`. The output is byte for byte the
same on every run (plain zlib PNG writer, 4x4 supersampling for smooth edges), so the committed
PNGs can be checked against the script.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

ACCENT = (0x2F, 0x6F, 0xED)        # title band and the main button
ACCENT_DARK = (0x25, 0x5B, 0xC9)   # its edge
BODY = (0xFF, 0xFF, 0xFF)
BODY_EDGE = (0xD3, 0xD8, 0xE0)
SECOND_FILL = (0xF4, 0xF6, 0xF9)   # the second button
SECOND_EDGE = (0xC4, 0xCB, 0xD5)


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) in floats for a sample point; averaged over 4x4 samples."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(4):
                for sx in range(4):
                    r, g, b, a = shade(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / 16
            if alpha > 0:
                colour = tuple(int(round(c / acc[3])) for c in acc[:3])
            else:
                colour = (0, 0, 0)
            row.append(colour + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def inside_round_rect(x, y, left, top, right, bottom, radius):
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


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

    def distance_to_segment(x, y, ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy))

    def shade(x, y):
        d = min(distance_to_segment(x, y, 6, 6, 14, 14), distance_to_segment(x, y, 14, 6, 6, 14))
        return (255, 255, 255, 1.0 if d <= 0.8 else 0.0)

    return w, h, render(w, h, shade)


def flat_button(fill, edge):
    w, h = 100, 30

    def shade(x, y):
        if not inside_round_rect(x, y, 0, 0, w, h, 3):
            return (0, 0, 0, 0.0)
        if not inside_round_rect(x, y, 1, 1, w - 1, h - 1, 2):
            return edge + (1.0,)
        return fill + (1.0,)

    return w, h, render(w, h, shade)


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

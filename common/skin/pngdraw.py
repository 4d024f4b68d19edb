"""Small drawing kit for the skin pictures and the program icons (Python standard library only).

A picture is drawn by a shade function: shade(x, y) gives the colour (r, g, b, a), a from 0.0 to
1.0, at one sample point in pixel coordinates (0, 0 is the top-left corner of the top-left pixel).
render() averages 4x4 samples per pixel, which gives smooth edges; the shapes below only answer
"is this point inside", so a shade function is a chain of tests from the topmost shape down.

Everything is plain arithmetic in a fixed order and the PNG/ICO writers take no time stamps, so a
script gives the same bytes on every run.

Other scripts import this module through sys.path, from their own location, e.g.
    sys.path.insert(0, os.path.join(HERE, "..", "..", "common", "skin"))
"""
import math
import os
import struct
import zlib

# The look shared by both programs (the prompt window's colours).
ACCENT = (0x2F, 0x6F, 0xED)        # title bands, primary buttons, progress
ACCENT_DARK = (0x25, 0x5B, 0xC9)   # their 1-pixel edge
ACCENT_LIGHT = (0x4A, 0x88, 0xF3)  # the light end of the accent gradients
BODY = (0xFF, 0xFF, 0xFF)
BODY_EDGE = (0xD3, 0xD8, 0xE0)
SECOND_FILL = (0xF4, 0xF6, 0xF9)   # secondary buttons
SECOND_EDGE = (0xC4, 0xCB, 0xD5)
SUCCESS = (0x2D, 0xB3, 0x6F)       # "done" green
WHITE = (0xFF, 0xFF, 0xFF)

CLEAR = (0, 0, 0, 0.0)


# ---------------------------------------------------------------- files

def png_bytes(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0..255. Returns the PNG file (8-bit RGBA)."""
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
    return png


def write_file(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_png(path, width, height, pixels):
    write_file(path, png_bytes(width, height, pixels))


def _and_mask(size, pixels):
    """1 bit per pixel, bottom-up, rows padded to 4 bytes; a set bit is a see-through pixel."""
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(pixels):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                line[x >> 3] |= 0x80 >> (x & 7)
        out += line
    return bytes(out)


def _dib_header(size, bits, image_bytes, colours):
    # BITMAPINFOHEADER; an icon's height counts the colour bits and the mask, hence twice the size.
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, image_bytes, 0, 0,
                       colours, 0)


def _dib32(size, pixels):
    colour = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask = _and_mask(size, pixels)
    return _dib_header(size, 32, len(colour) + len(mask), 0) + bytes(colour) + mask


def _palette(pixels):
    """Colours of the opaque pixels, cut to fewer levels per channel until they fit in 255
    (index 0 stays for the see-through pixels). Returns (palette, quantise function)."""
    for shift in range(8):
        def quantise(c, shift=shift):
            half = (1 << shift) >> 1
            return tuple(min(255, ((v + half) >> shift) << shift) for v in c)
        colours = sorted({quantise(p[:3]) for row in pixels for p in row if p[3] >= 128})
        if len(colours) <= 255:
            return [(0, 0, 0)] + colours, quantise
    raise ValueError("no palette")


def _dib8(size, pixels):
    palette, quantise = _palette(pixels)
    index = {c: i for i, c in enumerate(palette)}
    table = bytearray()
    for r, g, b in palette + [(0, 0, 0)] * (256 - len(palette)):
        table += bytes((b, g, r, 0))
    stride = ((size + 3) // 4) * 4
    colour = bytearray()
    for row in reversed(pixels):
        line = bytearray(stride)
        for x, p in enumerate(row):
            line[x] = index[quantise(p[:3])] if p[3] >= 128 else 0
        colour += line
    mask = _and_mask(size, pixels)
    return _dib_header(size, 8, len(colour) + len(mask), 256) + bytes(table) + bytes(colour) + mask


def ico_bytes(images):
    """images: list of (size, bits, pixels) with bits 32 or 8. A 32-bit image of 64 x 64 or more is
    stored PNG-compressed (as Windows Vista and later read them), the others as DIBs with an AND
    mask. Returns the .ico file."""
    blobs = []
    for size, bits, pixels in images:
        if size >= 64 and bits == 32:
            blobs.append(png_bytes(size, size, pixels))
        elif bits == 32:
            blobs.append(_dib32(size, pixels))
        elif bits == 8:
            blobs.append(_dib8(size, pixels))
        else:
            raise ValueError("bits")
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, bits, _), blob in zip(images, blobs):
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


# ---------------------------------------------------------------- rendering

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


def opaque(colour):
    return tuple(colour) + (1.0,)


def mix(a, b, t):
    """Colour between a (t = 0) and b (t = 1), t clamped."""
    t = min(1.0, max(0.0, t))
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def vertical_gradient(top_colour, bottom_colour, top, bottom):
    """Function y -> colour, top_colour at y = top, bottom_colour at y = bottom."""
    span = float(bottom - top)
    return lambda y: mix(top_colour, bottom_colour, (y - top) / span)


# ---------------------------------------------------------------- shapes

def inside_round_rect(x, y, left, top, right, bottom, radius):
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_circle(x, y, cx, cy, radius):
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def on_polyline(x, y, points, half_width):
    """Inside a stroke along the points, with round ends and joints."""
    return any(distance_to_segment(x, y, *points[i], *points[i + 1]) <= half_width
               for i in range(len(points) - 1))


def inside_polygon(x, y, points):
    """Even-odd rule."""
    inside = False
    n = len(points)
    for i in range(n):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return inside


def on_arc(x, y, cx, cy, radius, half_width, start_deg, sweep_deg):
    """Inside a stroke along a circle, from start_deg turning sweep_deg clockwise on screen
    (angles as atan2 gives them with y pointing down: 0 is right, 90 is down), square ends."""
    if abs(math.hypot(x - cx, y - cy) - radius) > half_width:
        return False
    turned = (math.degrees(math.atan2(y - cy, x - cx)) - start_deg) % 360.0
    return turned <= sweep_deg


def point_on_circle(cx, cy, radius, deg):
    return (cx + radius * math.cos(math.radians(deg)), cy + radius * math.sin(math.radians(deg)))


# ---------------------------------------------------------------- common pictures

def bordered_box(width, height, radius, fill, edge):
    """A button face: rounded rectangle, 1-pixel edge, fill inside; see-through outside."""
    def shade(x, y):
        if not inside_round_rect(x, y, 0, 0, width, height, radius):
            return CLEAR
        if not inside_round_rect(x, y, 1, 1, width - 1, height - 1, radius - 1):
            return opaque(edge)
        return opaque(fill)

    return render(width, height, shade)


# ---------------------------------------------------------------- program icons

# The images of a program icon: 32-bit colour with alpha at every size Windows asks for (those of
# 64 pixels and more PNG-compressed, which keeps the programs small), and 8-bit ones for screens
# with few colours.
ICON_IMAGES = ([(s, 32) for s in (256, 128, 96, 64, 48, 40, 32, 24, 20, 16)] +
               [(s, 8) for s in (48, 32, 16)])


def icon_shade(size, glyph):
    """Shade function of a program icon at one size: the rounded accent-blue tile (lighter at
    the top, darker edge) with a white glyph on it. glyph(u, v, k) says whether the point is
    white; u, v are in the 256 x 256 design square, k the pixels per design unit (so a glyph
    can keep its strokes from getting thinner than a pixel or two at the small sizes)."""
    k = size / 256.0
    margin, radius, edge = 16 * k, 52 * k, max(1.0, 2 * k)
    fill = vertical_gradient(ACCENT_LIGHT, ACCENT, margin, size - margin)

    def shade(x, y):
        if not inside_round_rect(x, y, margin, margin, size - margin, size - margin, radius):
            return CLEAR
        if not inside_round_rect(x, y, margin + edge, margin + edge, size - margin - edge,
                                 size - margin - edge, radius - edge):
            return opaque(ACCENT_DARK)
        return opaque(WHITE if glyph(x / k, y / k, k) else fill(y))

    return shade


def write_icon(path, glyph):
    """Renders the glyph's icon at every size of ICON_IMAGES and writes the .ico file."""
    drawn = {}
    for size, _ in ICON_IMAGES:
        if size not in drawn:
            drawn[size] = render(size, size, icon_shade(size, glyph))
    write_file(path, ico_bytes([(size, bits, drawn[size]) for size, bits in ICON_IMAGES]))

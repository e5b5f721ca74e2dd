#!/usr/bin/env python3
"""Draws Tessarine's own pictures into data/: the program icon (tessarine.svg and a 256 x 256 tessarine.png)
and the hand cursor HAND-M.CUR that push buttons show. Plain Python, no libraries: run it again after changing
a shape and commit the results.

    python3 tools/make-icons.py [data-folder]
"""
import math
import os
import struct
import sys
import zlib

from icofile import CURSOR, icon_file

# ---------------------------------------------------------------------------------------------- the icon
# A picture (sky, sun, hills) cut into 3 x 2 tiles, on a rounded dark square.
SIZE = 256
BACK = (0x1F, 0x3B, 0x5C)
SKY_TOP = (0x6F, 0xC0, 0xF0)
SKY_LOW = (0xD6, 0xF0, 0xFF)
SUN = (0xFF, 0xCF, 0x40)
HILL_FAR = (0x7C, 0xB3, 0x42)
HILL_NEAR = (0x38, 0x8E, 0x3C)
PHOTO = (36, 52, 220, 204)  # left, top, right, bottom
COLS, ROWS, GAP = 3, 2, 8
CORNER = 44


def tiles():
    left, top, right, bottom = PHOTO
    w = (right - left - GAP * (COLS - 1)) / COLS
    h = (bottom - top - GAP * (ROWS - 1)) / ROWS
    for r in range(ROWS):
        for c in range(COLS):
            x = left + c * (w + GAP)
            y = top + r * (h + GAP)
            yield x, y, w, h


def far_hill(x):
    return 150 - 22 * math.sin((x - 20) / 45.0)


def near_hill(x):
    return 172 + 14 * math.sin((x + 30) / 30.0)


def in_rounded_square(x, y):
    lo, hi = 6, SIZE - 6
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + CORNER), hi - CORNER)
    cy = min(max(y, lo + CORNER), hi - CORNER)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER ** 2


TILE_RECTS = list(tiles())


def icon_colour(x, y):
    """Colour (r, g, b, a) of the icon at a point."""
    if not in_rounded_square(x, y):
        return (0, 0, 0, 0)
    inside = any(tx <= x <= tx + tw and ty <= y <= ty + th for tx, ty, tw, th in TILE_RECTS)
    if not inside:
        return BACK + (255,)
    if y >= near_hill(x):
        return HILL_NEAR + (255,)
    if y >= far_hill(x):
        return HILL_FAR + (255,)
    if (x - 168) ** 2 + (y - 96) ** 2 <= 20 ** 2:
        return SUN + (255,)
    t = (y - PHOTO[1]) / (PHOTO[3] - PHOTO[1])
    return tuple(round(a + (b - a) * t) for a, b in zip(SKY_TOP, SKY_LOW)) + (255,)


def render_icon(size, samples=3):
    scale = SIZE / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    r, g, b, a = icon_colour(x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if acc[3]:
                row += bytes((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(rows, width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def hexcolour(c):
    return "#%02x%02x%02x" % c


def svg():
    left, top, right, bottom = PHOTO
    far = " ".join("L%.1f,%.1f" % (x, far_hill(x)) for x in range(left, right + 1, 4))
    near = " ".join("L%.1f,%.1f" % (x, near_hill(x)) for x in range(left, right + 1, 4))
    clip = "\n".join('      <rect x="%.2f" y="%.2f" width="%.2f" height="%.2f"/>' % t for t in TILE_RECTS)
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">
  <title>Tessarine</title>
  <defs>
    <linearGradient id="sky" x1="0" y1="{top}" x2="0" y2="{bottom}" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="{hexcolour(SKY_TOP)}"/>
      <stop offset="1" stop-color="{hexcolour(SKY_LOW)}"/>
    </linearGradient>
    <clipPath id="tiles">
{clip}
    </clipPath>
  </defs>
  <rect x="6" y="6" width="{SIZE - 12}" height="{SIZE - 12}" rx="{CORNER}" fill="{hexcolour(BACK)}"/>
  <g clip-path="url(#tiles)">
    <rect x="{left}" y="{top}" width="{right - left}" height="{bottom - top}" fill="url(#sky)"/>
    <circle cx="168" cy="96" r="20" fill="{hexcolour(SUN)}"/>
    <path d="M{left},{bottom} {far} L{right},{bottom} Z" fill="{hexcolour(HILL_FAR)}"/>
    <path d="M{left},{bottom} {near} L{right},{bottom} Z" fill="{hexcolour(HILL_NEAR)}"/>
  </g>
</svg>
"""


# -------------------------------------------------------------------------------------------- the cursor
# A pointing hand, 32 x 32; "X" outline, "o" fill, anything else clear. Hot spot: the tip of the finger.
HAND = [
    "     XX",
    "    XooX",
    "    XooX",
    "    XooX",
    "    XooX",
    "    XooXXX",
    "    XooXooXXX",
    "    XooXooXooXX",
    "    XooXooXooXoX",
    "XXX XooXooXooXooX",
    "XooXXooooooooXooX",
    "XoooXooooooooooooX",
    " XooXooooooooooooX",
    "  XoXooooooooooooX",
    "  XoooooooooooooooX",
    "   XooooooooooooooX",
    "   XoooooooooooooX",
    "    XooooooooooooX",
    "    XoooooooooooX",
    "     XooooooooooX",
    "     XooooooooooX",
    "     XXXXXXXXXXXX",
]
HOTSPOT = (5, 0)


def cursor_file():
    """A Windows cursor file: one 32 x 32 picture with 32-bit colour and alpha plus its AND mask."""
    w = h = 32
    pixels = [[(0, 0, 0, 0)] * w for _ in range(h)]
    for y, line in enumerate(HAND):
        for x, ch in enumerate(line):
            if ch == "X":
                pixels[y][x] = (0, 0, 0, 255)
            elif ch == "o":
                pixels[y][x] = (255, 255, 255, 255)
    bgra = [[(b, g, r, a) for r, g, b, a in row] for row in pixels]
    return icon_file(bgra, CURSOR, HOTSPOT)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    with open(os.path.join(out, "tessarine.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    with open(os.path.join(out, "tessarine.png"), "wb") as f:
        f.write(png(render_icon(256), 256, 256))
    with open(os.path.join(out, "HAND-M.CUR"), "wb") as f:
        f.write(cursor_file())


if __name__ == "__main__":
    main()

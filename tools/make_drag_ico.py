#!/usr/bin/env python3
"""Draws Tessarine's drag cursor, data/drag.ico: a list row with arrows up and down, 32 x 32 pixels.

The list shows this pointer while an entry is being moved. Run from the repository root:
    python3 tools/make_drag_ico.py
It writes a 32-bit icon (BGRA pixels with an alpha channel, plus the 1-bit mask) using the standard library only.
"""
import sys
from pathlib import Path

from icofile import icon_file

SIZE = 32
WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
ROW = (178, 102, 40, 255)  # BGRA: a mid blue for the row being moved
CLEAR = (0, 0, 0, 0)


def in_arrow(x, y):
    cx = x + 0.5 - SIZE / 2
    # Shaft between the heads.
    if abs(cx) <= 1.5 and 8 <= y <= 23:
        return True
    # Upper head: apex at row 1, base at row 8.
    if 1 <= y <= 8 and abs(cx) <= (y - 1) + 0.5:
        return True
    # Lower head: apex at row 30, base at row 23.
    if 23 <= y <= 30 and abs(cx) <= (30 - y) + 0.5:
        return True
    return False


def in_row(x, y):
    return 5 <= x <= 26 and 13 <= y <= 18


def fill(x, y):
    if in_row(x, y):
        return ROW
    if in_arrow(x, y):
        return WHITE
    return None


def pixel(x, y):
    colour = fill(x, y)
    if colour is not None:
        return colour
    # A one-pixel black outline around everything drawn.
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            nx, ny = x + dx, y + dy
            if 0 <= nx < SIZE and 0 <= ny < SIZE and fill(nx, ny) is not None:
                return BLACK
    return CLEAR


def icon_bytes():
    return icon_file([[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)])


def main():
    root = Path(__file__).resolve().parent.parent
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "data" / "drag.ico"
    target.write_bytes(icon_bytes())
    print(target)


if __name__ == "__main__":
    main()

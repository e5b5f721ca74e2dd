"""Windows icon and cursor files (.ico, .cur) of one 32 x 32 picture, for the scripts that draw Tessarine's
pointers: 32-bit BGRA pixels with alpha plus the 1-bit AND mask, the standard library only."""
import struct

ICON = 1
CURSOR = 2


def icon_file(rows, kind=ICON, hotspot=(0, 0)):
    """The file's bytes. rows: 32 rows of 32 (b, g, r, a) pixels, top row first; a clear pixel (alpha 0) is
    set in the mask. A cursor keeps its hot spot where an icon keeps its planes and bit count."""
    height = len(rows)
    width = len(rows[0])
    assert width == 32, "one mask row must be a single 32-bit word"
    colour = b"".join(bytes(p) for row in reversed(rows) for p in row)  # bottom-up rows
    mask = bytearray()
    for row in reversed(rows):
        bits = 0
        for p in row:
            bits = (bits << 1) | (0 if p[3] else 1)
        mask += struct.pack(">I", bits)
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = info + colour + bytes(mask)
    fields = (1, 32) if kind == ICON else hotspot
    directory = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", width, height, 0, 0, fields[0], fields[1], len(image), 6 + 16)
    return directory + entry + image

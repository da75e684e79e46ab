#!/usr/bin/env python3
"""Draws assets/icon.bmp: a 32x32 page with a blue corner and text lines."""
import struct
import sys

W = H = 32
BLUE = (37, 99, 235)
PAGE = (252, 252, 250)
INK = (45, 45, 50)
EDGE = (148, 163, 184)


def pixel(x, y):
    if x < 3 or x > 28 or y < 1 or y > 30:
        return None
    if x == 3 or x == 28 or y == 1 or y == 30:
        return EDGE
    if x >= 20 and y <= 9:
        return BLUE
    if y in (6, 7) and 6 <= x <= 16:
        return BLUE
    if y in (13, 17, 21, 25) and 6 <= x <= 25 - (y % 3) * 3:
        return INK
    return PAGE


def main(path):
    rows = []
    for y in reversed(range(H)):
        row = b""
        for x in range(W):
            c = pixel(x, y)
            row += bytes((0, 0, 0, 0)) if c is None else bytes((c[2], c[1], c[0], 255))
        rows.append(row)
    data = b"".join(rows)
    header_size = 14 + 40
    bmp = b"BM" + struct.pack("<IHHI", header_size + len(data), 0, 0, header_size)
    bmp += struct.pack("<IiiHHIIiiII", 40, W, H, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(bmp + data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/icon.bmp")

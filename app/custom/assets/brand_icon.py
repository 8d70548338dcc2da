#!/usr/bin/env python3
"""Draws the brand icon (a white "B" on a blue rounded square, 64x64 PNG)."""
import struct
import sys
import zlib

SIZE = 64
BLUE = (0x1F, 0x6F, 0xEB, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)

# The letter on a 5x7 grid, scaled up.
LETTER = ["1111.", "1...1", "1...1", "1111.", "1...1", "1...1", "1111."]


def pixel(x, y):
    r = 12
    cx = min(max(x, r), SIZE - 1 - r)
    cy = min(max(y, r), SIZE - 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return CLEAR
    gx, gy = (x - 17) // 6, (y - 11) // 6
    if 0 <= gx < 5 and 0 <= gy < 7 and LETTER[gy][gx] == "1":
        return WHITE
    return BLUE


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(SIZE)) for y in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Draws dbk.png, the 32 x 32 icon of the pass tag and the command: a UV-pass gradient (red grows to the
right, green downwards, as the UV pass colours a card) with a dark frame and a white brush stroke across
it. 8-bit RGB PNG, written with the standard library only.

    python3 make_dbk_icon.py > dbk.png
"""
import struct
import sys
import zlib

SIZE = 32


def pixel(x, y):
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return (24, 24, 24)
    # A stroke from the lower left to the upper right, thicker in its middle.
    along = (x + (SIZE - 1 - y)) / (2 * (SIZE - 1))
    across = abs(x - (SIZE - 1 - y)) / 2
    if across <= 1.0 + 2.5 * (1 - abs(2 * along - 1)) and 4 <= x <= SIZE - 5:
        return (250, 250, 250)
    return (round(255 * x / (SIZE - 1)), round(255 * y / (SIZE - 1)), 40)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


raw = b"".join(b"\0" + bytes(c for x in range(SIZE) for c in pixel(x, y)) for y in range(SIZE))
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(raw, 9))
png += chunk(b"IEND", b"")
sys.stdout.buffer.write(png)

#!/usr/bin/env python3
"""ico_image.py ICO SIZE OUT: writes the ICO file's SIZE x SIZE image as raw
8-bit RGBA, rows top to bottom, decoded here on the build machine so that the
Windows test compares what the system gives with an independent decoding.
The images are PNG files of 8-bit RGBA, not interlaced."""
import struct
import sys
import zlib


def ico_image(ico: bytes, size: int) -> bytes:
    _, _, count = struct.unpack_from("<HHH", ico, 0)
    for i in range(count):
        width, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        if (width or 256) == size:
            return ico[offset:offset + length]
    sys.exit(f"no {size}x{size} image")


def paeth(a: int, b: int, c: int) -> int:
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def decode_png(png: bytes) -> tuple[int, int, bytes]:
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    pos, data = 8, b""
    while pos < len(png):
        length, kind = struct.unpack_from(">I4s", png, pos)
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), "only 8-bit RGBA, not interlaced"
        elif kind == b"IDAT":
            data += body
        pos += 12 + length
    raw = zlib.decompress(data)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            line[x] = (line[x] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, b"".join(rows)


ico, size, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
width, height, pixels = decode_png(ico_image(open(ico, "rb").read(), size))
assert (width, height) == (size, size)
open(out, "wb").write(pixels)

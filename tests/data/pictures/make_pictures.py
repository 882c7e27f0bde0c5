#!/usr/bin/env python3
"""Writes the picture fixtures of the picture-window tests with nothing but
Python's standard library: a 24-bit BMP and a GIF whose pixels follow the
rule below, and a GIF cut off inside its image data.

Pixel (x, y) of both pictures: red = 40 * x, green = 60 * y, blue = 200
(the GIF's palette holds exactly these colours)."""
import struct
import sys
from pathlib import Path


def colour(x, y):
    return (40 * x, 60 * y, 200)


def write_bmp(path, width, height):
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = colour(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    path.write_bytes(header + info + pixels)


def lzw_codes(indices, min_size):
    """Literal codes only, with a clear code often enough that the code width
    never grows."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    codes = [clear]
    since_clear = 0
    for index in indices:
        if since_clear == 100:
            codes.append(clear)
            since_clear = 0
        codes.append(index)
        since_clear += 1
    codes.append(end)
    return codes


def pack_codes(codes, width):
    out, buffer, bits = bytearray(), 0, 0
    for code in codes:
        buffer |= code << bits
        bits += width
        while bits >= 8:
            out.append(buffer & 0xFF)
            buffer >>= 8
            bits -= 8
    if bits:
        out.append(buffer & 0xFF)
    return bytes(out)


def write_gif(path, width, height, cut=None):
    palette = []
    indices = []
    for y in range(height):
        for x in range(width):
            c = colour(x, y)
            if c not in palette:
                palette.append(c)
            indices.append(palette.index(c))
    min_size = 8
    table = b"".join(bytes(c) for c in palette) + b"\0\0\0" * (256 - len(palette))
    data = pack_codes(lzw_codes(indices, min_size), min_size + 1)
    blocks = b"".join(bytes((len(data[i:i + 255]),)) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\0"
    gif = (b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + table +
           b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + bytes((min_size,)) + blocks + b";")
    path.write_bytes(gif if cut is None else gif[:cut])


if __name__ == "__main__":
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    write_bmp(folder / "colours_7x4.bmp", 7, 4)
    write_gif(folder / "colours_5x3.gif", 5, 3)
    # The header, the colour table and the image descriptor, then nothing.
    write_gif(folder / "damaged.gif", 5, 3, cut=13 + 768 + 10)

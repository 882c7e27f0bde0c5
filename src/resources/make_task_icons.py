#!/usr/bin/env python3
"""Writes the cell-task icons as 16 by 15 pixel, 16-colour bitmaps into
bitmaps/ beside this script. Run it again after changing a picture; the
bitmaps are committed so that the build needs no Python."""
import os
import struct

# The 16 colours of the standard palette, as (blue, green, red).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
# Picture characters and their palette entries.
INK = {'.': 15, 'k': 0, 'g': 2, 'G': 10, 'r': 4, 'R': 9, 'b': 1, 'B': 12,
       'y': 11, 'c': 14, 's': 7, 'd': 8, 'o': 3}

ICONS = {
    'task_ok.bmp': [  # 121
        "................",
        "................",
        "..............g.",
        ".............gg.",
        "............ggg.",
        "...........ggg..",
        "..g.......ggg...",
        "..gg.....ggg....",
        "..ggg...ggg.....",
        "...ggg.ggg......",
        "....ggggg.......",
        ".....ggg........",
        "......g.........",
        "................",
        "................",
    ],
    'task_cancel.bmp': [  # 122
        "................",
        "..RR........RR..",
        "..RRR......RRR..",
        "...RRR....RRR...",
        "....RRR..RRR....",
        ".....RRRRRR.....",
        "......RRRR......",
        "......RRRR......",
        ".....RRRRRR.....",
        "....RRR..RRR....",
        "...RRR....RRR...",
        "..RRR......RRR..",
        "..RR........RR..",
        "................",
        "................",
    ],
    'task_picture.bmp': [  # 117
        "................",
        ".kkkkkkkkkkkkkk.",
        ".kccccccccccyyk.",
        ".kccccccccccyyk.",
        ".kcccccccccccck.",
        ".kccccGccccccck.",
        ".kcccGGGcccccck.",
        ".kccGGGGGccGcck.",
        ".kcGGGGGGGGGGck.",
        ".kGGGGGGGGGGGGk.",
        ".kGGGGGGGGGGGGk.",
        ".kGGGGGGGGGGGGk.",
        ".kkkkkkkkkkkkkk.",
        "................",
        "................",
    ],
    'task_sound.bmp': [  # 116
        "................",
        "......k.........",
        ".....kk...k.....",
        "....kdk....k....",
        "kkkkddk..k..k...",
        "kssdddk...k.k...",
        "kssdddk...k..k..",
        "kssdddk...k..k..",
        "kssdddk...k..k..",
        "kkkkddk...k.k...",
        "....kdk..k..k...",
        ".....kk....k....",
        "......k...k.....",
        "................",
        "................",
    ],
    'task_chart.bmp': [  # 114
        "................",
        "k...............",
        "k..........BB...",
        "k..........BB...",
        "k......bb..BB...",
        "k......bb..BB...",
        "k......bb..BB...",
        "k..RR..bb..BB...",
        "k..RR..bb..BB...",
        "k..RR..bb..BB...",
        "k..RR..bb..BB...",
        "k..RR..bb..BB...",
        "kkkkkkkkkkkkkkkk",
        "................",
        "................",
    ],
    'task_goto.bmp': [  # 120
        "................",
        "................",
        "........k.......",
        "........kk......",
        "........kyk.....",
        "kkkkkkkkkyyk....",
        "kyyyyyyyyyyyk...",
        "kyyyyyyyyyyyyk..",
        "kyyyyyyyyyyyk...",
        "kkkkkkkkkyyk....",
        "........kyk.....",
        "........kk......",
        "........k.......",
        "................",
        "................",
    ],
    'task_web.bmp': [  # 118
        "................",
        ".....bbbbbb.....",
        "...bbGGBBBBbb...",
        "..bGGGGBBBBBBb..",
        "..bGGGGGBBBBBb..",
        ".bBGGGGGBBBGGBb.",
        ".bBBGGGBBBGGGGb.",
        ".bBBBGGBBBGGGGb.",
        ".bBBBBBBBBGGGBb.",
        ".bBBBBBBBBBGGBb.",
        "..bBBBBGGBBBBb..",
        "..bBBBGGGGBBBb..",
        "...bbBGGGBBbb...",
        ".....bbbbbb.....",
        "................",
    ],
    'task_email.bmp': [  # 119
        "................",
        "................",
        "kkkkkkkkkkkkkkkk",
        "kk............kk",
        "k.k..........k.k",
        "k..k........k..k",
        "k...k......k...k",
        "k....k....k....k",
        "k.....kkkk.....k",
        "k....k....k....k",
        "k...k......k...k",
        "k..k........k..k",
        "kkkkkkkkkkkkkkkk",
        "................",
        "................",
    ],
    'task_combo.bmp': [  # 123
        "................",
        "................",
        "................",
        "kkkkkkkkkkkkkkkk",
        "k........ksssssk",
        "k........ksssssk",
        "k........kkkkkkk",
        "k........kskkksk",
        "k........ksskssk",
        "k........ksssssk",
        "kkkkkkkkkkkkkkkk",
        "................",
        "................",
        "................",
        "................",
    ],
}

WIDTH, HEIGHT = 16, 15


def write_bitmap(path, rows):
    assert len(rows) == HEIGHT and all(len(r) == WIDTH for r in rows), path
    stride = (WIDTH * 4 + 31) // 32 * 4
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for x in range(0, WIDTH, 2):
            line.append(INK[row[x]] << 4 | INK[row[x + 1]])
        line += bytes(stride - len(line))
        pixels += line
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for b, g, r in PALETTE)
    offset = 14 + 40 + len(palette)
    info = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(header + info + palette + pixels)


if __name__ == '__main__':
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'bitmaps')
    os.makedirs(folder, exist_ok=True)
    for name, rows in ICONS.items():
        write_bitmap(os.path.join(folder, name), rows)

#!/usr/bin/env python3
"""Writes the built-in resource file's generated images beside this script: the default
particle sprite and the two layers of the "Esc to exit" notice. Run it again after a
change; the data writer reads the PNG files it leaves."""

import math
import os
import struct
import zlib


def write_png(path, width, height, pixels):
    """pixels: rows from top to bottom, each a list of (r, g, b, a) bytes."""
    raw = b"".join(b"\0" + bytes(channel for pixel in row for channel in pixel) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                   chunk(b"IEND", b""))


def particle(size=64):
    """White, with an alpha that falls smoothly from 1 at the centre to 0 at the rim."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            distance = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2)
            fade = max(0.0, 1.0 - distance)
            row.append((255, 255, 255, round(255 * fade * fade * (3 - 2 * fade))))
        rows.append(row)
    return rows


def notice_back(width=160, height=32, radius=8):
    """A dark, half transparent box with rounded corners."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            cx = min(max(x + 0.5, radius), width - radius)
            cy = min(max(y + 0.5, radius), height - radius)
            inside = min(1.0, max(0.0, radius + 0.5 - math.hypot(x + 0.5 - cx, y + 0.5 - cy)))
            row.append((24, 24, 24, round(160 * inside)))
        rows.append(row)
    return rows


# Five columns by seven rows per letter, top row first.
GLYPHS = {
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    " ": ["00000"] * 7,
}


def notice_text(text="ESC TO EXIT", width=160, height=32, scale=2):
    """The notice in white letters on a transparent ground, centred."""
    advance = 6 * scale
    left = (width - (len(text) * advance - scale)) // 2
    top = (height - 7 * scale) // 2
    rows = [[(255, 255, 255, 0)] * width for _ in range(height)]
    for index, letter in enumerate(text):
        for gy, line in enumerate(GLYPHS[letter]):
            for gx, bit in enumerate(line):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            rows[top + gy * scale + dy][left + index * advance + gx * scale + dx] = (255, 255, 255, 255)
    return rows


if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, rows in (("Default-Particle.png", particle()), ("EscToExit_back.png", notice_back()),
                       ("EscToExit_text.png", notice_text())):
        write_png(os.path.join(folder, name), len(rows[0]), len(rows), rows)

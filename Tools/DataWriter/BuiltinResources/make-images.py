#!/usr/bin/env python3
"""Writes the built-in resource file's generated images beside this script: the default
particle sprite, the two layers of the "Esc to exit" notice and the game skin's control
images (GameSkin/). Run it again after a change; the data writer reads the PNG files it
leaves."""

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


# The game skin: rounded frames whose one-pixel rim, one-pixel top highlight and flat fill
# stay inside the border widths the skin's styles give them, so a control stretches its
# flat middle only. Colours are (r, g, b, a) bytes.
RIM = (16, 16, 16, 255)


def rounded(width, height, radius, rim, highlight, fill, inset=(0, 0, 0, 0)):
    """A rounded rectangle inside the image less inset (left, right, top, bottom): the rim
    on its outermost pixels, the highlight on the row under the top rim, the fill inside;
    the corners' outside transparent, their edge smoothed by coverage."""
    left, right, top, bottom = inset
    x0, x1, y0, y1 = left, width - right, top, height - bottom
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if not (x0 <= x < x1 and y0 <= y < y1):
                row.append((0, 0, 0, 0))
                continue
            cx = min(max(x + 0.5, x0 + radius), x1 - radius)
            cy = min(max(y + 0.5, y0 + radius), y1 - radius)
            distance = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            coverage = min(1.0, max(0.0, radius + 0.5 - distance)) if radius > 0 else 1.0
            edge = x == x0 or x == x1 - 1 or y == y0 or y == y1 - 1 or distance > radius - 1.0
            colour = rim if edge else highlight if y == y0 + 1 else fill
            row.append(colour[:3] + (round(colour[3] * coverage),))
        rows.append(row)
    return rows


def tick(rows, colour, left, top, size):
    """A check mark drawn into a size x size square at (left, top)."""
    points = [(0.15, 0.55), (0.4, 0.8), (0.85, 0.2)]
    for step in range(64):
        t = step / 63
        segment = 0 if t < 0.4 else 1
        a, b = points[segment], points[segment + 1]
        u = t / 0.4 if segment == 0 else (t - 0.4) / 0.6
        px = left + (a[0] + (b[0] - a[0]) * u) * size
        py = top + (a[1] + (b[1] - a[1]) * u) * size
        for dy in (-1, 0):
            for dx in (-1, 0):
                x, y = int(px) + dx, int(py) + dy
                if left <= x < left + size and top <= y < top + size:
                    rows[y][x] = colour
    return rows


def shade(colour, amount):
    return tuple(min(255, max(0, channel + amount)) for channel in colour[:3]) + (colour[3],)


GREY = (72, 72, 72, 255)
HOVER = (92, 92, 92, 255)
ACTIVE = (48, 48, 48, 255)
ON = (54, 84, 128, 255)
ON_HOVER = (70, 104, 152, 255)
ON_ACTIVE = (40, 64, 100, 255)
FIELD = (32, 32, 32, 255)
FIELD_HOVER = (40, 40, 40, 255)
FOCUS_RIM = (96, 140, 200, 255)
PANEL = (40, 40, 40, 192)
TRACK = (24, 24, 24, 255)
TICK = (235, 235, 235, 255)


def button(fill):
    return rounded(16, 16, 3, RIM, shade(fill, 28), fill)


def toggle(fill, checked):
    """A 14 x 14 check box at the left of a 16-pixel-high image whose rest is clear: the
    style's left border takes the box, the stretched middle draws nothing."""
    rows = rounded(16, 16, 2, RIM, shade(fill, 28), fill, inset=(0, 2, 1, 1))
    return tick(rows, TICK, 2, 3, 10) if checked else rows


def field(fill, rim):
    return rounded(16, 16, 2, rim, fill, fill)


def window(fill):
    """A panel with a lighter title band in its top 18 rows."""
    rows = rounded(32, 32, 4, RIM, shade(fill, 40), fill)
    for y in range(2, 17):
        for x in range(1, 31):
            if rows[y][x][3] and rows[y][x][:3] == fill[:3]:
                rows[y][x] = shade(fill, 16)[:3] + (min(255, fill[3] + 40),)
    return rows


def vertical(rows):
    """The image turned a quarter: columns become rows."""
    return [list(column) for column in zip(*rows)]


GAME_SKIN = {
    "box.png": lambda: rounded(16, 16, 3, RIM, shade(PANEL, 24), PANEL),
    "button.png": lambda: button(GREY),
    "button hover.png": lambda: button(HOVER),
    "button active.png": lambda: button(ACTIVE),
    "button on.png": lambda: button(ON),
    "button on hover.png": lambda: button(ON_HOVER),
    "toggle.png": lambda: toggle(FIELD, False),
    "toggle hover.png": lambda: toggle(FIELD_HOVER, False),
    "toggle active.png": lambda: toggle(ACTIVE, False),
    "toggle on.png": lambda: toggle(FIELD, True),
    "toggle on hover.png": lambda: toggle(FIELD_HOVER, True),
    "toggle on active.png": lambda: toggle(ACTIVE, True),
    "textfield.png": lambda: field(FIELD, RIM),
    "textfield hover.png": lambda: field(FIELD_HOVER, RIM),
    "textfield on.png": lambda: field(FIELD, FOCUS_RIM),
    "window.png": lambda: window(PANEL),
    "window on.png": lambda: window((48, 56, 72, 224)),
    "horizontalslider.png": lambda: rounded(16, 12, 2, RIM, TRACK, TRACK, inset=(0, 0, 4, 4)),
    "verticalslider.png": lambda: vertical(rounded(16, 12, 2, RIM, TRACK, TRACK, inset=(0, 0, 4, 4))),
    "slider thumb.png": lambda: rounded(12, 12, 5, RIM, shade(GREY, 28), GREY),
    "slidert humb hover.png": lambda: rounded(12, 12, 5, RIM, shade(HOVER, 28), HOVER),
    "slider thumb active.png": lambda: rounded(12, 12, 5, RIM, shade(ACTIVE, 28), ACTIVE),
    "horizontal scrollbar.png": lambda: rounded(16, 16, 3, RIM, TRACK, TRACK),
    "vertical scrollbar.png": lambda: rounded(16, 16, 3, RIM, TRACK, TRACK),
    "horizontal scrollbar thumb.png": lambda: rounded(16, 16, 3, RIM, shade(GREY, 28), GREY, inset=(0, 0, 2, 2)),
    "vertical scrollbar thumb.png": lambda: rounded(16, 16, 3, RIM, shade(GREY, 28), GREY, inset=(2, 2, 0, 0)),
}


if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, rows in (("Default-Particle.png", particle()), ("EscToExit_back.png", notice_back()),
                       ("EscToExit_text.png", notice_text())):
        write_png(os.path.join(folder, name), len(rows[0]), len(rows), rows)
    os.makedirs(os.path.join(folder, "GameSkin"), exist_ok=True)
    for name, make in GAME_SKIN.items():
        rows = make()
        write_png(os.path.join(folder, "GameSkin", name), len(rows[0]), len(rows), rows)

#!/usr/bin/env python3
"""Draws the example cab panel for `meterctl dial`: panel.png, the background
with an unevenly divided speedometer (0-160 km/h) and a small pressure gauge,
and needle.png, the speedometer's needle on the transparent colour #0000FF.

The speedometer's marks sit exactly where the needle rests for their speeds
through train/plugin/meter.csv, with the angles and the Minimum/Maximum of panel2.cfg:
the angle of a mark is that of the panel value the plug-in writes for its
speed, which `meterctl eval` gives. Major marks (every 20 km/h) are long and
labelled, minor ones (the 10 km/h between them) short and unlabelled.

Only the standard library and a built meterctl (build/native/meterctl, or
the one METERCTL names); the same images every run, into train/:
    python3 examples/draw_dial.py
"""

import math
import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The speedometer as panel2.cfg describes it.
PIVOT = (700.0, 384.0)
INITIAL_ANGLE = -135.0
LAST_ANGLE = 135.0
MINIMUM = 0.0
MAXIMUM = 250.0
RADIUS = 172.0  # the needle image's top edge lands here

# Where the scale is drawn, in background pixels from the pivot.
MARK_OUTER = 180.0
MAJOR_LENGTH = 26.0
MINOR_LENGTH = 13.0
LABEL_RADIUS = 136.0

PANEL_SIZE = (1024, 768)
NEEDLE_SIZE = (24, 200)
NEEDLE_ORIGIN = (12.0, 176.0)  # the pivot in the needle image
TRANSPARENT = (0, 0, 255)


def panel_values(table, speeds):
    """What the plug-in writes for each speed, from the plug-in's own code."""
    meterctl = os.environ.get("METERCTL", os.path.join(HERE, "..", "build", "native", "meterctl"))
    result = subprocess.run([meterctl, "eval", table] + [str(speed) for speed in speeds],
                            check=True, capture_output=True, text=True)
    rows = result.stdout.splitlines()[1:]  # after the header "input,panel"
    return {speed: int(row.split(",")[1]) for speed, row in zip(speeds, rows)}


def needle_angle(value):
    return INITIAL_ANGLE + (value - MINIMUM) * (LAST_ANGLE - INITIAL_ANGLE) / (MAXIMUM - MINIMUM)


class Image:
    def __init__(self, width, height, color):
        self.width = width
        self.height = height
        self.rows = [[list(color) for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, color, coverage):
        if coverage <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        pixel = self.rows[y][x]
        for i in range(3):
            pixel[i] += (color[i] - pixel[i]) * min(coverage, 1.0)

    def shape(self, box, distance, color, smooth=True):
        """Fills the points whose signed distance to a shape is negative,
        anti-aliased over one pixel unless smooth is false."""
        x0, y0, x1, y1 = (int(math.floor(v)) for v in box)
        for y in range(max(y0, 0), min(y1 + 1, self.height)):
            for x in range(max(x0, 0), min(x1 + 1, self.width)):
                d = distance(x + 0.5, y + 0.5)
                coverage = 0.5 - d if smooth else (1.0 if d < 0 else 0.0)
                self.blend(x, y, color, coverage)

    def disc(self, cx, cy, r, color, smooth=True):
        self.shape((cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1),
                   lambda x, y: math.hypot(x - cx, y - cy) - r, color, smooth)

    def ring(self, cx, cy, r, width, color, start=None, end=None):
        """A circle line; with start and end (degrees clockwise from 12
        o'clock) only that arc, with round ends."""
        def distance(x, y):
            d = abs(math.hypot(x - cx, y - cy) - r) - width / 2
            if start is None:
                return d
            angle = math.degrees(math.atan2(x - cx, cy - y))
            if start <= angle <= end:
                return d
            ends = [polar((cx, cy), r, a) for a in (start, end)]
            return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
        reach = r + width + 1
        self.shape((cx - reach, cy - reach, cx + reach, cy + reach), distance, color)

    def line(self, a, b, width, color):
        (ax, ay), (bx, by) = a, b

        def distance(x, y):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - width / 2
        pad = width + 1
        self.shape((min(ax, bx) - pad, min(ay, by) - pad, max(ax, bx) + pad, max(ay, by) + pad), distance, color)

    def polygon(self, corners, color):
        """A convex polygon, corners clockwise on the screen, hard-edged (for
        the needle: no edge pixel may mix with the transparent colour)."""
        def distance(x, y):
            inside = all((bx - ax) * (y - ay) - (by - ay) * (x - ax) >= 0
                         for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]))
            return -1.0 if inside else 1.0
        xs = [c[0] for c in corners]
        ys = [c[1] for c in corners]
        self.shape((min(xs), min(ys), max(xs), max(ys)), distance, color, smooth=False)

    def png(self, path):
        raw = bytearray()
        for row in self.rows:
            raw.append(0)  # no filter
            for pixel in row:
                raw.extend(max(0, min(255, int(round(c)))) for c in pixel)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def polar(center, r, angle):
    a = math.radians(angle)
    return (center[0] + r * math.sin(a), center[1] - r * math.cos(a))


# Digits as seven-segment strokes in a box 0.6 wide and 1 high.
SEGMENTS = {
    "a": ((0, 0), (0.6, 0)), "b": ((0.6, 0), (0.6, 0.5)), "c": ((0.6, 0.5), (0.6, 1)),
    "d": ((0, 1), (0.6, 1)), "e": ((0, 0.5), (0, 1)), "f": ((0, 0), (0, 0.5)), "g": ((0, 0.5), (0.6, 0.5)),
}
DIGITS = {
    "0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc",
    "5": "afgcd", "6": "afgedc", "7": "abc", "8": "abcdefg", "9": "abcdfg",
}


def text(image, center, string, height, color):
    advance = 0.9 * height
    left = center[0] - (advance * len(string) - 0.3 * height) / 2
    top = center[1] - height / 2
    for i, char in enumerate(string):
        for segment in DIGITS[char]:
            (ax, ay), (bx, by) = SEGMENTS[segment]
            x = left + i * advance
            image.line((x + ax * height, top + ay * height), (x + bx * height, top + by * height),
                       height * 0.14, color)


def draw_panel(values):
    ink = (20, 20, 20)
    panel = Image(*PANEL_SIZE, (46, 52, 58))
    # The speedometer: a rim, a light face, the scale arc and its marks.
    panel.disc(*PIVOT, 214, (24, 26, 29))
    panel.disc(*PIVOT, 204, (238, 234, 222))
    panel.ring(*PIVOT, MARK_OUTER, 1.6, ink, INITIAL_ANGLE, LAST_ANGLE)
    for speed in range(0, 161, 10):
        angle = needle_angle(values[speed])
        major = speed % 20 == 0
        inner = MARK_OUTER - (MAJOR_LENGTH if major else MINOR_LENGTH)
        panel.line(polar(PIVOT, inner, angle), polar(PIVOT, MARK_OUTER, angle), 3.2 if major else 2.2, ink)
        if major:
            # Wide labels sit further in where the scale runs up and down.
            width = 0.9 * 17 * len(str(speed))
            text(panel, polar(PIVOT, LABEL_RADIUS - abs(math.sin(math.radians(angle))) * width / 2, angle),
                 str(speed), 17, ink)
    # A small brake-pressure gauge on the left, evenly divided, light on dark.
    gauge = (250.0, 384.0)
    panel.disc(*gauge, 118, (24, 26, 29))
    panel.disc(*gauge, 110, (12, 12, 14))
    for i in range(11):
        angle = -120 + i * 24
        inner = 78 if i % 5 == 0 else 88
        panel.line(polar(gauge, inner, angle), polar(gauge, 98, angle), 2.6, (230, 230, 230))
    panel.disc(*gauge, 10, (60, 60, 60))
    return panel


def draw_needle():
    needle = Image(*NEEDLE_SIZE, TRANSPARENT)
    cx, cy = NEEDLE_ORIGIN
    red = (222, 52, 28)
    needle.polygon([(cx - 1.0, 1.0), (cx + 1.0, 1.0), (cx + 3.5, 150.0), (cx - 3.5, 150.0)], red)
    needle.polygon([(cx - 3.5, 150.0), (cx + 3.5, 150.0), (cx + 4.5, cy), (cx - 4.5, cy)], red)
    needle.polygon([(cx - 4.5, cy), (cx + 4.5, cy), (cx + 4.0, 198.0), (cx - 4.0, 198.0)], red)
    needle.disc(cx, cy, 9.5, (40, 40, 40), smooth=False)
    needle.disc(cx, cy, 3.5, (200, 200, 200), smooth=False)
    return needle


def main():
    values = panel_values(os.path.join(HERE, "train", "plugin", "meter.csv"), list(range(0, 161, 10)))
    draw_panel(values).png(os.path.join(HERE, "train", "panel.png"))
    draw_needle().png(os.path.join(HERE, "train", "needle.png"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the plain pictures of the edition screens (splash screens, foot
pictures, banner) so they can be regenerated without an image editor."""
import os
import struct
import sys
import zlib


def png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def hexrgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def splash(path, left, right):
    a, b = hexrgb(left), hexrgb(right)
    def pixel(x, y):
        if 130 <= y < 136 and 60 <= x < 420:
            return (255, 255, 255, 255)
        t = x / 479.0
        return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3)) + (255,)
    png(path, 480, 270, pixel)


def foot(path, colour, mirrored):
    c = hexrgb(colour)
    def pixel(x, y):
        fx = 79 - x if mirrored else x
        # sole: an ellipse, toes: a smaller one above it
        inside = ((fx - 40) / 26.0) ** 2 + ((y - 100) / 52.0) ** 2 <= 1.0
        inside = inside or ((fx - 46) / 22.0) ** 2 + ((y - 38) / 26.0) ** 2 <= 1.0
        return c + (255,) if inside else (0, 0, 0, 0)
    png(path, 80, 160, pixel)


def banner(path):
    a, b = hexrgb("#016ecb"), hexrgb("#00caac")
    def pixel(x, y):
        t = x / 179.0
        beat = abs(y - 30) <= 2 if not 70 <= x < 110 else abs(y - (30 - 20 * (1 - abs(x - 90) / 20.0))) <= 2
        if beat:
            return (255, 255, 255, 255)
        return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3)) + (255,)
    png(path, 180, 60, pixel)


def main(root):
    screens = os.path.join(root, "src/gui/qml/Screens")
    splash(os.path.join(screens, "TEMPA/splash_TEMPA.png"), "#FD0B17", "#1e697c")
    splash(os.path.join(screens, "NEMBA/splash_NEMBA.png"), "#008CA0", "#3f535c")
    splash(os.path.join(screens, "FELDO/splash_FELDO.png"), "#0000ff", "#ff0000")
    splash(os.path.join(screens, "PULSIK/splash_PULSIK.png"), "#016ecb", "#00caac")
    for side, mirrored in (("left", False), ("right", True)):
        foot(os.path.join(screens, "TEMPA/%s_set.png" % side), "#00bcd4" if side == "left" else "#7b60ca", mirrored)
        foot(os.path.join(screens, "TEMPA/%s_unset.png" % side), "#b0b0b0", mirrored)
    banner(os.path.join(screens, "PULSIK/banner.png"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))

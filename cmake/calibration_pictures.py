#!/usr/bin/env python3
"""Draws the pictures of the calibration dialog (src/gui/qml/images/Calib*.png).

Run once after a change: python3 cmake/calibration_pictures.py src/gui/qml/images
Plain shapes, no third-party modules: a sensor device and what the user does with it.
"""
import math
import struct
import sys
import zlib

W, H = 500, 420
DEVICE = (0x42, 0x47, 0x56, 255)
ACCENT = (0x4D, 0x78, 0x4E, 255)
CABLE = (0x60, 0x60, 0x60, 255)
RED = (0xC6, 0x28, 0x28, 255)
LED = (0x8B, 0xC3, 0x4A, 255)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def device(x, y):
    # A rounded box 160 x 110 centred at 250, 210, with a status light.
    if abs(x - 250) <= 80 and abs(y - 210) <= 55:
        cx = min(max(x, 250 - 62), 250 + 62)
        cy = min(max(y, 210 - 37), 210 + 37)
        if math.hypot(x - cx, y - cy) <= 18:
            return LED if math.hypot(x - 300, y - 185) <= 9 else DEVICE
    return None


def cable(attached):
    end = 330 if attached else 360

    def draw(x, y):
        if 200 + 0 <= y <= 220 and end <= x <= 470:
            return CABLE
        if 195 <= y <= 225 and end - 24 <= x <= end:
            return CABLE
        return None
    return draw


def arrow_line(ax, ay, bx, by, width, colour):
    def draw(x, y):
        return colour if seg_dist(x, y, ax, ay, bx, by) <= width else None
    return draw


def ring(colour):
    def draw(x, y):
        r = math.hypot(x - 250, y - 210)
        a = math.degrees(math.atan2(y - 210, x - 250)) % 360
        if 150 <= r <= 164 and not (20 <= a <= 50 or 200 <= a <= 230):
            return colour
        # Arrow heads at the two gaps.
        for base in (50, 230):
            t = math.radians(base)
            hx, hy = 250 + 157 * math.cos(t), 210 + 157 * math.sin(t)
            if math.hypot(x - hx, y - hy) <= 22 and ((x - hx) * -math.sin(t) + (y - hy) * math.cos(t)) <= 0:
                return colour
        return None
    return draw


def picture(layers):
    rows = []
    for y in range(H):
        row = bytearray([0])
        for x in range(W):
            pixel = (0, 0, 0, 0)
            for layer in layers:
                p = layer(x, y)
                if p:
                    pixel = p
            row += bytes(pixel)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


PICTURES = {
    "CalibInit": [device, cable(True)],
    "CalibUnplug": [device, cable(False), arrow_line(395, 150, 455, 270, 7, RED), arrow_line(395, 270, 455, 150, 7, RED)],
    "CalibRotate": [ring(ACCENT), device],
    "CalibPlug": [device, cable(False), arrow_line(440, 170, 350, 170, 6, ACCENT), arrow_line(350, 170, 370, 155, 6, ACCENT),
                  arrow_line(350, 170, 370, 185, 6, ACCENT)],
    "CalibFinished": [device, arrow_line(180, 330, 225, 375, 12, ACCENT), arrow_line(225, 375, 320, 290, 12, ACCENT)],
}

if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, layers in PICTURES.items():
        with open("%s/%s.png" % (folder, name), "wb") as f:
            f.write(picture(layers))

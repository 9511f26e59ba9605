#!/usr/bin/python3
"""Draws Tembrio's icon: a magnifying glass over a small sound wave on a rounded blue square.

Writes tembrio.png (256 px, the window icon) and tembrio.ico (16 to 256 px, the .exe icon) into
the folder of this script. Standard library only; the result is the same on every run.

    /usr/bin/python3 app/resources/make_icon.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICO_SIZES = (16, 24, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4


def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def rounded_box(px, py, half, radius):
    """Signed distance to a square of half-width `half` with corners of `radius`, centred at 0."""
    qx = abs(px) - half + radius
    qy = abs(py) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(px, py, ax, ay, bx, by):
    """Distance from (px, py) to the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


# Shapes in a unit square with (0, 0) at the centre and y pointing down.
GLASS_X, GLASS_Y, GLASS_R, GLASS_W = -0.07, -0.07, 0.25, 0.075
HANDLE = (0.14, 0.14, 0.33, 0.33, 0.065)
WAVE = [(-0.19, 0.07), (-0.13, 0.13), (-0.07, 0.19), (-0.01, 0.11), (0.05, 0.05)]
WAVE_W = 0.028


def sample(x, y):
    """RGBA (0..1, premultiplied) of the icon at unit coordinates (x, y)."""
    box = rounded_box(x, y, 0.46, 0.11)
    if box > 0:
        return (0.0, 0.0, 0.0, 0.0)
    # Background: a vertical gradient from a clear blue to a deep one.
    t = clamp((y + 0.46) / 0.92)
    r = 0.16 + (0.05 - 0.16) * t
    g = 0.55 + (0.27 - 0.55) * t
    b = 0.92 + (0.62 - 0.92) * t
    white = False
    ring = abs(math.hypot(x - GLASS_X, y - GLASS_Y) - GLASS_R) - GLASS_W / 2
    if ring <= 0:
        white = True
    hx0, hy0, hx1, hy1, hw = HANDLE
    if segment(x, y, hx0, hy0, hx1, hy1) <= hw / 2:
        white = True
    inside_glass = math.hypot(x - GLASS_X, y - GLASS_Y) < GLASS_R - GLASS_W / 2
    if inside_glass:
        # A sound wave (vertical bars) inside the glass.
        for bx, h in WAVE:
            if abs(x - bx) <= WAVE_W and abs(y - GLASS_Y) <= h:
                white = True
                break
    if white:
        r, g, b = 1.0, 1.0, 1.0
    return (r, g, b, 1.0)


def render(size):
    """The icon at `size` pixels as rows of RGBA bytes, anti-aliased by supersampling."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size - 0.5
                    y = (py + (sy + 0.5) / n) / size - 0.5
                    s = sample(x, y)
                    for i in range(4):
                        acc[i] += s[i]
            a = acc[3] / (n * n)
            if a <= 0:
                row += b"\0\0\0\0"
                continue
            row += bytes(round(clamp(acc[i] / acc[3]) * 255) for i in range(3))
            row.append(round(a * 255))
        rows.append(bytes(row))
    return rows


def png_bytes(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(images):
    """An .ico holding PNG images (read by Windows Vista and later, and by windres)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def main():
    images = [(size, png_bytes(size, render(size))) for size in ICO_SIZES]
    with open(os.path.join(HERE, "tembrio.ico"), "wb") as f:
        f.write(ico_bytes(images))
    with open(os.path.join(HERE, "tembrio.png"), "wb") as f:
        f.write(dict(images)[256])


if __name__ == "__main__":
    main()

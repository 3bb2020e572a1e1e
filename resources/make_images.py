#!/usr/bin/env python3
"""Paints the player's icon (pellucide.ico: 16 and 32 pixels) and the settings
dialog's banner (banner.png: 324 x 80 with alpha). Only the standard library
is used; the outputs are committed, so the build does not need Python. Run it
again from this folder after changing the drawing."""

import math
import struct
import zlib


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c0, c1, t):
    return tuple(lerp(x, y, t) for x, y in zip(c0, c1))


DEEP = (18, 42, 92)
TEAL = (32, 168, 176)
PALE = (236, 248, 255)


def icon_pixel(x, y, size):
    """A rounded square, deep blue to teal, with a pale lens in its middle."""
    u = (x + 0.5) / size
    v = (y + 0.5) / size
    # Rounded-square coverage, with a soft one-pixel edge.
    r = 0.22
    dx = max(abs(u - 0.5) - (0.5 - r), 0.0)
    dy = max(abs(v - 0.5) - (0.5 - r), 0.0)
    d = math.hypot(dx, dy) - r
    alpha = min(max(0.5 - d * size, 0.0), 1.0)
    color = mix(TEAL, DEEP, v * 0.8 + u * 0.2)
    # The lens: a pale disc with a darker rim, lit from the upper left.
    lx, ly = u - 0.5, v - 0.52
    ld = math.hypot(lx, ly)
    lens = min(max((0.27 - ld) * size, 0.0), 1.0)
    shine = max(0.0, 1.0 - math.hypot(u - 0.42, v - 0.42) / 0.3)
    lens_color = mix((120, 210, 225), PALE, shine)
    color = mix(color, lens_color, lens * 0.9)
    return tuple(int(round(c)) for c in color) + (int(round(alpha * 255)),)


def ico_image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):  # bottom-up
        row = bytearray()
        for x in range(size):
            r, g, b, a = icon_pixel(x, y, size)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_row = bytes(((size + 31) // 32) * 4)  # alpha decides; the mask stays clear
    return header + b"".join(rows) + mask_row * size


def write_ico(path, sizes):
    images = [ico_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


def banner_pixel(x, y, w, h):
    """Deep blue to teal bands with soft drifting waves and light motes."""
    u = x / (w - 1)
    v = y / (h - 1)
    color = mix(DEEP, TEAL, u * 0.7 + (1 - v) * 0.3)
    for k, (amp, freq, phase, level) in enumerate(
        ((0.10, 2.1, 0.3, 0.58), (0.07, 3.4, 1.7, 0.72), (0.05, 5.0, 2.9, 0.86))
    ):
        crest = level + amp * math.sin(u * freq * math.pi + phase)
        if v > crest:
            color = mix(color, PALE, 0.10 + 0.05 * k)
    for cx, cy, rad in ((0.12, 0.30, 0.10), (0.55, 0.22, 0.06), (0.83, 0.40, 0.14)):
        d = math.hypot((u - cx) * w / h, v - cy) / rad
        if d < 1.0:
            color = mix(color, PALE, (1.0 - d) ** 2 * 0.55)
    # Rounded corners and a gentle fade at the right end give the alpha.
    r = 10.0
    dx = max(abs(x + 0.5 - w / 2) - (w / 2 - r), 0.0)
    dy = max(abs(y + 0.5 - h / 2) - (h / 2 - r), 0.0)
    edge = min(max(r - math.hypot(dx, dy) + 0.5, 0.0), 1.0)
    fade = min(1.0, (1.0 - u) * 6.0)
    alpha = edge * (0.55 + 0.45 * fade)
    return tuple(int(round(c)) for c in color) + (int(round(alpha * 255)),)


def write_png(path, w, h, pixel):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw += bytes(pixel(x, y, w, h))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    write_ico("pellucide.ico", (16, 32))
    write_png("banner.png", 324, 80, banner_pixel)

#!/usr/bin/env python3
"""Writes the three pictures of landscape.dat (run it in the scenes folder):

  landscape_heights.gif  96 x 96 heights for the HEIGHT_FIELD
  landscape_ripples.gif  32 x 32 ripples for the water's BUMPMAP
  landscape_globe.gif    64 x 32 continents for the sphere's IMAGEMAP

and the heights and the globe again as palette PNGs (landscape_heights.png,
landscape_globe.png) for the guide's PNG examples.

The GIF encoder is the simplest the format allows: every pixel is one 9-bit
code, with a clear code sent before the code table would grow. The PNG
writer leaves the compression to zlib and uses no filters."""
import math
import struct
import zlib


def gif(name, width, height, pixels, palette):
    out = bytearray(b"GIF87a")
    out += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    out += bytes([0xF7, 0, 0])  # a global table of 256 entries
    palette = palette + [(0, 0, 0)] * (256 - len(palette))
    for r, g, b in palette:
        out += bytes([r, g, b])
    out += b"," + bytes(4) + width.to_bytes(2, "little") + height.to_bytes(2, "little") + bytes([0])
    out += bytes([8])  # minimum code size

    data, bits, held = bytearray(), 0, 0

    def code(c):
        nonlocal bits, held
        bits |= c << held
        held += 9
        while held >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            held -= 8

    code(256)
    for k, p in enumerate(pixels):
        if k and k % 250 == 0:
            code(256)
        code(p)
    code(257)
    if held:
        data.append(bits & 0xFF)
    for at in range(0, len(data), 255):
        block = data[at:at + 255]
        out += bytes([len(block)]) + block
    out += b"\0;"
    with open(name, "wb") as f:
        f.write(out)


def png(name, width, height, pixels, palette):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height))
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
                + chunk(b"PLTE", bytes(c for entry in palette for c in entry))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


grey = [(c, c, c) for c in range(256)]


def heights(x, y):
    # Line 0 is the far edge of the terrain (the picture's top).
    u, v = x / 95.0, 1.0 - y / 95.0
    h = 0.0
    for cx, cy, r, top in ((0.3, 0.7, 0.22, 210), (0.72, 0.62, 0.18, 160), (0.55, 0.25, 0.25, 120),
                           (0.15, 0.2, 0.12, 90), (0.85, 0.15, 0.1, 70)):
        d2 = ((u - cx) ** 2 + (v - cy) ** 2) / (r * r)
        h += top * math.exp(-d2)
    h += 14 * math.sin(9 * u + 2 * v) * math.cos(7 * v - u)
    # An island: the land sinks below the water level towards the edges.
    r = math.hypot(u - 0.5, v - 0.5) / 0.5
    h = (h + 30) * max(0.0, 1.0 - r ** 4)
    return max(0, min(255, int(h)))


height_pixels = [heights(x, y) for y in range(96) for x in range(96)]
gif("landscape_heights.gif", 96, 96, height_pixels, grey)
png("landscape_heights.png", 96, 96, height_pixels, grey)


def ripple(x, y):
    a = math.sin(2 * math.pi * (x / 32.0 * 2 + y / 32.0))
    b = math.sin(2 * math.pi * (y / 32.0 * 3 - x / 32.0))
    return int(127.5 + 60 * a + 60 * b)


gif("landscape_ripples.gif", 32, 32, [ripple(x, y) for y in range(32) for x in range(32)], grey)

globe_palette = [(20, 50, 140), (30, 80, 170), (40, 120, 50), (90, 150, 60), (170, 150, 90), (240, 240, 245)]


def globe(x, y):
    lon, lat = 2 * math.pi * x / 64.0, math.pi * (0.5 - (y + 0.5) / 32.0)
    if abs(lat) > 1.25:
        return 5
    land = math.sin(3 * lon) * math.cos(2 * lat) + 0.6 * math.sin(5 * lon + 1.3) * math.sin(3 * lat + 0.4)
    if land > 0.75:
        return 4
    if land > 0.45:
        return 3
    if land > 0.2:
        return 2
    return 1 if land > -0.2 else 0


globe_pixels = [globe(x, y) for y in range(32) for x in range(64)]
gif("landscape_globe.gif", 64, 32, globe_pixels, globe_palette)
png("landscape_globe.png", 64, 32, globe_pixels, globe_palette)

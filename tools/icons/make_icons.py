#!/usr/bin/env python3
"""Draws the application icon (a rounded green square with a white invoice sheet:
folded corner, text lines and a red seal) and writes every icon file into icons/.

Standard library only: the shapes are rendered with 4x4 supersampling and written as
PNG, ICO (PNG entries), ICNS (PNG entries) and the raw 32x32 RGBA window icon.

    python3 tools/icons/make_icons.py [icons-dir]
"""
import math
import struct
import sys
import zlib
from pathlib import Path

GREEN_TOP = (46, 160, 96)
GREEN_BOTTOM = (22, 120, 72)
WHITE = (255, 255, 255)
LINE = (170, 200, 182)
FOLD = (214, 232, 221)
SEAL = (222, 64, 52)


def rounded_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shade(u, v):
    """Colour (r, g, b, a) of the icon at unit coordinates u, v in [0, 1)."""
    if not rounded_rect(u, v, 0.04, 0.04, 0.96, 0.96, 0.2):
        return (0, 0, 0, 0)
    t = v
    color = tuple(round(a + (b - a) * t) for a, b in zip(GREEN_TOP, GREEN_BOTTOM))
    # The sheet, with its top right corner folded.
    sx0, sy0, sx1, sy1, fold = 0.27, 0.18, 0.73, 0.82, 0.14
    if sx0 <= u <= sx1 and sy0 <= v <= sy1:
        if u - (sx1 - fold) > v - sy0:  # above the fold's diagonal: cut away
            return color + (255,)
        if u >= sx1 - fold and v <= sy0 + fold:
            return FOLD + (255,)
        color = WHITE
        for ly, lx1 in ((0.40, 0.64), (0.50, 0.64), (0.60, 0.50)):
            if abs(v - ly) <= 0.022 and 0.34 <= u <= lx1:
                color = LINE
        if (u - 0.60) ** 2 + (v - 0.70) ** 2 <= 0.07 ** 2:
            color = SEAL
    return color + (255,)


def render(size, samples=4):
    pixels = bytearray()
    n = samples * samples
    for y in range(size):
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = shade((x + (sx + 0.5) / samples) / size, (y + (sy + 0.5) / samples) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / n
            if acc[3]:
                pixels += bytes(round(c / acc[3]) for c in acc[:3])
            else:
                pixels += b"\0\0\0"
            pixels.append(round(alpha))
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "icons"
    out.mkdir(parents=True, exist_ok=True)
    images = {size: render(size) for size in (16, 32, 48, 64, 128, 256, 512)}
    pngs = {size: png(size, rgba) for size, rgba in images.items()}
    (out / "32x32.png").write_bytes(pngs[32])
    (out / "128x128.png").write_bytes(pngs[128])
    (out / "128x128@2x.png").write_bytes(pngs[256])
    (out / "icon.ico").write_bytes(ico([(s, pngs[s]) for s in (16, 32, 48, 64, 128, 256)]))
    (out / "icon.icns").write_bytes(icns([(b"ic07", pngs[128]), (b"ic08", pngs[256]), (b"ic09", pngs[512]),
                                          (b"ic13", pngs[256]), (b"ic14", pngs[512])]))
    (out / "window-icon.rgba").write_bytes(images[32])
    assert len(images[32]) == 4096


if __name__ == "__main__":
    main()

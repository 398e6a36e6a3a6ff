#!/usr/bin/env python3
"""Draws the eleven 16 x 16 handle bitmaps of the warp and mask editors'
previews: light strokes on black, alpha 0 (they are drawn additively, so
black stays transparent). Every handle has a 2 x 2 dot at its centre, the
point it stands for. Run from this folder; writes BM_ANFASSER_*.png."""

import struct
import zlib

N = 16


def png(name, pixels):
    raw = b"".join(b"\0" + bytes(v for p in row for v in (p, p, p, 0)) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(name + ".png", "wb") as f:
        f.write(data)


def canvas():
    c = [[0] * N for _ in range(N)]
    for y in (7, 8):
        for x in (7, 8):
            c[y][x] = 255
    return c


def line(c, x0, y0, x1, y1, v=255):
    steps = max(abs(x1 - x0), abs(y1 - y0))
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps) if steps else x0
        y = round(y0 + (y1 - y0) * i / steps) if steps else y0
        if 0 <= x < N and 0 <= y < N:
            c[y][x] = max(c[y][x], v)


def ring():
    c = canvas()
    for y in range(N):
        for x in range(N):
            d = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
            if 5.2 <= d <= 6.6:
                c[y][x] = 230
    return c


def corner(horizontal_to, vertical_to):
    """A bracket whose arms run from the corner pixel along the two sides
    that meet at the screen's corner, inside a faint square."""
    c = canvas()
    x0 = 1 if horizontal_to > 0 else 14
    y0 = 1 if vertical_to > 0 else 14
    line(c, x0, y0, x0 + horizontal_to * 9, y0, 255)
    line(c, x0, y0, x0, y0 + vertical_to * 9, 255)
    line(c, x0, y0 + vertical_to, x0 + horizontal_to * 9, y0 + vertical_to, 200)
    line(c, x0 + horizontal_to, y0, x0 + horizontal_to, y0 + vertical_to * 9, 200)
    for a, b, d, e in ((1, 1, 14, 1), (14, 1, 14, 14), (14, 14, 1, 14), (1, 14, 1, 1)):
        line(c, a, b, d, e, 90)
    return c


def cross_plus():
    c = canvas()
    line(c, 7, 1, 7, 14)
    line(c, 8, 1, 8, 14)
    line(c, 1, 7, 14, 7)
    line(c, 1, 8, 14, 8)
    return c


def cross_diagonal():
    c = canvas()
    line(c, 2, 2, 13, 13)
    line(c, 2, 13, 13, 2)
    line(c, 3, 2, 13, 12, 180)
    line(c, 2, 12, 12, 2, 180)
    return c


def anchor(dx, dy):
    """A bar across the anchor's side with a stem pointing inward."""
    c = canvas()
    if dx == 0:
        y = 2 if dy < 0 else 13
        line(c, 2, y, 13, y)
        line(c, 2, y - dy, 13, y - dy, 200)
        line(c, 7, y, 7, 7)
        line(c, 8, y, 8, 7)
    else:
        x = 2 if dx < 0 else 13
        line(c, x, 2, x, 13)
        line(c, x - dx, 2, x - dx, 13, 200)
        line(c, x, 7, 7, 7)
        line(c, x, 8, 7, 8)
    return c


png("BM_ANFASSER_RUND", ring())
png("BM_ANFASSER_TOPLEFT", corner(1, 1))
png("BM_ANFASSER_TOPRIGHT", corner(-1, 1))
png("BM_ANFASSER_BOTTOMRIGHT", corner(-1, -1))
png("BM_ANFASSER_BOTTOMLEFT", corner(1, -1))
png("BM_ANFASSER_KREUZ1", cross_plus())
png("BM_ANFASSER_KREUZ2", cross_diagonal())
png("BM_ANFASSER_ANCOR_TOP", anchor(0, -1))
png("BM_ANFASSER_ANCOR_BOTTOM", anchor(0, 1))
png("BM_ANFASSER_ANCOR_LEFT", anchor(-1, 0))
png("BM_ANFASSER_ANCOR_RIGHT", anchor(1, 0))

#!/usr/bin/env python3
# Draws the two track symbols of the visual tracks as 16 x 16 PNG files.
import struct
import zlib


def png(path, pixels):
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


CLEAR = (0, 0, 0, 0)
EDGE = (20, 20, 20, 255)


def global_icon():
    # A globe: a blue disc with a dark rim and two light meridians.
    rows = []
    for y in range(16):
        row = []
        for x in range(16):
            d = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
            if d > 7.5:
                row.append(CLEAR)
            elif d > 6.5:
                row.append(EDGE)
            elif x in (7, 8) or y in (7, 8):
                row.append((200, 230, 255, 255))
            else:
                row.append((30, 110, 220, 255))
        rows.append(row)
    return rows


def object_icon():
    # A picture frame: a dark rim around an orange field with a light sky.
    rows = []
    for y in range(16):
        row = []
        for x in range(16):
            if x in (0, 15) or y in (1, 14):
                row.append(EDGE if 1 <= y <= 14 else CLEAR)
            elif y < 1 or y > 14:
                row.append(CLEAR)
            elif y < 6:
                row.append((255, 220, 120, 255))
            else:
                row.append((240, 120, 0, 255))
        rows.append(row)
    return rows


png("IC_TRACK_MIREVO_GLOBAL.png", global_icon())
png("IC_TRACK_MIREVO_OBJECT.png", object_icon())

#!/usr/bin/env python3
# Draws the program's logo bitmaps, 254 x 254 (256 x 256 with the border a
# prepared bitmap gets, the size of the renderer's logo texture): "BM_MIREVO_LOGO.png" (the
# program name in white letters on a blue field) and
# "BM_MIREVO_LOGO_ALPHAMAP.png" (white where the logo shows: the field with
# rounded corners; black elsewhere).
import os
import struct
import zlib

SIZE = 254

# 5 x 7 letters of the program name.
GLYPHS = {
    "m": ["     ", "     ", "## # ", "# # #", "# # #", "# # #", "# # #"],
    "i": ["  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "],
    "r": ["     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    "],
    "e": ["     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "],
    "v": ["     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "],
    "o": ["     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### "],
    "z": ["     ", "     ", "#####", "   # ", "  #  ", " #   ", "#####"],
    "u": ["     ", "     ", "#   #", "#   #", "#   #", "#  ##", " ## #"],
}


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def inside_field(x, y):
    # A square of 240 with corners of radius 24, centred.
    lo, hi, r = 7, 246, 24
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def text_mask(word, scale, top):
    # Letters 5 wide with one column between them, centred horizontally.
    width = (len(word) * 6 - 1) * scale
    left = (SIZE - width) // 2
    cells = set()
    for i, ch in enumerate(word):
        for gy, line in enumerate(GLYPHS[ch]):
            for gx, c in enumerate(line):
                if c == "#":
                    for dy in range(scale):
                        for dx in range(scale):
                            cells.add((left + (i * 6 + gx) * scale + dx, top + gy * scale + dy))
    return cells


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    letters = text_mask("mirevo", 6, 56) | text_mask("zuzezuvo", 4, 144)
    rgb, alpha = [], []
    for y in range(SIZE):
        row, arow = [], []
        for x in range(SIZE):
            if (x, y) in letters:
                row.append((255, 255, 255))
            else:
                row.append((24, 72, 160) if inside_field(x, y) else (0, 0, 0))
            arow.append((255, 255, 255) if inside_field(x, y) else (0, 0, 0))
        rgb.append(row)
        alpha.append(arow)
    png(os.path.join(here, "BM_MIREVO_LOGO.png"), rgb)
    png(os.path.join(here, "BM_MIREVO_LOGO_ALPHAMAP.png"), alpha)


if __name__ == "__main__":
    main()

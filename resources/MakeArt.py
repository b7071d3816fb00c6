#!/usr/bin/env python3
"""Draws the installer's icon (Lanthorn.ico: 16x16 and 32x32) and the side
picture of the wizard pages (SidePicture.bmp, run-length coded; the same
picture plain for the drawing tests in tests/ui), both as 16-colour images
so that they stay small and every Windows version shows them. The files are
checked in; run this script from the resources folder to make them again:

    python3 MakeArt.py
"""

import math
import struct

# One palette for both pictures: index 0 is the icon's transparent colour,
# 1-8 the lantern's metal and light, 9-15 the blues of the side picture.
PALETTE = [
    (0, 0, 0),
    (60, 40, 20),     # 1 dark bronze
    (110, 75, 35),    # 2 bronze
    (170, 125, 60),   # 3 light bronze
    (200, 110, 20),   # 4 dark amber
    (240, 160, 30),   # 5 amber
    (255, 210, 70),   # 6 yellow
    (255, 240, 170),  # 7 light yellow
    (255, 255, 255),  # 8 white
    (10, 20, 50),     # 9 night
    (16, 32, 74),     # 10
    (22, 46, 98),     # 11
    (30, 62, 124),    # 12
    (42, 82, 150),    # 13
    (60, 104, 172),   # 14
    (90, 130, 190),   # 15 dusk
]


def lantern(u, v):
    """The lantern's colour index at (u, v) in [0, 1) x [0, 1) (v down), or
    None outside it."""
    cx = 0.5
    dx = abs(u - cx)
    # Handle: a ring above the cap.
    ring = math.hypot(u - cx, (v - 0.12) * 1.3)
    if v < 0.16 and 0.07 <= ring <= 0.12:
        return 2
    # Cap: a trapezoid widening downwards.
    if 0.14 <= v < 0.26:
        half = 0.12 + (v - 0.14) * 1.6
        if dx <= half:
            return 3 if dx < half * 0.5 else 2
    # Glass with the flame's glow.
    if 0.26 <= v < 0.76 and dx <= 0.26:
        if dx > 0.23:
            return 1  # the frame's uprights
        flame = math.hypot((u - cx) * 2.2, (v - 0.54) * 1.2)
        if flame < 0.10:
            return 8
        if flame < 0.18:
            return 7
        if flame < 0.28:
            return 6
        if flame < 0.40:
            return 5
        return 4
    # Base.
    if 0.76 <= v < 0.88:
        half = 0.30 - (v - 0.76) * 0.6
        if dx <= half:
            return 2 if v < 0.82 else 1
    return None


def pack_rows_4bit(pixels, width, height, bottom_up=True):
    rows = []
    stride = ((width * 4 + 31) // 32) * 4
    order = range(height - 1, -1, -1) if bottom_up else range(height)
    for y in order:
        row = bytearray()
        for x in range(0, width, 2):
            hi = pixels[y][x]
            lo = pixels[y][x + 1] if x + 1 < width else 0
            row.append((hi << 4) | lo)
        row.extend(b"\0" * (stride - len(row)))
        rows.append(bytes(row))
    return b"".join(rows)


def pack_rows_rle4(pixels, width, height):
    """The rows bottom-up in the 4-bit run-length form of bitmaps (BI_RLE4):
    a run of one colour is a count and the colour twice; a stretch without
    runs is an escape (0, count) and the pixels packed two to a byte,
    padded to a whole word; each row ends with (0, 0), the picture with
    (0, 1). The side picture's sky is long runs: about a quarter of the
    plain rows."""
    out = bytearray()

    def literal(run):
        if not run:
            return
        if len(run) < 3:
            out.extend((len(run), (run[0] << 4) | (run[1] if len(run) > 1 else 0)))
            return
        data = bytearray()
        for i in range(0, len(run), 2):
            data.append((run[i] << 4) | (run[i + 1] if i + 1 < len(run) else 0))
        if len(data) % 2:
            data.append(0)
        out.extend((0, len(run)))
        out.extend(data)

    for y in range(height - 1, -1, -1):
        row = pixels[y]
        pending = []
        x = 0
        while x < width:
            end = x
            while end < width and row[end] == row[x] and end - x < 255:
                end += 1
            if end - x >= 4:
                literal(pending)
                pending = []
                out.extend((end - x, (row[x] << 4) | row[x]))
                x = end
            else:
                pending.append(row[x])
                x += 1
                if len(pending) == 254:
                    literal(pending)
                    pending = []
        literal(pending)
        out.extend((0, 0))
    out[-1] = 1  # the last row's end is the picture's end
    return bytes(out)


def unpack_rle4(bits, width, height):
    """The pixels of pack_rows_rle4's bytes (top row first), to check them."""
    rows = [[] for _ in range(height)]
    y, i = height - 1, 0
    while True:
        count, value = bits[i], bits[i + 1]
        i += 2
        if count:
            rows[y].extend((value >> 4) if k % 2 == 0 else (value & 15) for k in range(count))
        elif value == 0:
            y -= 1
        elif value == 1:
            return rows
        else:
            data = bits[i:i + (value + 1) // 2]
            rows[y].extend((data[k // 2] >> 4) if k % 2 == 0 else (data[k // 2] & 15) for k in range(value))
            i += ((value + 1) // 2 + 1) // 2 * 2


def pack_mask(mask, width, height):
    stride = ((width + 31) // 32) * 4
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            if mask[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out.extend(row)
    return bytes(out)


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)


def icon_image(size):
    pixels = [[0] * size for _ in range(size)]
    mask = [[1] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            c = lantern((x + 0.5) / size, (y + 0.5) / size)
            if c is not None:
                pixels[y][x] = c
                mask[y][x] = 0
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    return header + palette_bytes() + pack_rows_4bit(pixels, size, size) + pack_mask(mask, size, size)


def write_icon(path, sizes):
    images = [icon_image(s) for s in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def write_side_picture(path, plain_path, width, height):
    pixels = [[0] * width for _ in range(height)]
    # The lantern sits in the lower half; its glow lightens the sky.
    lx, ly, lsize = width * 0.5, height * 0.70, width * 0.62
    for y in range(height):
        for x in range(width):
            shade = 9 + min(6, int(6.99 * y / height))
            glow = math.hypot(x - lx, (y - ly) * 0.8) / (width * 0.9)
            if glow < 1.0:
                shade = min(15, shade + int((1.0 - glow) * 3.0))
            # A few stars in the dark upper part.
            if y < height * 0.4 and ((x * 73856093) ^ (y * 19349663)) % 157 == 0:
                shade = 8
            pixels[y][x] = shade
            u = (x - (lx - lsize / 2)) / lsize
            v = (y - (ly - lsize / 2)) / lsize
            if 0 <= u < 1 and 0 <= v < 1:
                c = lantern(u, v)
                if c is not None:
                    pixels[y][x] = c
    # The program's picture run-length coded; the same rows plain for the
    # drawing tests, which check that the system's reading of the coded
    # resource gives these pixels.
    for out, bits, compression in ((path, pack_rows_rle4(pixels, width, height), 2),
                                   (plain_path, pack_rows_4bit(pixels, width, height), 0)):
        if compression:
            assert unpack_rle4(bits, width, height) == pixels
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, compression, len(bits), 2835, 2835, 16, 0)
        offset = 14 + len(info) + 64
        header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
        with open(out, "wb") as f:
            f.write(header + info + palette_bytes() + bits)


if __name__ == "__main__":
    write_icon("Lanthorn.ico", [32, 16])
    write_side_picture("SidePicture.bmp", "../tests/ui/SidePicturePlain.bmp", 96, 184)

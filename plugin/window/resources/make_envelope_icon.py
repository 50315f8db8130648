#!/usr/bin/env python3
"""Draws the window's icon, a 32 x 32 envelope in the 16 standard colours, as envelope.ico."""
import struct
import sys

SIZE = 32
PALETTE = [  # the 16 colours of the standard palette, as (red, green, blue)
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, GREY, SILVER, RED, WHITE, TRANSPARENT = 0, 8, 7, 9, 15, None

LEFT, TOP, RIGHT, BOTTOM = 2, 7, 29, 25  # the envelope's outline, inclusive


def draw():
    pixels = [[TRANSPARENT] * SIZE for _ in range(SIZE)]
    for y in range(TOP, BOTTOM + 1):
        for x in range(LEFT, RIGHT + 1):
            edge = x in (LEFT, RIGHT) or y in (TOP, BOTTOM)
            pixels[y][x] = BLACK if edge else WHITE
    # The flap: two lines from the upper corners down to the middle.
    middle_x, middle_y = (LEFT + RIGHT) / 2, TOP + 9
    for x in range(LEFT + 1, RIGHT):
        distance = abs(x - middle_x) / (middle_x - LEFT)
        y = round(middle_y - distance * (middle_y - TOP))
        pixels[y][x] = GREY
        for below in range(TOP + 1, y):
            pixels[below][x] = SILVER
    # A red seal where the flap closes.
    for y in range(middle_y - 2, middle_y + 2):
        for x in range(int(middle_x) - 1, int(middle_x) + 3):
            pixels[y][x] = RED
    return pixels


def icon_bytes(pixels):
    xor_rows, and_rows = [], []
    for row in reversed(pixels):  # bitmaps are stored bottom-up
        nibbles = [BLACK if p is TRANSPARENT else p for p in row]
        xor_rows.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2)))
        mask = 0
        for p in row:
            mask = (mask << 1) | (1 if p is TRANSPARENT else 0)
        and_rows.append(mask.to_bytes(SIZE // 8, "big"))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(image), 0, 0, 16, 0)
    body = header + palette + image
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(body), 6 + 16)
    return directory + body


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "envelope.ico"
    with open(target, "wb") as output:
        output.write(icon_bytes(draw()))

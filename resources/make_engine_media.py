#!/usr/bin/env python3
"""Draws the engine bundle's interface images, its fallback application icons and its notification
sound.

The images are plain shapes (arrows, a chevron, a cross, scanner corners and line) drawn with
round-capped strokes and 4 x 4 supersampling, written as RGBA PNGs; the sound is a short tone in
a Core Audio Format file with 16-bit PCM. Run it from anywhere; it rewrites the files in
resources/Engine.bundle/.
"""

import math
import os
import struct
import zlib

BUNDLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Engine.bundle")
SAMPLES = 4


def png(path, width, height, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(data)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def strokes(width, height, segments, thickness, colour):
    """Pixels covered by round-capped strokes along the segments ((x0, y0, x1, y1) in pixels)."""
    r, g, b = colour
    pixels = bytearray(width * height * 4)
    half = thickness / 2
    for y in range(height):
        for x in range(width):
            near = [s for s in segments if segment_distance(x + 0.5, y + 0.5, *s) <= half + 1]
            if not near:
                continue
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px = x + (sx + 0.5) / SAMPLES
                    py = y + (sy + 0.5) / SAMPLES
                    if any(segment_distance(px, py, *s) <= half for s in near):
                        covered += 1
            at = (y * width + x) * 4
            pixels[at:at + 4] = bytes((r, g, b, round(255 * covered / (SAMPLES * SAMPLES))))
    return pixels


def arrow(width, height, pointing_down):
    cx = width / 2
    top, bottom = 6, height - 6
    tip, tail = (bottom, top) if pointing_down else (top, bottom)
    wing = width * 0.32
    back = tip - wing if pointing_down else tip + wing
    return [(cx, tail, cx, tip), (cx, tip, cx - wing, back), (cx, tip, cx + wing, back)]


def draw_images():
    blue = (0, 122, 255)
    white = (255, 255, 255)
    green = (0, 208, 78)
    images = {
        "blueArrow.png": (52, 80, arrow(52, 80, True), 5, blue),
        "blueArrowFooter.png": (52, 80, arrow(52, 80, False), 5, blue),
        "back.png": (26, 44, [(20, 4, 5, 22), (5, 22, 20, 40)], 5, white),
        "close.png": (88, 88, [(14, 14, 74, 74), (74, 14, 14, 74)], 9, white),
    }
    side, reach, line = 480, 60, 8
    edge = line / 2
    far = side - edge
    images["qrbg.png"] = (side, side, [
        (edge, edge, reach, edge), (edge, edge, edge, reach),
        (far, edge, side - reach, edge), (far, edge, far, reach),
        (edge, far, reach, far), (edge, far, edge, side - reach),
        (far, far, side - reach, far), (far, far, far, side - reach),
    ], line, green)
    for name, (width, height, segments, thickness, colour) in images.items():
        png(os.path.join(BUNDLE, name), width, height, strokes(width, height, segments, thickness, colour))

    # The scan line: a horizontal bar that fades out towards both ends.
    width, height = 480, 6
    pixels = bytearray(width * height * 4)
    for y in range(height):
        for x in range(width):
            fade = math.sin(math.pi * (x + 0.5) / width)
            rim = 1 - abs((y + 0.5) - height / 2) / (height / 2)
            at = (y * width + x) * 4
            pixels[at:at + 4] = bytes((*green, round(255 * fade * max(0.0, rim))))
    png(os.path.join(BUNDLE, "qrline.png"), width, height, pixels)


def rounded_square_coverage(px, py, side, radius):
    """Whether the point lies inside a square of the side with corners rounded by the radius."""
    cx = min(max(px, radius), side - radius)
    cy = min(max(py, radius), side - radius)
    return math.hypot(px - cx, py - cy) <= radius


def app_icon(side):
    """The application icon of a bundle that has none: a blue rounded square with a white ring."""
    blue = (0, 122, 255)
    pixels = bytearray(side * side * 4)
    radius, ring, thickness = side * 0.22, side * 0.26, side * 0.09
    for y in range(side):
        for x in range(side):
            inside = white = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px, py = x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES
                    if not rounded_square_coverage(px, py, side, radius):
                        continue
                    inside += 1
                    if abs(math.hypot(px - side / 2, py - side / 2) - ring) <= thickness / 2:
                        white += 1
            if not inside:
                continue
            share = white / inside
            colour = [round(c + (255 - c) * share) for c in blue]
            at = (y * side + x) * 4
            pixels[at:at + 4] = bytes((*colour, round(255 * inside / (SAMPLES * SAMPLES))))
    return pixels


def draw_app_icons():
    # The names the float box and the notification banner ask the bundle for, at scale 2.
    for name, side in (("AppIcon60x60.png", 120), ("AppIcon76x76~ipad.png", 152)):
        png(os.path.join(BUNDLE, name), side, side, app_icon(side))


def write_sound():
    rate, seconds, frequency = 44100, 0.35, 880.0
    frames = int(rate * seconds)
    audio = bytearray()
    for i in range(frames):
        t = i / rate
        envelope = min(1.0, t / 0.01) * math.exp(-t * 9)
        audio += struct.pack("<h", round(12000 * envelope * math.sin(2 * math.pi * frequency * t)))
    data = b"caff" + struct.pack(">HH", 1, 0)
    # Audio description: rate, 'lpcm', little-endian integer samples, 2 bytes a frame, mono.
    description = struct.pack(">d4sIIIII", rate, b"lpcm", 2, 2, 1, 1, 16)
    data += b"desc" + struct.pack(">q", len(description)) + description
    data += b"data" + struct.pack(">q", 4 + len(audio)) + struct.pack(">I", 0) + bytes(audio)
    with open(os.path.join(BUNDLE, "notification.caf"), "wb") as out:
        out.write(data)


if __name__ == "__main__":
    draw_images()
    draw_app_icons()
    write_sound()

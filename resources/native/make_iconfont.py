#!/usr/bin/env python3
"""Builds the native page engine's icon font, iconfont.ttf, from plain shapes.

Each icon is drawn from circles, rings, rectangles and polygons with quadratic outlines on a
1000-unit em, at the private-use code point the engine's icon table names. The font is ours,
made from nothing but this script (fontTools, Debian's python3-fonttools).

Usage: make_iconfont.py OUTPUT.ttf
"""

import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
ADVANCE = 1000
CENTRE = (500, 380)


def circle(pen, cx, cy, r, clockwise=True, segments=16):
    # Quadratic arcs: each segment's control point lies on the tangents' crossing.
    step = 2 * math.pi / segments
    direction = -1 if clockwise else 1
    points = []
    for i in range(segments):
        a = direction * i * step
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    control = r / math.cos(step / 2)
    pen.moveTo(rounded(points[0]))
    for i in range(segments):
        mid = direction * (i + 0.5) * step
        end = points[(i + 1) % segments]
        pen.qCurveTo(rounded((cx + control * math.cos(mid), cy + control * math.sin(mid))), rounded(end))
    pen.closePath()


def ring(pen, cx, cy, outer, inner):
    circle(pen, cx, cy, outer, clockwise=True)
    circle(pen, cx, cy, inner, clockwise=False)


def polygon(pen, points, clockwise=True):
    pts = list(points)
    if polygon_area(pts) > 0 and clockwise or polygon_area(pts) < 0 and not clockwise:
        pts.reverse()
    pen.moveTo(rounded(pts[0]))
    for p in pts[1:]:
        pen.lineTo(rounded(p))
    pen.closePath()


def polygon_area(points):
    area = 0
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        area += x1 * y2 - x2 * y1
    return area / 2


def rect(pen, x, y, w, h, clockwise=True):
    polygon(pen, [(x, y), (x + w, y), (x + w, y + h), (x, y + h)], clockwise)


def stroke(pen, start, end, width, clockwise=True):
    (x1, y1), (x2, y2) = start, end
    length = math.hypot(x2 - x1, y2 - y1)
    nx, ny = -(y2 - y1) / length * width / 2, (x2 - x1) / length * width / 2
    polygon(pen, [(x1 + nx, y1 + ny), (x2 + nx, y2 + ny), (x2 - nx, y2 - ny), (x1 - nx, y1 - ny)], clockwise)


def rounded(point):
    return (int(round(point[0])), int(round(point[1])))


def check(pen, scale=1.0, clockwise=True):
    cx, cy = CENTRE
    polygon(pen, [(cx - 230 * scale, cy + 10 * scale), (cx - 160 * scale, cy + 80 * scale),
                  (cx - 60 * scale, cy - 20 * scale), (cx + 200 * scale, cy + 240 * scale),
                  (cx + 270 * scale, cy + 170 * scale), (cx - 60 * scale, cy - 160 * scale)], clockwise)


def cross(pen, size, width, clockwise=True):
    cx, cy = CENTRE
    stroke(pen, (cx - size, cy - size), (cx + size, cy + size), width, clockwise)
    stroke(pen, (cx - size, cy + size), (cx + size, cy - size), width, clockwise)


def icon_success(pen):
    ring(pen, *CENTRE, 440, 380)
    check(pen, 0.8)


def icon_success_no_circle(pen):
    check(pen)


def icon_info(pen):
    cx, cy = CENTRE
    ring(pen, cx, cy, 440, 380)
    rect(pen, cx - 35, cy - 220, 70, 260)
    circle(pen, cx, cy + 150, 45)


def icon_warn(pen):
    cx, cy = CENTRE
    circle(pen, cx, cy, 440)
    rect(pen, cx - 35, cy - 40, 70, 260, clockwise=False)
    circle(pen, cx, cy - 150, 45, clockwise=False)


def icon_waiting(pen):
    cx, cy = CENTRE
    ring(pen, cx, cy, 440, 380)
    rect(pen, cx - 30, cy - 10, 60, 260)
    stroke(pen, (cx, cy), (cx + 180, cy - 120), 60)


def icon_cancel(pen):
    cx, cy = CENTRE
    circle(pen, cx, cy, 440)
    cross(pen, 160, 70, clockwise=False)


def icon_download(pen):
    cx, cy = CENTRE
    rect(pen, cx - 40, cy - 60, 80, 380)
    polygon(pen, [(cx - 200, cy - 20), (cx + 200, cy - 20), (cx, cy - 240)])
    rect(pen, cx - 340, cy - 420, 680, 70)


def icon_search(pen):
    cx, cy = CENTRE
    ring(pen, cx - 60, cy + 60, 280, 210)
    stroke(pen, (cx + 130, cy - 130), (cx + 380, cy - 380), 90)


def icon_clear(pen):
    cx, cy = CENTRE
    circle(pen, cx, cy, 440)
    cross(pen, 150, 60, clockwise=False)


def icon_radio(pen):
    cx, cy = CENTRE
    ring(pen, cx, cy, 440, 380)
    circle(pen, cx, cy, 220)


def icon_checkbox(pen):
    cx, cy = CENTRE
    rect(pen, cx - 420, cy - 420, 840, 840)
    rect(pen, cx - 360, cy - 360, 720, 720, clockwise=False)
    check(pen, 0.7)


def icon_play(pen):
    cx, cy = CENTRE
    polygon(pen, [(cx - 260, cy - 380), (cx - 260, cy + 380), (cx + 360, cy)])


def icon_pause(pen):
    cx, cy = CENTRE
    rect(pen, cx - 300, cy - 380, 200, 760)
    rect(pen, cx + 100, cy - 380, 200, 760)


def corners(pen, inward):
    cx, cy = CENTRE
    reach, arm, width = 400, 220, 70
    for sx in (-1, 1):
        for sy in (-1, 1):
            corner = (cx + sx * reach, cy + sy * reach)
            if inward:
                corner = (cx + sx * (reach - arm), cy + sy * (reach - arm))
                tip_x = (corner[0] + sx * arm, corner[1])
                tip_y = (corner[0], corner[1] + sy * arm)
            else:
                tip_x = (corner[0] - sx * arm, corner[1])
                tip_y = (corner[0], corner[1] - sy * arm)
            x0, x1 = sorted((corner[0], tip_x[0]))
            rect(pen, x0, corner[1] - width / 2, x1 - x0, width)
            y0, y1 = sorted((corner[1], tip_y[1]))
            rect(pen, corner[0] - width / 2, y0, width, y1 - y0)


def icon_full_screen(pen):
    corners(pen, inward=False)


def icon_exit_full_screen(pen):
    corners(pen, inward=True)


ICONS = [
    ("success", 0xE614, icon_success),
    ("success_no_circle", 0xE635, icon_success_no_circle),
    ("info", 0xE6AD, icon_info),
    ("warn", 0xE621, icon_warn),
    ("waiting", 0xE62A, icon_waiting),
    ("cancel", 0xE64B, icon_cancel),
    ("download", 0xE624, icon_download),
    ("search", 0xE60F, icon_search),
    ("clear", 0xE600, icon_clear),
    ("radio", 0xE605, icon_radio),
    ("checkbox", 0xE694, icon_checkbox),
    ("play", 0xE603, icon_play),
    ("pause", 0xE601, icon_pause),
    ("fullScreen", 0xE646, icon_full_screen),
    ("exitFullScreen", 0xEE1F, icon_exit_full_screen),
]


def build(output):
    order = [".notdef", "space"] + [name for name, _, _ in ICONS]
    builder = FontBuilder(EM, isTTF=True)
    builder.setupGlyphOrder(order)
    cmap = {0x20: "space"}
    cmap.update({code: name for name, code, _ in ICONS})
    builder.setupCharacterMap(cmap)
    glyphs = {}
    empty = TTGlyphPen(None)
    glyphs[".notdef"] = empty.glyph()
    glyphs["space"] = TTGlyphPen(None).glyph()
    for name, _, draw in ICONS:
        pen = TTGlyphPen(None)
        draw(pen)
        glyphs[name] = pen.glyph()
    builder.setupGlyf(glyphs)
    metrics = {name: (ADVANCE, 0) for name in order}
    glyf = builder.font["glyf"]
    for name in order:
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        metrics[name] = (ADVANCE, getattr(glyph, "xMin", 0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=880, descent=-120)
    builder.setupNameTable({"familyName": "xqicon", "styleName": "Regular", "fullName": "xqicon Regular",
                            "psName": "xqicon-Regular", "version": "Version 1.0",
                            "uniqueFontIdentifier": "xqicon-Regular-1.0"})
    builder.setupOS2(sTypoAscender=880, sTypoDescender=-120, usWinAscent=880, usWinDescent=120)
    builder.setupPost()
    builder.save(output)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build(sys.argv[1])

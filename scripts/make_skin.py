#!/usr/bin/env python3
"""The default skin: every window's layout file, its pictures and the resource header that names
the controls, from the tables below, with nothing but the standard library.

    make_skin.py --layouts DIR   writes the layout files (skin_*.xml, DefaultStyle.xml) into DIR
    make_skin.py --images DIR    draws the pictures into DIR/1024x768 (and DIR/Common)
    make_skin.py --header FILE   writes the resource header
    make_skin.py --stamps DIR    draws the drawing tools' stamps (shape1.png to shape32.png) into DIR

and the same with --mirror-layouts, --mirror-images and --mirror-header for the mirror
program's skin.

The look: dark slate panels with rounded corners, a blue accent for checked and pressed states,
white text, section titles in the accent's light tint. Commands show Adwaita's symbolic icons; the
dialogs carry the product's mark in their title band, the About windows its name as well. Window
shapes keep magenta (255, 0, 255) outside their rounded corners."""
import argparse
import os
import struct
import subprocess
import zlib

MAGENTA = (255, 0, 255, 255)
BASE = (30, 34, 42, 255)
PANEL = (42, 47, 58, 255)
PANEL_HI = (52, 58, 72, 255)
EDGE = (70, 78, 94, 255)
ACCENT = (47, 155, 239, 255)
ACCENT_DARK = (30, 116, 190, 255)
WHITE = (240, 244, 250, 255)
GREY = (129, 120, 116, 255)
CLEAR = (0, 0, 0, 0)


# ---------------------------------------------------------------------------------------------
# Pictures: an RGBA canvas filled by spans, written as PNG.

class Canvas:
    def __init__(self, w, h, colour=CLEAR):
        self.w, self.h = w, h
        self.px = bytearray(bytes(colour) * (w * h))

    def span(self, y, x0, x1, colour):
        if not 0 <= y < self.h:
            return
        x0, x1 = max(0, x0), min(self.w, x1)
        if x1 > x0:
            i = (y * self.w + x0) * 4
            self.px[i:i + (x1 - x0) * 4] = bytes(colour) * (x1 - x0)

    def blend(self, x, y, colour, cover):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        i = (y * self.w + x) * 4
        a = colour[3] * cover
        da = self.px[i + 3]
        out_a = a + da * (1 - a / 255.0)
        for c in range(3):
            src, dst = colour[c], self.px[i + c]
            self.px[i + c] = int(round((src * a + dst * da * (1 - a / 255.0)) / out_a)) if out_a else 0
        self.px[i + 3] = int(round(out_a))

    def rect(self, x, y, w, h, colour):
        for yy in range(y, y + h):
            self.span(yy, x, x + w, colour)

    def round_rect(self, x, y, w, h, r, colour):
        """Filled, with anti-aliased corners of radius r."""
        r = max(0, min(r, w // 2, h // 2))
        for yy in range(h):
            dy = 0.0
            if yy < r:
                dy = r - yy - 0.5
            elif yy >= h - r:
                dy = yy - (h - r) + 0.5
            if dy <= 0:
                self.span(y + yy, x, x + w, colour)
                continue
            inner = max(0.0, r * r - dy * dy) ** 0.5
            solid = int(r - inner + 0.999)
            self.span(y + yy, x + solid, x + w - solid, colour)
            for xx in range(solid):
                dx = r - xx - 0.5
                d = (dx * dx + dy * dy) ** 0.5
                cover = max(0.0, min(1.0, r - d + 0.5))
                self.blend(x + xx, y + yy, colour, cover)
                self.blend(x + w - 1 - xx, y + yy, colour, cover)

    def disc(self, cx, cy, r, colour):
        for yy in range(int(cy - r - 1), int(cy + r + 2)):
            for xx in range(int(cx - r - 1), int(cx + r + 2)):
                d = ((xx + 0.5 - cx) ** 2 + (yy + 0.5 - cy) ** 2) ** 0.5
                self.blend(xx, yy, colour, max(0.0, min(1.0, r - d + 0.5)))

    def ring(self, cx, cy, r, width, colour):
        for yy in range(int(cy - r - 1), int(cy + r + 2)):
            for xx in range(int(cx - r - 1), int(cx + r + 2)):
                d = ((xx + 0.5 - cx) ** 2 + (yy + 0.5 - cy) ** 2) ** 0.5
                cover = min(r - d + 0.5, d - (r - width) + 0.5)
                self.blend(xx, yy, colour, max(0.0, min(1.0, cover)))

    def vgradient(self, x, y, w, h, top, bottom):
        for yy in range(h):
            t = yy / max(1, h - 1)
            c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
            self.span(y + yy, x, x + w, c)

    def paste(self, other, x, y):
        for yy in range(other.h):
            if 0 <= y + yy < self.h:
                for xx in range(other.w):
                    i = (yy * other.w + xx) * 4
                    c = other.px[i:i + 4]
                    if c[3]:
                        self.blend(x + xx, y + yy, (c[0], c[1], c[2], 255), c[3] / 255.0)

    def save(self, path):
        rows = bytearray()
        stride = self.w * 4
        for y in range(self.h):
            rows.append(0)
            rows.extend(self.px[y * stride:(y + 1) * stride])

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


# ---------------------------------------------------------------------------------------------
# The stamps: 32 shapes whose alpha is the stamp (the drawer paints them in the pen colour), as
# point tests in the unit square (x to the right, y down), anti-aliased by supersampling.

import math as _m


def _circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def _ellipse(cx, cy, rx, ry, angle=0.0):
    ca, sa = _m.cos(angle), _m.sin(angle)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * ca + dy * sa, -dx * sa + dy * ca
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    return inside


def _box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def _polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def _star(cx, cy, outer, inner, n=5, turn=-_m.pi / 2):
    pts = []
    for i in range(2 * n):
        r = outer if i % 2 == 0 else inner
        a = turn + i * _m.pi / n
        pts.append((cx + r * _m.cos(a), cy + r * _m.sin(a)))
    return _polygon(pts)


def _heart(cx, cy, s):
    def inside(x, y):
        u, v = (x - cx) / s, -(y - cy) / s
        return (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0
    return inside


def _ring(cx, cy, r, width):
    return lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def _union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def _minus(shape, *holes):
    return lambda x, y: shape(x, y) and not any(h(x, y) for h in holes)


def _rays(cx, cy, r0, r1, n, width):
    def inside(x, y):
        dx, dy = x - cx, y - cy
        d = _m.hypot(dx, dy)
        if not r0 <= d <= r1:
            return False
        a = _m.atan2(dy, dx) % (2 * _m.pi / n)
        return min(a, 2 * _m.pi / n - a) * d <= width / 2
    return inside


def _segment(x0, y0, x1, y1, width):
    def inside(x, y):
        vx, vy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy)))
        return _m.hypot(x - x0 - t * vx, y - y0 - t * vy) <= width / 2
    return inside


def _face(features):
    return _minus(_circle(0.5, 0.5, 0.45), *features)


_EYES = (_circle(0.35, 0.38, 0.06), _circle(0.65, 0.38, 0.06))
_SMILE = _minus(_ellipse(0.5, 0.58, 0.24, 0.18), _box(0, 0, 1, 0.6))

STAMP_SHAPES = [
    ("heart", _heart(0.5, 0.47, 0.34)),
    ("star", _star(0.5, 0.54, 0.47, 0.19)),
    ("speech bubble", _union(_ellipse(0.5, 0.42, 0.46, 0.34), _polygon([(0.22, 0.62), (0.42, 0.7), (0.12, 0.95)]))),
    ("top hat", _union(_box(0.27, 0.08, 0.73, 0.72), _ellipse(0.5, 0.76, 0.48, 0.1))),
    ("glasses", _union(_ring(0.25, 0.52, 0.2, 0.06), _ring(0.75, 0.52, 0.2, 0.06),
                       _segment(0.43, 0.5, 0.57, 0.5, 0.06), _segment(0.06, 0.45, 0.01, 0.38, 0.05),
                       _segment(0.94, 0.45, 0.99, 0.38, 0.05))),
    ("moustache", _union(_minus(_union(_ellipse(0.31, 0.54, 0.23, 0.12, 0.4), _ellipse(0.69, 0.54, 0.23, 0.12, -0.4)),
                                _ellipse(0.5, 0.4, 0.12, 0.08)),
                         _minus(_ring(0.12, 0.36, 0.09, 0.05), _box(0.13, 0.0, 0.3, 0.4)),
                         _minus(_ring(0.88, 0.36, 0.09, 0.05), _box(0.7, 0.0, 0.87, 0.4)))),
    ("crown", _polygon([(0.05, 0.8), (0.05, 0.3), (0.28, 0.55), (0.5, 0.2), (0.72, 0.55), (0.95, 0.3), (0.95, 0.8)])),
    ("bow tie", _union(_polygon([(0.04, 0.22), (0.5, 0.5), (0.04, 0.78)]), _polygon([(0.96, 0.22), (0.5, 0.5),
                                                                                   (0.96, 0.78)]),
                       _ellipse(0.5, 0.5, 0.1, 0.13))),
    ("thought bubble", _union(_ellipse(0.56, 0.38, 0.4, 0.3), _circle(0.22, 0.76, 0.08), _circle(0.09, 0.92, 0.05))),
    ("lips", _minus(_union(_ellipse(0.5, 0.44, 0.45, 0.16), _ellipse(0.5, 0.56, 0.38, 0.2)),
                    _ellipse(0.5, 0.5, 0.36, 0.025), _circle(0.5, 0.22, 0.07))),
    ("flower", _minus(_union(*[_circle(0.5 + 0.25 * _m.cos(a), 0.5 + 0.25 * _m.sin(a), 0.18)
                               for a in [i * 2 * _m.pi / 5 for i in range(5)]]), _circle(0.5, 0.5, 0.1))),
    ("sun", _union(_circle(0.5, 0.5, 0.24), _rays(0.5, 0.5, 0.3, 0.48, 8, 0.07))),
    ("moon", _minus(_circle(0.5, 0.5, 0.42), _circle(0.68, 0.38, 0.36))),
    ("lightning", _polygon([(0.58, 0.02), (0.18, 0.56), (0.46, 0.56), (0.36, 0.98), (0.82, 0.4), (0.54, 0.4),
                            (0.7, 0.02)])),
    ("cloud", _union(_circle(0.32, 0.58, 0.2), _circle(0.55, 0.45, 0.26), _circle(0.76, 0.6, 0.18),
                     _box(0.32, 0.6, 0.76, 0.78))),
    ("music note", _union(_ellipse(0.32, 0.78, 0.16, 0.12, -0.4), _box(0.43, 0.12, 0.5, 0.78),
                          _polygon([(0.43, 0.12), (0.82, 0.24), (0.82, 0.4), (0.5, 0.3)]))),
    ("smiling face", _face(_EYES + (_SMILE,))),
    ("cat face", _minus(_union(_ellipse(0.5, 0.58, 0.42, 0.36), _polygon([(0.12, 0.46), (0.16, 0.06), (0.42, 0.3)]),
                               _polygon([(0.88, 0.46), (0.84, 0.06), (0.58, 0.3)])),
                        _ellipse(0.34, 0.54, 0.05, 0.08), _ellipse(0.66, 0.54, 0.05, 0.08),
                        _polygon([(0.44, 0.68), (0.56, 0.68), (0.5, 0.75)]))),
    ("party hat", _union(_polygon([(0.5, 0.12), (0.18, 0.9), (0.82, 0.9)]), _circle(0.5, 0.1, 0.08))),
    ("butterfly", _union(_ellipse(0.28, 0.32, 0.22, 0.2, -0.5), _ellipse(0.72, 0.32, 0.22, 0.2, 0.5),
                         _ellipse(0.32, 0.7, 0.16, 0.14, 0.5), _ellipse(0.68, 0.7, 0.16, 0.14, -0.5),
                         _ellipse(0.5, 0.52, 0.05, 0.3))),
    ("diamond", _polygon([(0.22, 0.18), (0.78, 0.18), (0.96, 0.4), (0.5, 0.92), (0.04, 0.4)])),
    ("exclamation", _minus(_union(_box(0.08, 0.08, 0.92, 0.7), _polygon([(0.3, 0.68), (0.5, 0.68), (0.22, 0.94)])),
                           _box(0.45, 0.16, 0.55, 0.46), _box(0.45, 0.52, 0.55, 0.61))),
    ("arrow", _polygon([(0.04, 0.38), (0.56, 0.38), (0.56, 0.16), (0.96, 0.5), (0.56, 0.84), (0.56, 0.62),
                        (0.04, 0.62)])),
    ("paw print", _union(_ellipse(0.5, 0.68, 0.22, 0.18), _ellipse(0.2, 0.42, 0.09, 0.12, -0.3),
                         _ellipse(0.38, 0.24, 0.09, 0.12, -0.1), _ellipse(0.62, 0.24, 0.09, 0.12, 0.1),
                         _ellipse(0.8, 0.42, 0.09, 0.12, 0.3))),
    ("sparkle", _star(0.5, 0.5, 0.48, 0.12, 4)),
    ("two hearts", _union(_heart(0.34, 0.42, 0.22), _heart(0.7, 0.66, 0.18))),
    ("cowboy hat", _union(_ellipse(0.5, 0.42, 0.22, 0.26), _minus(_ellipse(0.5, 0.62, 0.48, 0.16),
                                                                  _ellipse(0.5, 0.5, 0.3, 0.1)))),
    ("sunglasses", _union(_ellipse(0.27, 0.5, 0.21, 0.17), _ellipse(0.73, 0.5, 0.21, 0.17),
                          _box(0.06, 0.36, 0.94, 0.42), _segment(0.45, 0.46, 0.55, 0.46, 0.06))),
    ("bunny ears", _union(_ellipse(0.33, 0.4, 0.12, 0.36, -0.2), _ellipse(0.67, 0.4, 0.12, 0.36, 0.2),
                          _box(0.14, 0.78, 0.86, 0.9))),
    ("balloon", _union(_ellipse(0.5, 0.36, 0.3, 0.34), _polygon([(0.44, 0.74), (0.56, 0.74), (0.5, 0.68)]),
                       _segment(0.5, 0.74, 0.44, 0.98, 0.04))),
    ("drop", _union(_circle(0.5, 0.64, 0.3), _polygon([(0.5, 0.04), (0.24, 0.5), (0.76, 0.5)]))),
    ("clover", _union(_heart(0.5, 0.27, 0.16), _heart(0.3, 0.5, 0.16), _heart(0.7, 0.5, 0.16),
                      _segment(0.5, 0.5, 0.62, 0.96, 0.06))),
]


def stamp_canvas(n, size, colour=(255, 255, 255, 255), samples=3):
    """Stamp n (from 1) as a picture of size x size, its shape in the colour on transparency."""
    shape = STAMP_SHAPES[n - 1][1]
    c = Canvas(size, size)
    step = 1.0 / samples
    total = samples * samples
    for y in range(size):
        for x in range(size):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    if shape((x + (sx + 0.5) * step) / size, (y + (sy + 0.5) * step) / size):
                        hits += 1
            if hits:
                i = (y * size + x) * 4
                c.px[i:i + 4] = bytes((colour[0], colour[1], colour[2], colour[3] * hits // total))
    return c


def write_stamps(folder, size=64):
    """The stamp files the drawing tools hand the drawer: shape1.png to shape32.png."""
    os.makedirs(folder, exist_ok=True)
    for n in range(1, len(STAMP_SHAPES) + 1):
        stamp_canvas(n, size).save(os.path.join(folder, "shape%d.png" % n))


def window_shape(w, h, radius=10, title=40):
    """A window background: rounded, magenta outside, a title strip over the body."""
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, radius, EDGE)
    c.round_rect(1, 1, w - 2, h - 2, radius - 1, BASE)
    c.vgradient(1, radius, w - 2, max(0, title - radius), (36, 41, 51, 255), BASE)
    c.rect(1, title, w - 2, 1, EDGE)
    # A region keyed on pure magenta has hard edges: a pixel the shape covers at least half is the
    # window, in the shape's own colour, and the rest is magenta. Drawn over magenta, the half
    # covered edge would be a purple seam around the window.
    for i in range(3, len(c.px), 4):
        if c.px[i] >= 128:
            c.px[i] = 255
        else:
            c.px[i - 3:i + 1] = bytes(MAGENTA)
    return c


def frame_background(w, h, panels, previews):
    """A main window: its shape with the panels of its rooms and the black of its previews."""
    c = window_shape(w, h)
    for x, y, pw, ph in panels:
        c.round_rect(x - 4, y - 4, pw + 8, ph + 8, 10, PANEL)
    for x, y, pw, ph in previews:
        c.rect(x, y, pw, ph, (0, 0, 0, 255))
    return c


def glyph_face(w, h, glyph):
    """A title-bar button: its states with a minimise bar or a close cross drawn in each."""
    c = face(w, h, 4)
    for i in range(4):
        colour = WHITE if i != 3 else GREY
        cx, cy = i * w + w // 2, h // 2
        if glyph == "mini":
            c.rect(cx - 6, cy + 3, 12, 2, colour)
        else:
            for d in range(-5, 6):
                for t in (0, 1):
                    c.blend(cx + d, cy + d + t - 1, colour, 1)
                    c.blend(cx + d, cy - d + t - 1, colour, 1)
    return c


def panel(w, h, radius=8, colour=PANEL):
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, radius, colour)
    return c


def face(w, h, cells, radius=None, checked_accent=True):
    """States side by side: normal, hover, pressed, disabled (and the same four when checked)."""
    radius = min(h // 2, 6) if radius is None else radius
    looks = [PANEL_HI, (64, 72, 90, 255), ACCENT_DARK, (38, 42, 50, 255)]
    checked = [ACCENT, (70, 170, 245, 255), ACCENT_DARK, (46, 70, 96, 255)]
    c = Canvas(w * cells, h)
    for i in range(cells):
        colour = (checked if i >= 4 and checked_accent else looks)[i % 4]
        c.round_rect(i * w, 0, w, h, radius, colour)
    return c


def lit_face(w, h):
    """A button's four states in the checked looks: a command that is on."""
    c = face(w, h, 8)
    out = Canvas(w * 4, h)
    for y in range(h):
        out.px[y * w * 16:(y + 1) * w * 16] = c.px[(y * w * 8 + 4 * w) * 4:(y + 1) * w * 32]
    return out


def checkbox(size):
    c = Canvas(size * 8, size)
    for i in range(8):
        on = i >= 4
        edge = ACCENT if on else (120, 130, 150, 255)
        c.round_rect(i * size, 0, size, size, 3, edge)
        c.round_rect(i * size + 2, 2, size - 4, size - 4, 2, ACCENT if on else (i % 4 == 1 and PANEL_HI or BASE))
        if on:
            c.disc(i * size + size / 2, size / 2, size / 5, WHITE)
    return c


GLYPHS = ["disc", "ring", "square", "triangle", "bars", "cross", "gear", "play", "pause", "prev", "next"]


def icon(size, glyph, colour=WHITE):
    c = Canvas(size, size)
    m = size / 2
    if glyph == "disc":
        c.disc(m, m, size * 0.3, colour)
    elif glyph == "ring":
        c.ring(m, m, size * 0.38, max(2, size // 10), colour)
    elif glyph == "square":
        q = size // 4
        c.round_rect(q, q, size - 2 * q, size - 2 * q, 2, colour)
    elif glyph == "triangle" or glyph == "play":
        for y in range(size // 5, size - size // 5):
            t = 1 - abs(y - m) / (m - size // 5)
            c.span(y, size // 3, size // 3 + int(t * size * 0.45), colour)
    elif glyph == "bars" or glyph == "pause":
        c.rect(size // 4, size // 5, size // 6, size * 3 // 5, colour)
        c.rect(size - size // 4 - size // 6, size // 5, size // 6, size * 3 // 5, colour)
    elif glyph == "cross":
        for i in range(size // 5, size - size // 5):
            for d in (-1, 0, 1):
                c.blend(i, i + d, colour, 1)
                c.blend(size - 1 - i, i + d, colour, 1)
    elif glyph == "gear":
        c.ring(m, m, size * 0.34, max(3, size // 7), colour)
        c.disc(m, m, size * 0.1, colour)
    elif glyph in ("prev", "next"):
        for y in range(size // 4, size - size // 4):
            t = 1 - abs(y - m) / (m - size // 4)
            w = int(t * size * 0.35)
            if glyph == "next":
                c.span(y, size // 3, size // 3 + w, colour)
            else:
                c.span(y, size * 2 // 3 - w, size * 2 // 3, colour)
    return c


# Command icons: Adwaita's symbolic icons (Debian's adwaita-icon-theme), drawn in one colour by
# librsvg's rsvg-convert.
ADWAITA = "/usr/share/icons/Adwaita/scalable"


class SymbolicIcon:
    def __init__(self, size, name, colour="#ffffff"):
        self.size = size
        self.name = name
        self.colour = colour

    def source(self):
        for kind in sorted(os.listdir(ADWAITA)):
            path = os.path.join(ADWAITA, kind, self.name + "-symbolic.svg")
            if os.path.exists(path):
                return path
        raise SystemExit("make_skin: the icon %s-symbolic is not installed (adwaita-icon-theme)" % self.name)

    def save(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        style = path + ".css"
        with open(style, "w") as f:
            f.write("* { fill: %s !important; color: %s !important; }\n" % (self.colour, self.colour))
        try:
            subprocess.run(["rsvg-convert", "-w", str(self.size), "-h", str(self.size), "-s", style,
                            "-o", path, self.source()], check=True)
        except FileNotFoundError:
            raise SystemExit("make_skin: rsvg-convert is missing (librsvg2-bin)")
        finally:
            os.remove(style)


def read_png(path):
    """An 8-bit RGBA PNG (as rsvg-convert writes them) as a canvas."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, colour_type = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour_type != 6:
                raise SystemExit("make_skin: %s is not an 8-bit RGBA PNG" % path)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride = zlib.decompress(idat), w * 4
    c, prev = Canvas(w, h), bytearray(stride)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            cc = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p_ = a + b - cc
                pa, pb, pc = abs(p_ - a), abs(p_ - b), abs(p_ - cc)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else cc)) & 255
        c.px[y * stride:(y + 1) * stride] = line
        prev = line
    return c


def symbol(size, name, colour=WHITE):
    """An Adwaita symbolic icon as a canvas, to draw into other pictures."""
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name + ".png")
        SymbolicIcon(size, name, "#%02x%02x%02x" % colour[:3]).save(path)
        return read_png(path)


def symbol_face(w, h, cells, name, size, colours=None, checked_name=None):
    """Button states with an icon centred in each; a check button's checked cells may show another."""
    c = face(w, h, cells)
    looks = colours or [WHITE, WHITE, WHITE, GREY]
    for i in range(cells):
        icon_ = symbol(size, checked_name if checked_name and i >= 4 else name, looks[i % 4])
        c.paste(icon_, i * w + (w - size) // 2, (h - size) // 2)
    return c


def camera_mark(c, x, y, size):
    """The product's mark, a web camera in the accent colour (as the logo draws it), size high."""
    k = size / 208.0
    cx = x + 80 * k
    c.disc(cx, y + 80 * k, 80 * k, ACCENT)
    c.disc(cx, y + 80 * k, 48 * k, (232, 242, 252, 255))
    c.disc(cx, y + 80 * k, 36 * k, (20, 24, 32, 255))
    c.disc(x + 69 * k, y + 67 * k, 9 * k, (140, 200, 248, 255))
    c.rect(int(x + 70 * k), int(y + 158 * k), max(1, int(20 * k)), int(30 * k), ACCENT)
    c.round_rect(int(x + 22 * k), int(y + 186 * k), int(116 * k), max(2, int(22 * k)), max(1, int(11 * k)), ACCENT)


def branded_shape(w, h, radius=10, title=40):
    """A dialog's shape with the product's mark at the left of its title band."""
    c = window_shape(w, h, radius, title)
    camera_mark(c, 16, 8, 24)
    return c


def wordmark(c, x, y, size, text="Lumisk Webcam"):
    """The product's name in bold white, drawn by librsvg from the system's sans face."""
    import tempfile
    width = int(size * 0.62 * len(text)) + size
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d"><text x="0" y="%d" '
           'font-family="DejaVu Sans, sans-serif" font-weight="bold" font-size="%d" fill="#f0f4fa">%s</text></svg>'
           % (width, int(size * 1.4), size, size, text))
    with tempfile.TemporaryDirectory() as folder:
        source, out = os.path.join(folder, "name.svg"), os.path.join(folder, "name.png")
        with open(source, "w") as f:
            f.write(svg)
        try:
            subprocess.run(["rsvg-convert", "-o", out, source], check=True)
        except FileNotFoundError:
            raise SystemExit("make_skin: rsvg-convert is missing (librsvg2-bin)")
        c.paste(read_png(out), x, y)


def with_symbols(c, symbols, k=1.0):
    """Icons drawn into a picture: (x, y, size, name[, colour]) at the scale k."""
    for x, y, size, name, *colour in symbols:
        c.paste(symbol(int(size * k), name, colour[0] if colour else (154, 204, 255, 255)), int(x * k), int(y * k))
    return c


def swatch(size, colour, cells=8):
    c = face(size, size, cells, 4)
    for i in range(cells):
        c.paste(panel(size - 8, size - 8, 3, colour), i * size + 4, 4)
    return c


def dot_face(size, radius, cells=8):
    c = face(size, size, cells, 4)
    for i in range(cells):
        c.disc(i * size + size / 2, size / 2, radius, WHITE)
    return c


def thumb(w, h, glyph):
    c = panel(w, h, 6, (58, 64, 80, 255))
    c.paste(icon(min(w, h) // 2, glyph, (170, 180, 200, 255)), w // 2 - min(w, h) // 4, h // 2 - min(w, h) // 4)
    return c


def strip(w, h, colour):
    """An icon-style strip: a frame around a thumbnail of w x h, two cells."""
    c = Canvas((w + 8) * 2, h + 8)
    for i in range(2):
        c.round_rect(i * (w + 8), 0, w + 8, h + 8, 6, colour)
        c.rect(i * (w + 8) + 4, 4, w, h, CLEAR)
    return c


# ---------------------------------------------------------------------------------------------
# Layouts.

class Window:
    def __init__(self, name, file=None):
        self.name = name
        self.file = file or "skin_%s.xml" % name
        self.views = []       # (state, (x, y, w, h), background tag)
        self.images = {}      # tag -> (file, painter)
        self.rects = {}       # tag -> (x, y, w, h)
        self.controls = []    # (name, id, attributes, places)

    def view(self, state, rect, background=None):
        self.views.append((state, rect, background))

    def image(self, tag, painter):
        self.images[tag] = ("%s/%s.png" % (self.name, tag), painter)

    def rect(self, tag, x, y, w, h):
        self.rects[tag] = (x, y, w, h)

    def control(self, name, id, type="GButton", places=None, **attrs):
        attrs = dict(type=type, **{k: v for k, v in attrs.items() if k != "type"})
        self.controls.append((name, id, attrs, places or {}))

    def xml(self):
        out = ['<?xml version="1.0" encoding="UTF-8"?>',
               '<!-- Generated by scripts/make_skin.py; the format is described in README.md. -->',
               '<Layout view="%s">' % self.name]
        for state, (x, y, w, h), bg in self.views:
            extra = ' background="%s"' % bg if bg else ""
            out.append('  <View state="%d" rect="%d,%d,%d,%d"%s/>' % (state, x, y, w, h, extra))
        for tag in sorted(self.images):
            out.append('  <Image tag="%s" file="%s"/>' % (tag, self.images[tag][0]))
        for tag in sorted(self.rects):
            out.append('  <Rect tag="%s" rect="%d,%d,%d,%d"/>' % ((tag,) + self.rects[tag]))
        for name, _, attrs, places in self.controls:
            text = " ".join('%s="%s"' % (k, str(v).replace("&", "&amp;").replace('"', "&quot;"))
                            for k, v in attrs.items())
            head = '  <Control name="%s" %s' % (name, text) if text else '  <Control name="%s"' % name
            if not places:
                out.append(head + "/>")
                continue
            out.append(head + ">")
            for state in sorted(places):
                where, face_tag = places[state], None
                if isinstance(where, tuple) and len(where) == 2:
                    where, face_tag = where
                if isinstance(where, tuple):
                    where = "%d,%d,%d,%d" % where
                extra = ' face="%s"' % face_tag if face_tag else ""
                out.append('    <At state="%d" rect="%s"%s/>' % (state, where, extra))
            out.append("  </Control>")
        out.append("</Layout>")
        return "\n".join(out) + "\n"


def both(tag):
    """A tag in its small and large forms."""
    return [tag, tag.replace("SMALL", "LARGE")]


WINDOWS = []


# The rooms and previews that each main-window background shows panels for.
ROOMS = {0: ("IDR_EMOTION_2ROW_IM_ROOM", "IDR_EFFECT_2ROW_IM_ROOM"),
         1: ("IDR_EMOTION_3ROW_IM_ROOM", "IDR_EFFECT_3ROW_IM_ROOM"),
         2: ("IDR_EMOTION_3ROW_IM_ROOM", "IDR_EFFECT_3ROW_IM_ROOM"), 3: (),
         4: ("IDR_EMOTION_320x240_ROOM", "IDR_EFFECT_320x240_ROOM", "IDR_FILEBROWSER_320x240_ROOM"),
         5: ("IDR_EMOTION_640x480_ROOM", "IDR_EFFECT_640x480_ROOM", "IDR_FILEBROWSER_640x480_ROOM")}
PREVIEWS = {4: ("PREVIEW_WINDOW_320x240",), 5: ("PREVIEW_WINDOW_640x480",)}


def main_frame():
    w = Window("MainFrame")
    sizes = {0: (480, 960), 1: (320, 676), 2: (320, 676), 3: (262, 636), 4: (1015, 730), 5: (1250, 960)}
    backgrounds = {0: "IDP_BACKGROUND_IM_2ROW", 1: "IDP_BACKGROUND_IM_2ROW_EX", 2: "IDP_BACKGROUND_IM_3ROW",
                   3: "IDP_BACKGROUND_IM_3ROW_EX", 4: "IDP_BACKGROUND_STD_SMALL", 5: "IDP_BACKGROUND_STD_LARGE"}
    for state, (cx, cy) in sizes.items():
        w.view(state, (0, 0, cx, cy), backgrounds[state])
        w.image(backgrounds[state], lambda cx=cx, cy=cy, state=state: frame_background(
            cx, cy, [w.rects[t] for t in ROOMS[state] if t in w.rects],
            [w.rects[t] for t in PREVIEWS.get(state, ()) if t in w.rects]))
    # The small IM form paints state 1 and is laid out as kind 2: one picture for both.
    w.images["IDP_BACKGROUND_IM_3ROW"] = w.images["IDP_BACKGROUND_IM_2ROW_EX"]
    # Captions.
    w.rect("IDR_STD_SMALL_UI_CAPTION", 300, 8, 415, 26)
    w.rect("IDR_STD_LARGE_UI_CAPTION", 380, 8, 490, 26)
    w.rect("IDR_IM_LARGE_UI_CAPTION", 60, 8, 360, 26)
    w.rect("IDR_IM_SMALL_UI_CAPTION", 40, 8, 240, 26)
    # Icon styles and shared thumbnails.
    for prefix, (tw, th) in (("IDP_ROOM_STRIPBITMAP_", (80, 60)), ("IDP_ROOM_SMALL_STRIPBITMAP_", (53, 39)),
                             ("IDP_ROOM_IM_STRIPBITMAP_", (62, 46)), ("IDP_KVICONSTYLE1_STRIPBITMAP_", (92, 69))):
        for kind, colour in (("NORMAL", (60, 66, 80, 255)), ("HIGHLIGHT", (90, 100, 120, 255)),
                             ("SELECT", ACCENT), ("SELECT_AND_SHINE", (110, 190, 250, 255))):
            w.image(prefix + kind, lambda tw=tw, th=th, colour=colour: strip(tw, th, colour))
    w.image("IDP_BLANK_THUMBNAIL", lambda: thumb(92, 69, "square"))
    w.image("IDP_VIDEO_FILE_ICON", lambda: SymbolicIcon(24, "video-x-generic"))
    w.image("IDP_MORE_EFFECT_THUMB", lambda: thumb(92, 69, "gear"))
    w.image("IDP_PLAY_THUMB", lambda: SymbolicIcon(32, "media-playback-start"))
    for kind in ("CAPTURE", "TIMER_CAPTURE", "SNAPSHOT", "BURST"):
        w.image("IDP_DROP_DOWN_ICON_" + kind, lambda: SymbolicIcon(16, "pan-down"))
    # Stand-alone layouts: small (4) and large (5).
    for size, state, (cx, cy) in (("SMALL", 4, (1015, 730)), ("LARGE", 5, (1250, 960))):
        bw, bh = (110, 36) if size == "SMALL" else (130, 44)
        ic = 24 if size == "SMALL" else 30
        w.image("IDP_STD_%s_BTN" % size, lambda bw=bw, bh=bh: face(bw, bh, 4))
        w.image("IDP_STD_%s_BTN_MINI" % size, lambda: glyph_face(32, 26, "mini"))
        w.image("IDP_STD_%s_BTN_CLOSE" % size, lambda: glyph_face(32, 26, "close"))
        # The settings button in the title band is as high as its icon needs.
        sh = ic + 6
        w.image("IDP_STD_%s_BUTTON_SET" % size, lambda bw=bw, sh=sh: face(bw, sh, 4))
        w.image("IDP_STD_%s_BTN_FREE_HAND_DRAW_OPEN" % size, lambda bw=bw, bh=bh: face(bw + 20, bh, 4))
        # While the panel is open its button shows lit, as a checked one does.
        w.image("IDP_STD_%s_BTN_FREE_HAND_DRAW_CLOSE" % size, lambda bw=bw, bh=bh: lit_face(bw + 20, bh))
        tab_face_w = ((658 if size == "LARGE" else 527) - 18) // 4
        for tab in ("AVATAR", "FRAME", "EFFECT", "DISTORTION"):
            w.image("IDP_STD_%s_BTN_TAB_%s" % (size, tab), lambda bh=bh, tw=tab_face_w: face(tw, bh, 8))
        for name, symbol in (("TAB_AVATAR", "avatar-default"), ("TAB_FRAME", "image-x-generic"),
                             ("TAB_EFFECT", "starred"), ("TAB_DISTORTION", "object-flip-horizontal"),
                             ("CAPTURE", "media-record"), ("CAPTURE_STOP", "media-playback-stop"),
                             ("SNAPSHOT", "camera-photo"), ("BURST", "view-paged"),
                             ("DELETE_FILE", "user-trash"), ("SET", "emblem-system")):
            w.image("IDP_STD_%s_%s_ICON" % (size, name), lambda ic=ic, symbol=symbol: SymbolicIcon(ic, symbol))
        # Columns: the emotion room, the preview over the tabs and effect rooms, the file browser;
        # the rooms are as wide and high as their scroll bars run.
        top = 52
        room_w = 236
        emotion_h, effect_w, effect_h, browser_w, browser_h = (
            (535, 527, 113, 134, 509) if size == "SMALL" else (732, 658, 190, 236, 695))
        prev_w, prev_h = (527, 395) if size == "SMALL" else (640, 480)
        left = (cx - (room_w + 14 + effect_w + 14 + browser_w)) // 2
        px = left + room_w + 14
        fx = px + effect_w + 14
        res = "320x240" if size == "SMALL" else "640x480"
        w.rect("IDR_STD_%s_EMOTION_ROOM_CAPTION" % size, left, top, room_w, 26)
        w.rect("IDR_EMOTION_%s_ROOM" % res, left, top + 30, room_w, emotion_h)
        w.rect("PREVIEW_WINDOW_%s" % res, px + (effect_w - prev_w) // 2, top, prev_w, prev_h)
        w.rect("IDR_STD_%s_FILEBROWSER_ROOM_CAPTION" % size, fx, top, browser_w, 26)
        # The file-kind filter stands in the caption's place and reads as the caption.
        w.rect("IDR_STD_%s_FILE_KIND_COMBO" % size, fx, top, browser_w, 26)
        w.rect("IDR_FILEBROWSER_%s_ROOM" % res, fx, top + 30, browser_w, browser_h)
        ty = top + prev_h + 12
        tab_w = (effect_w - 3 * 6) // 4
        for i, tab in enumerate(("FRAME", "EFFECT", "DISTORTION", "AVATAR")):
            w.rect("IDR_STD_%s_BTN_TAB_%s" % (size, tab), px + i * (tab_w + 6), ty, tab_w, bh)
        w.rect("IDR_EFFECT_%s_ROOM" % res, px, ty + bh + 8, effect_w, effect_h)
        by = cy - 48
        for i, name in enumerate(("CAPTURE", "SNAPSHOT", "BURST", "CLEAR_EFFECT")):
            w.rect("IDR_STD_%s_BTN_%s" % (size, name), px + i * (bw + 10), by, bw, bh)
        delete = "IDR_STD_SMALL_BTN_DELETE_FILE" if size == "SMALL" else "IDR_STD_LAREG_BTN_DELETE_FILE"
        w.rect(delete, fx, by, min(browser_w, bw), bh)
        w.rect("IDR_STD_%s_BTN_FREE_HAND_DRAW_OPEN" % size, left, by, bw + 20, bh)
        w.rect("IDR_STD_%s_BTN_FREE_HAND_DRAW_CLOSE" % size, left, by, bw + 20, bh)
        w.rect("IDR_STD_%s_DRAW_PANEL_BACKGROUND" % size, left, top, room_w, emotion_h + 30)
        w.rect("IDR_STD_%s_BUTTON_SET" % size, cx - 12 - 2 * 36 - bw - 8, 20 - sh // 2, bw, sh)
        w.rect("IDR_STD_%s_BTN_MINI" % size, cx - 12 - 2 * 36 + 4, 7, 32, 26)
        w.rect("IDR_STD_%s_BTN_CLOSE" % size, cx - 12 - 32, 7, 32, 26)
        # The elapsed time of a recording: at the right of the band between the effect room and the
        # command buttons, clear of the live picture, which would cover it.
        below_rooms = ty + bh + 8 + effect_h
        w.rect("IDR_STD_%s_CAPTURE_TIME" % size, px + effect_w - 92, (below_rooms + by) // 2 - 12, 92, 24)
    w.rect("IDR_STD_FREE_HAND_DRAW_BK", 45, 52, 236, 565)
    for size in ("S", "L"):
        w.image("IDP_MASK_MODE_BTN_CLOSE_" + size, lambda: glyph_face(32, 26, "close"))
    w.image("IDP_IM_SMALL_CLEAR_EFFECT_ICON", lambda: SymbolicIcon(24, "edit-clear"))
    w.image("IDP_CLEAR_EFFECT_ICON", lambda: SymbolicIcon(30, "edit-clear"))
    w.image("IDP_IM_SMALL_FREE_HAND_DRAW_ICON", lambda: SymbolicIcon(24, "document-edit"))
    w.image("IDP_FREE_HAND_DRAW_ICON", lambda: SymbolicIcon(30, "document-edit"))
    # Rooms of the IM layouts.
    # IM layouts: the tabs, the effect room below them, then the emotion room with its caption.
    w.rect("IDR_EFFECT_2ROW_IM_ROOM", 26, 90, 428, 295)
    w.rect("IDR_EMOTION_2ROW_IM_ROOM", 26, 432, 428, 380)
    w.rect("IDR_EFFECT_3ROW_IM_ROOM", 13, 84, 294, 200)
    w.rect("IDR_EMOTION_3ROW_IM_ROOM", 13, 320, 294, 280)
    w.image("IDP_ROOM_EFFECT_IM_BK", lambda: panel(428, 295))
    w.image("IDP_ROOM_EMOTION_IM_BK", lambda: panel(428, 380))
    w.image("IDP_IM_SMALL_EFFECT_ROOM_BK", lambda: panel(294, 200))
    w.image("IDP_IM_SMALL_EMOTION_ROOM_BK", lambda: panel(294, 280))
    # Room backgrounds at their rooms' sizes.
    for kind, small, large in (("EFFECT", (527, 113), (658, 190)), ("EMOTION", (236, 535), (236, 732)),
                               ("FILEBROWSER", (134, 509), (236, 695))):
        w.image("IDP_ROOM_%s_320x240_BK" % kind, lambda size=small: panel(*size))
        w.image("IDP_ROOM_%s_640x480_BK" % kind, lambda size=large: panel(*size))
    w.rect("IDR_BUTTON_IM_ABOUT", 12, 8, 26, 26)
    w.rect("IDR_BUTTON_STANDALONE_ABOUT", 12, 8, 26, 26)
    w.image("IDP_BUTTON_IM_ABOUT", lambda: face(26, 26, 4, 13))
    w.image("IDP_BUTTON_STANDALONE_ABOUT", lambda: face(26, 26, 4, 13))
    # IM tabs and buttons, large (2 rows, 480 wide) and small (3 rows, 320 wide).
    for size, cx, tw, th in (("LARGE", 480, 84, 34), ("SMALL", 320, 52, 28)):
        im2 = "IDR_IM2_BTN_TAB_" if size == "LARGE" else "IDR_IM2_SMALL_BTN_TAB_"
        rows = "IDR_2ROW_IM_BUTTON_TAB_" if size == "LARGE" else "IDR_3ROW_IM_BUTTON_TAB_"
        # Four tabs without the on-hold one share the same width between 20-pixel margins.
        rw = (cx - 40 - 3 * 6) // 4
        for i, tab in enumerate(("FRAME", "AVATAR", "EFFECT", "DISTORTION", "ONHOLDPIC")):
            w.rect(im2 + tab, 20 + i * (tw + 4), 48, tw, th)
            if tab != "ONHOLDPIC":
                w.rect(rows + tab, 20 + i * (rw + 6), 48, rw, th)
        pre = "IDP_IM2_BTN_TAB_" if size == "LARGE" else "IDP_IM2_SMALL_BTN_TAB_"
        for tab in ("FRAME", "AVATAR", "ONHOLDPIC"):
            w.image(pre + tab, lambda tw=tw, th=th: face(tw, th, 8))
        w.image("IDP_IM2_%s_ONHOLDPIC_ICON" % size, lambda th=th: SymbolicIcon(th - 6, "image-x-generic"))
        w.rect("IDR_IM_%s_BTN_MINI" % size, cx - 80, 7, 32, 26)
        w.rect("IDR_IM_%s_BTN_CLOSE" % size, cx - 44, 7, 32, 26)
        y = 960 - 60 if size == "LARGE" else 676 - 52
        bw = 96 if size == "LARGE" else 64
        for i, name in enumerate(("BUTTON_SET", "BTN_SNAPSHOT", "BTN_FREE_HAND_DRAW", "BTN_CLEAR_EFFECT")):
            w.rect("IDR_IM_%s_%s" % (size, name), 20 + i * (bw + 12), y, bw, 40 if size == "LARGE" else 34)
        w.rect("IDR_IM_%s_ICON" % size, 8, 5, 30, 30)
        margin, caption_y = (26, 400) if size == "LARGE" else (13, 290)
        w.rect("IDR_IM_%s_EMOTION_ROOM_CAPTION" % size, margin, caption_y, 200, 24)
        # The emotion room's icon-size buttons, at the right end of its caption.
        iw, ih = (100, 30) if size == "LARGE" else (70, 28)
        w.rect("IDR_IM_%s_BTN_EMOTION_ICON" % size, cx - margin - iw, caption_y - 3 if size == "LARGE" else
               caption_y - 2, iw, ih)
        w.image("IDP_IM_%s_BTN" % size, lambda bw=bw: face(bw, 40, 4))
    for tab in ("FRAME", "AVATAR", "EFFECT", "DISTORTION"):
        w.image("IDP_IM_BUTTON_TAB_" + tab, lambda: face(104, 34, 8))
    for tab in ("FRAME", "AVATAR", "DISTORTION"):
        w.image("IDP_IM_SMALL_BTN_TAB_" + tab, lambda: face(76, 28, 8))

    # Controls of the frame; the builders place most of them.
    def btn(name, id, **attrs):
        w.control(name, id, "GButton", **attrs)
    btn("IDC_BUTTON_MINIMUM", 133, face="IDP_STD_SMALL_BTN_MINI")
    btn("IDC_BUTTON_CLOSE", 134, face="IDP_STD_SMALL_BTN_CLOSE")
    for name, id in (("FRAME", 135), ("EFFECT", 301), ("DISTORTION", 302), ("AVATAR", 1020)):
        btn("IDC_BUTTON_TAB_" + name, id, kind="radio", cells=8, face="IDP_STD_SMALL_BTN_TAB_" + name)
    btn("IDC_BUTTON_TAB_ONHOLDPIC", 1018, kind="radio", cells=8, face="IDP_IM2_BTN_TAB_ONHOLDPIC", visible=0)
    for name, id in (("IDC_BUTTON_EMOTION_NORMAL_ICON", 1035), ("IDC_BUTTON_EMOTION_SMALL_ICON", 1036),
                     ("IDC_BUTTON_LIST_NORMAL_ICON", 1037), ("IDC_BUTTON_LIST_SMALL_ICON", 1038),
                     ("IDC_BUTTON_COUNT_DOWN", 1024), ("IDC_BUTTON_IMPORT_EFFECT", 357), ("IDC_BUTTON_README", 1410),
                     ("IDC_BUTTON_TUTORIAL", 137), ("IDC_BUTTON_HELP", 141), ("IDC_BUTTON_SNAPSHOT_KIND", 1000),
                     ("IDC_BUTTON_CAPTURE_KIND", 1001), ("IDC_BUTTON_SHARE", 350), ("IDC_BUTTON_MAIL", 352),
                     ("IDC_BUTTON_PRINT", 1025)):
        btn(name, id, face="IDP_STD_SMALL_BTN", visible=0)
    btn("IDC_BUTTON_CLEAR_EFFECT", 303, face="IDP_STD_SMALL_BTN")
    btn("IDC_BUTTON_SET", 139, face="IDP_STD_SMALL_BUTTON_SET")
    btn("IDC_BUTTON_MAINFRAME_ABOUT", 356, face="IDP_BUTTON_STANDALONE_ABOUT", visible=0, enabled=0)
    btn("IDC_BUTTON_SNAPSHOT", 144, face="IDP_STD_SMALL_BTN")
    btn("IDC_BUTTON_BURST", 354, face="IDP_STD_SMALL_BTN")
    btn("IDC_BUTTON_CAPTURE", 351, face="IDP_STD_SMALL_BTN")
    btn("IDC_BUTTON_STOP_CAPTURE", 355, face="IDP_STD_SMALL_BTN", visible=0)
    btn("IDC_BUTTON_FREE_HAND_DRAW", 1026, face="IDP_IM_LARGE_BTN", visible=0)
    btn("IDC_BUTTON_FREE_HAND_DRAW_OPEN", 1027, face="IDP_STD_SMALL_BTN_FREE_HAND_DRAW_OPEN")
    btn("IDC_BUTTON_FREE_HAND_DRAW_CLOSE", 1028, face="IDP_STD_SMALL_BTN_FREE_HAND_DRAW_CLOSE", visible=0)
    btn("IDC_BUTTON_DELETE_FILE", 353, face="IDP_STD_SMALL_BTN")
    w.control("IDS_EMOTION_ROOM_CAPTION", 1453, "GStatic", text="#1453", color="FFFFFF")
    w.control("IDS_COMBOBOX_ALL_CAPTURE_TEXT", 255, "GStatic", text="#255", color="FFFFFF")
    w.control("IDC_COMBOBOX_FILE_KIND", 314, "GComboBox", visible=0)
    w.control("IDS_CAPTURE_TIME", 1455, "GStatic", text="00:00:00", color="FFFFFF", visible=0)
    w.image("IDP_BUTTON_BURST", lambda: face(110, 36, 4))
    w.image("IDP_BUTTON_TIMER_RECORD", lambda: face(110, 36, 4))
    w.image("MainFrame/UnsupportVideo", lambda: thumb(320, 240, "cross"))
    return w


# The colour buttons show the drawing tools' colour table (stored 0x00BBGGRR), in its order.
DRAW_COLOURS = [(c & 0xFF, (c >> 8) & 0xFF, c >> 16) for c in (
    0x000000FF, 0x00007DFF, 0x0000FFFF, 0x0000FF06, 0x00FFFF00, 0x00FF0000, 0x00FF00FF, 0x00FFFFFF,
    0x007575FC, 0x0083C0FE, 0x007FFEFE, 0x007EFD81, 0x00FDFD8A, 0x00FF8787, 0x00FF80FF, 0x008E8E8E,
    0x000101A7, 0x00045BB6, 0x0001A5A5, 0x00019305, 0x009A9A02, 0x00980202, 0x00930193, 0x00000000)]

def draw_buttons(w, size_tag, origin, step, per_row, cell):
    """The colour, pen, stamp and eraser buttons of a drawing window, in rows."""
    x0, y0 = origin
    colours = DRAW_COLOURS
    groups = (("COLOR", 24, [1070 + i for i in range(9)] + [1461 + i for i in range(15)]),
              ("PEN", 7, [1121 + i for i in range(7)]),
              ("STAMP", 32, [1100 + i for i in range(9)] + [1476 + i for i in range(23)]),
              ("ERASER", 10, [1128 + i for i in range(10)]))
    places = {}
    for group, count, ids in groups:
        y = y0 if group in ("COLOR", "STAMP", "ERASER") else y0 + ((24 + per_row - 1) // per_row) * step + 8
        if group == "ERASER":
            y = y0 + ((32 + per_row - 1) // per_row) * step + 8
        for n in range(1, count + 1):
            col, row = (n - 1) % per_row, (n - 1) // per_row
            places[(group, n)] = (x0 + col * step, y + row * step, cell, cell)
    return groups, places, colours


def draw_panel():
    w = Window("DrawPanel")
    # Over the small layout's emotion room and its caption.
    # As high as the large layout's room; the small layout's shows its top.
    w.view(0, (45, 52, 236, 762), "IDP_DRAW_PANEL_PEN_BK")
    w.view(1, (45, 52, 236, 762), "IDP_DRAW_PANEL_STAMP_BK")
    w.image("IDP_DRAW_PANEL_PEN_BK", lambda: panel(236, 762, 8, BASE))
    w.image("IDP_DRAW_PANEL_STAMP_BK", lambda: panel(236, 762, 8, BASE))
    for name, symbol_name in DRAW_TOOLS:
        w.image("IDP_BUTTON_%s_ICON" % name, lambda symbol_name=symbol_name: SymbolicIcon(24, symbol_name))
    groups, places, colours = draw_buttons(w, "", (14, 60), 36, 6, 32)
    w.control("IDC_BUTTON_CLEAR_ALL", 1049, "GButton", face="IDP_DRAW_PANEL_BTN", text="#1049", multiline=1,
              icon="IDP_DRAW_PANEL_CLEAR_ICON", iconAt="64,10", places={-1: (14, 520, 208, 40)})
    w.image("IDP_DRAW_PANEL_CLEAR_ICON", lambda: SymbolicIcon(20, "edit-clear-all"))
    w.image("IDP_DRAW_PANEL_BTN", lambda: face(208, 40, 4))
    for i, (name, id) in enumerate((("PEN", 1054), ("STAMP", 1055), ("ERASER", 1056))):
        w.control("IDC_BUTTON_" + name, id, "GButton", kind="radio", cells=8, face="IDP_DRAW_PANEL_PAGE",
                  icon="IDP_BUTTON_%s_ICON" % name, iconAt="21,6", places={-1: (14 + i * 70, 12, 66, 36)})
    w.image("IDP_DRAW_PANEL_PAGE", lambda: face(66, 36, 8))
    for group, count, ids in groups:
        for n in range(1, count + 1):
            tag = "IDP_FREE_HAND_DRAW_%s%d" % (group, n)
            w.image(tag, lambda group=group, n=n: tool_face(group, n, 32))
            visible = 1 if group in ("COLOR", "PEN") else 0
            w.control("IDC_BUTTON_%s_%d" % (group, n), ids[n - 1], "GButton", kind="radio", cells=8, face=tag,
                      visible=visible, places={-1: places[(group, n)]})
    return w


# The drawing tools' pages: pen, stamp and eraser.
DRAW_TOOLS = (("PEN", "document-edit"), ("STAMP", "face-smile-big"), ("ERASER", "edit-clear"))

# The stamps' shapes are STAMP_SHAPES above.

def tool_face(group, n, size):
    """A drawing button's states: a colour, a pen's or an eraser's size, or a stamp."""
    if group == "COLOR":
        return swatch(size, DRAW_COLOURS[n - 1] + (255,))
    if group == "PEN":
        return dot_face(size, (1 + n * 1.5) * size / 32)
    if group == "ERASER":
        return ring_face(size, (2 + n * 1.1) * size / 32)
    return stamp_face(size, n)


def stamp_face(size, n, cells=8):
    c = face(size, size, cells, 4)
    mark = stamp_canvas(n, size - 8, WHITE)
    for i in range(cells):
        c.paste(mark, i * size + 4, 4)
    return c


def ring_face(size, radius, cells=8):
    """An eraser's size: a ring as wide as it rubs out."""
    c = face(size, size, cells, 4)
    for i in range(cells):
        c.ring(i * size + size / 2, size / 2, radius, 1.5, WHITE)
    return c


def free_hand_dlg():
    w = Window("FreeHandDrawDlg")
    sizes = {"LARGE": (600, 640), "SMALL": (460, 520)}
    for state, size, page in ((0, "LARGE", "PEN"), (1, "LARGE", "STAMP"), (2, "SMALL", "PEN"), (3, "SMALL", "STAMP")):
        cx, cy = sizes[size]
        w.view(state, (0, 0, cx, cy), "IDP_IM_%s_BACKGROUND" % size)
    for size, (cx, cy) in sizes.items():
        pw, ph = (560, 420) if size == "LARGE" else (420, 315)
        w.image("IDP_IM_%s_BACKGROUND" % size,
                lambda cx=cx, cy=cy, pw=pw, ph=ph: branded_frame(cx, cy, [], [(20, 48, pw, ph)]))
        w.rect("IDR_IM_%s_BACKGROUND" % size, 0, 0, cx, cy)
        w.rect("IDR_IM_%s_FREE_HAND_DRAW_CAPTION" % size, 48, 8, cx - 104, 26)
        pw, ph = (560, 420) if size == "LARGE" else (420, 315)
        w.rect("IDR_IM_%s_PREVIEW_WND" % size, 20, 48, pw, ph)
        w.image("IDP_BTNBG_STAMP_%s" % size, lambda: face(32, 32, 8))
        cell = 28 if size == "LARGE" else 22
        step = cell + 4
        y0 = 48 + ph + 12
        w.rect("IDR_IM_%s_BUTTON_CLOSE" % size, cx - 44, 7, 32, 26)
        w.rect("IDR_IM_%s_BUTTON_CLEAR_ALL" % size, cx - 20 - 110, cy - 40, 110, 30)
        for i, page in enumerate(("PEN", "STAMP", "ERASER")):
            w.rect("IDR_IM_%s_BUTTON_%s" % (size, page), 20 + i * (step + 8), y0, step + 4, cell)
        x0 = 20 + 3 * (step + 8) + 12
        per_row = (cx - x0 - 20) // step
        for group, count in (("COLOR", 24), ("PEN", 7), ("STAMP", 32), ("ERASER", 10)):
            base_y = y0 if group != "PEN" else y0 + ((24 + per_row - 1) // per_row) * step
            for n in range(1, count + 1):
                col, row = (n - 1) % per_row, (n - 1) // per_row
                w.rect("IDR_IM_%s_BUTTON_%s%d" % (size, group, n), x0 + col * step, base_y + row * step, cell, cell)
    for n in range(1, 33):
        w.image("IDP_FREE_HAND_DRAW_STAMP%d" % n, lambda n=n: stamp_canvas(n, 24, WHITE))
        w.image("IDP_FREE_HAND_DRAW_STAMP%d_SMALL" % n, lambda n=n: stamp_canvas(n, 18, WHITE))
    # The buttons: the draw panel's, placed by the rectangle tags of each size.
    panel_ = draw_panel()
    for name, id, attrs, _ in panel_.controls:
        suffix = name[len("IDC_BUTTON_"):].replace("_", "") if name != "IDC_BUTTON_CLEAR_ALL" else "CLEAR_ALL"
        places = {s: "IDR_IM_%s_BUTTON_%s" % ("LARGE" if s < 2 else "SMALL", suffix) for s in range(4)}
        attrs = dict(attrs)
        if name == "IDC_BUTTON_CLEAR_ALL":
            # Too narrow here for its icon beside the two lines of its text.
            attrs.pop("icon")
        elif "icon" in attrs:
            attrs["iconAt"] = "8,4"
        tool = [g for g in ("COLOR", "PEN", "STAMP", "ERASER") if name.startswith("IDC_BUTTON_%s_" % g)]
        if tool:
            # Faces drawn at the buttons' sizes (the stamp tags hold the stamps themselves here).
            n = int(name.rsplit("_", 1)[1])
            faces = {size: "IDP_IM_%s_%s_FACE%d" % (size, tool[0], n) for size in ("LARGE", "SMALL")}
            for size, cell in (("LARGE", 28), ("SMALL", 22)):
                w.image(faces[size], lambda group=tool[0], cell=cell, n=n: tool_face(group, n, cell))
            attrs["face"] = faces["LARGE"]
            places = {s: (places[s], faces["LARGE" if s < 2 else "SMALL"]) for s in places}
        w.control(name, id, **attrs, places=places)
        if attrs.get("face") and attrs["face"] not in w.images:
            w.images[attrs["face"]] = ("DrawPanel/%s.png" % attrs["face"], panel_.images[attrs["face"]][1])
    for name, symbol_name in DRAW_TOOLS:
        w.image("IDP_BUTTON_%s_ICON" % name, lambda symbol_name=symbol_name: SymbolicIcon(18, symbol_name))
    w.control("IDC_BUTTON_CLOSE_FREE_HAND_DRAW", 1053, "GButton", face="IDP_IM_DLG_CLOSE",
              icon="IDP_IM_DLG_CLOSE_ICON", iconAt="6,3",
              places={s: "IDR_IM_%s_BUTTON_CLOSE" % ("LARGE" if s < 2 else "SMALL") for s in range(4)})
    w.image("IDP_IM_DLG_CLOSE", lambda: face(32, 26, 4))
    w.image("IDP_IM_DLG_CLOSE_ICON", lambda: SymbolicIcon(20, "window-close"))
    return w


def playback():
    w = Window("Playback")
    for state, (res, cx, cy) in enumerate((("320x240", 620, 420), ("640x480", 980, 640))):
        w.view(state, (0, 0, cx, cy), "IDP_PLAYBACK_BACKGROUND_" + res)
        w.rect("IDR_WND_POS_" + res, 100, 60, cx, cy)
        pw, ph = (320, 240) if res == "320x240" else (640, 480)
        room = (20 + pw + 16, 50, cx - (20 + pw + 16) - 20, cy - 70)
        w.image("IDP_PLAYBACK_BACKGROUND_" + res,
                lambda cx=cx, cy=cy, pw=pw, ph=ph, room=room: branded_frame(cx, cy, [room], [(20, 50, pw, ph)]))
        w.rect("PLAYBACK_PREVIEW_WINDOW_" + res, 20, 50, pw, ph)
        fx = 20 + pw + 16
        w.rect("IDR_PLAYBACK_FILEBROWSER_%s_ROOM" % res, fx, 50, cx - fx - 20, cy - 70)
        w.image("IDP_PLAYBACK_ROOM_FILEBROWSER_%s_BK" % res, lambda fw=cx - fx - 20, fh=cy - 70: panel(fw, fh))
    for name, symbol_name in (("PLAY", "media-playback-start"), ("PAUSE", "media-playback-pause"),
                              ("PREV", "media-skip-backward"), ("NEXT", "media-skip-forward")):
        w.image("IDP_PLAYBACK_%s_ICON" % name, lambda symbol_name=symbol_name: SymbolicIcon(24, symbol_name))
    for name in ("PREV", "PLAY", "NEXT"):
        w.image("IDP_PLAYBACK_BUTTON_%s_640x480" % name, lambda: face(44, 36, 4))
    w.image("IDP_PLAYBACK_LARGE_BUTTON_MUTE", lambda: mute_face(20))
    w.image("IDP_DELETE_FILE_ICON", lambda: SymbolicIcon(24, "user-trash"))
    w.image("IDP_DELETE_FILE_ICON_SMALL", lambda: SymbolicIcon(18, "user-trash"))
    w.image("IDP_PLAYBACK_CLOSE_ICON", lambda: SymbolicIcon(18, "window-close"))
    w.image("IDP_PLAYBACK_BTN", lambda: face(44, 36, 4))
    # The close and delete buttons carry their words beside their icons.
    w.image("IDP_PLAYBACK_CLOSE", lambda: face(92, 26, 4))
    w.image("IDP_PLAYBACK_WIDE_BTN", lambda: face(100, 36, 4))
    w.rect("IDR_BUTTON_CLOSE_SMALL", 620 - 104, 7, 92, 26)
    w.rect("IDR_BUTTON_CLOSE_LARGE", 980 - 104, 7, 92, 26)
    w.rect("IDR_VIDEO_CURRENT_PLAY_TIME_LARGE", 20, 50 + 480 + 48, 80, 24)
    w.rect("IDR_VIDEO_TOTAL_TIME_LARGE", 20 + 640 - 80, 50 + 480 + 48, 80, 24)
    w.rect("IDR_VIDEO_CURRENT_PLAY_TIME_SMALL", 20, 50 + 240 + 56, 80, 24)
    w.rect("IDR_VIDEO_TOTAL_TIME_SMALL", 20 + 320 - 80, 50 + 240 + 56, 80, 24)
    def at(small, large):
        return {0: small, 1: large}
    w.control("IDC_BUTTON_CLOSE_PLAYBACK", 170, face="IDP_PLAYBACK_CLOSE", icon="IDP_PLAYBACK_CLOSE_ICON",
              iconAt="10,4", inset=22, places=at("IDR_BUTTON_CLOSE_SMALL", "IDR_BUTTON_CLOSE_LARGE"))
    # The large view's rows below the preview sit closer, so that the volume keeps a margin above
    # the window's edge.
    for name, id, icon_tag, i in (("IDC_BUTTON_PREV", 330, "IDP_PLAYBACK_PREV_ICON", 0),
                                  ("IDC_BUTTON_PLAY", 311, "IDP_PLAYBACK_PLAY_ICON", 1),
                                  ("IDC_BUTTON_PAUSE", 313, "IDP_PLAYBACK_PAUSE_ICON", 1),
                                  ("IDC_BUTTON_NEXT", 331, "IDP_PLAYBACK_NEXT_ICON", 2),
                                  ("IDC_BUTTON_DELETE_PLAYBACK", 1510, "IDP_DELETE_FILE_ICON", 3)):
        cx, extra = (100, dict(inset=28)) if id == 1510 else (44, {})
        w.control(name, id, face="IDP_PLAYBACK_WIDE_BTN" if id == 1510 else "IDP_PLAYBACK_BTN", icon=icon_tag,
                  iconAt="10,6", visible=0 if id == 313 else 1, **extra,
                  places=at((20 + i * 52, 50 + 240 + 12, cx, 36), (20 + i * 52, 50 + 480 + 8, cx, 36)))
    w.control("IDS_PLAYBACK_COUNTER", 332, "GStatic", color="FFFFFF", align="center",
              places=at((230, 50 + 240 + 18, 110, 24), (550, 50 + 480 + 14, 110, 24)))
    w.control("IDC_CHECKBOX_MUTE", 1512, kind="check", cells=8, face="IDP_PLAYBACK_LARGE_BUTTON_MUTE",
              places=at((20, 50 + 240 + 84, 24, 24), (20, 50 + 480 + 74, 24, 24)))
    w.control("IDC_SLIDER_SEEK_LARGE", 310, "GSelectSlider", places=at((0, 0, 0, 0), (110, 50 + 480 + 48, 460, 24)))
    w.control("IDC_SLIDER_SEEK_SMALL", 315, "GSelectSlider", places=at((110, 50 + 240 + 56, 140, 24), (0, 0, 0, 0)))
    w.control("IDC_SLIDER_VOLUME_LARGE", 1511, "GSelectSlider", places=at((0, 0, 0, 0), (50, 50 + 480 + 74, 160, 24)))
    w.control("IDC_SLIDER_VOLUME_SMALL", 1516, "GSelectSlider", places=at((50, 50 + 240 + 84, 120, 24), (0, 0, 0, 0)))
    w.control("IDC_EDIT_TOTAL_TIME", 1517, "GEdit", text="00:00", enabled=0,
              places=at("IDR_VIDEO_TOTAL_TIME_SMALL", "IDR_VIDEO_TOTAL_TIME_LARGE"))
    w.control("IDC_EDIT_CURRENT_TIME", 1518, "GEdit", text="00:00", enabled=0,
              places=at("IDR_VIDEO_CURRENT_PLAY_TIME_SMALL", "IDR_VIDEO_CURRENT_PLAY_TIME_LARGE"))
    w.control("IDS_PLAYBACK_ALL_FILES", 255, "GStatic", text="#255", color="FFFFFF",
              places=at((356, 10, 200, 24), (676, 10, 200, 24)))
    return w


def branded_frame(w, h, panels, previews):
    """A dialog with rooms and previews, the product's mark in its title band."""
    c = frame_background(w, h, panels, previews)
    camera_mark(c, 16, 8, 24)
    return c


def mute_face(size):
    """The mute check box: the speaker, struck through when checked."""
    c = Canvas(size * 8, size)
    looks = [WHITE, (154, 204, 255, 255), ACCENT, GREY]
    for i in range(8):
        c.paste(symbol(size, "audio-volume-muted" if i >= 4 else "audio-volume-high", looks[i % 4]), i * size, 0)
    return c


def about():
    w = Window("AboutDlg")
    w.view(0, (0, 0, 420, 320), "IDP_ABOUT_BACKGROUND")
    w.image("IDP_ABOUT_BACKGROUND", lambda: about_background(420, 320))
    w.rect("IDR_PROMOTE_BANNER", 20, 150, 380, 80)
    w.rect("IDR_PROMOTE_RUN_TEXT", 28, 240, 364, 24)
    w.rect("IDR_PROMOTE_RUN_TEXT_BG", 20, 236, 380, 32)
    w.image("IDP_PROMOTE_RUN_TEXT_BG", lambda: panel(380, 32, 6))
    w.image("IDP_ABOUT_BTN", lambda: face(100, 32, 4))
    # Label and value rows beside the mark; a value the installation did not record stays a dash.
    for label, lid, value, vid, y in (("IDS_ABOUT_VERSION_LABEL", 209, "IDS_ABOUT_VERSION", 231, 58),
                                      ("IDS_ABOUT_SR_LABEL", 212, "IDS_ABOUT_SR", 232, 80),
                                      ("IDS_ABOUT_USER_LABEL", 208, "IDS_ABOUT_USER", 210, 102)):
        w.control(label, lid, "GStatic", text="#%d" % lid, color="FFFFFF", places={-1: (92, y, 128, 18)})
        w.control(value, vid, "GStatic", text="-", color="FFFFFF", places={-1: (224, y, 176, 18)})
    w.control("IDS_ABOUT_NOTICE", 216, "GStatic", text="#216", color="FFFFFF", multiline=1, places={-1: (20, 272, 270, 40)})
    w.control("IDC_BUTTON_ABOUT_CLOSE", 218, face="IDP_ABOUT_BTN", text="#134", places={-1: (300, 278, 100, 32)})
    return w


# The About dialog's mark in its title band: the program's bitmap 180 holds it in four cells, and
# its tool tip covers one cell at this place.
ABOUT_MARK_AT = (30, 10)
ABOUT_MARK_SIZE = 20


def about_mark_strip():
    """Bitmap 180 of the resource library: the title band's mark, four cells side by side."""
    size = ABOUT_MARK_SIZE
    c = Canvas(size * 4, size)
    for i in range(4):
        camera_mark(c, i * size + 2, 0, size)
    return c


def about_background(w, h):
    """The About dialog: the product's mark and name in its title band, its large mark beside the
    version rows."""
    c = window_shape(w, h)
    camera_mark(c, ABOUT_MARK_AT[0] + 2, ABOUT_MARK_AT[1], ABOUT_MARK_SIZE)
    wordmark(c, 58, 9, 16)
    camera_mark(c, 22, 56, 60)
    return c


SHEET = {"SMALL": (560, 440, 112), "LARGE": (680, 540, 126)}


def faced(rect, face_tag):
    """A control's places in the sheet's small and large layouts, each with the face of its size."""
    return {0: (rect % "SMALL", face_tag % "SMALL"), 1: (rect % "LARGE", face_tag % "LARGE")}


def setting_dlg():
    w = Window("SettingDlg")
    for state, size in ((0, "SMALL"), (1, "LARGE")):
        cx, cy, top = SHEET[size]
        w.view(state, (0, 0, cx, cy), "IDP_%s_BACKGROUND" % size)
        w.image("IDP_%s_BACKGROUND" % size, lambda cx=cx, cy=cy: branded_shape(cx, cy))
        w.rect("IDR_%s_BACKGROUND" % size, 0, 0, cx, cy)
        w.rect("IDR_SETTING_CAPTION_%s" % size, 48, 8, cx - 68, 26)
        tw, th = (120, 40) if size == "SMALL" else (150, 48)
        for i, tab in enumerate(("CAPTURE", "ENHANCE", "SNAPSHOT", "ABOUT")):
            w.rect("IDR_TAB_%s_%s" % (tab, size), 20 + i * (tw + 8), top - th - 14, tw, th)
            if tab != "SNAPSHOT":
                w.image("IDP_TAB_%s_%s" % (tab, size), lambda tw=tw, th=th: face(tw, th, 8))
        bw, bh = (100, 32) if size == "SMALL" else (120, 38)
        w.image("IDP_BTN_BG_%s" % size, lambda bw=bw, bh=bh: face(bw, bh, 4))
        w.rect("IDR_BTN_OK_%s" % size, cx - 2 * (bw + 12) - 8, cy - bh - 12, bw, bh)
        w.rect("IDR_BTN_CANCEL_%s" % size, cx - bw - 20, cy - bh - 12, bw, bh)

    def at(tag):
        return {0: tag % "SMALL", 1: tag % "LARGE"}
    # The snapshot tab shares the enhance tab's face.
    for tab, id, face_tag in (("CAPTURE", 729, "CAPTURE"), ("ENHANCE", 730, "ENHANCE"), ("SNAPSHOT", 852, "ENHANCE"),
                              ("ABOUT", 871, "ABOUT")):
        w.control("IDC_SETTING_TAB_" + tab, id, kind="radio", cells=8, face="IDP_TAB_%s_SMALL" % face_tag,
                  text="#%d" % id, icon="IDP_TAB_%s_ICON" % tab, iconAt="22,11",
                  places=faced("IDR_TAB_%s_%%s" % tab, "IDP_TAB_%s_%%s" % face_tag))
    for tab, symbol_name in SETTING_TABS:
        w.image("IDP_TAB_%s_ICON" % tab, lambda symbol_name=symbol_name: SymbolicIcon(20, symbol_name))
    w.control("IDC_BUTTON_OK_SETTINGDLG", 172, face="IDP_BTN_BG_SMALL", text="#150",
              places=faced("IDR_BTN_OK_%s", "IDP_BTN_BG_%s"))
    w.control("IDC_BUTTON_CANCEL_SETTINGDLG", 173, face="IDP_BTN_BG_SMALL", text="#151",
              places=faced("IDR_BTN_CANCEL_%s", "IDP_BTN_BG_%s"))
    w.control("IDS_SETTING_CAPTION", 1523, "GStatic", text="#1523", color="FFFFFF", places=at("IDR_SETTING_CAPTION_%s"))
    return w


# The settings tabs' icons.
SETTING_TABS = (("CAPTURE", "camera-web"), ("ENHANCE", "display-brightness"), ("SNAPSHOT", "camera-photo"),
                ("ABOUT", "help-about"))
# Section titles: the accent's light tint.
TITLE = "9ACCFF"


def page(name, symbols=(), preview=None):
    w = Window(name)
    for state, size in ((0, "SMALL"), (1, "LARGE")):
        cx, cy, top = SHEET[size]
        ph = cy - top - 60
        w.view(state, (0, top, cx, ph), "IDP_PAGE_%s_BACKGROUND" % size)
        k = 1.0 if size == "SMALL" else 1.2
        w.image("IDP_PAGE_%s_BACKGROUND" % size,
                lambda cx=cx, ph=ph, k=k: with_symbols(page_background(cx, ph, preview and tuple(
                    int(v * k) for v in preview)), symbols, k))
        w.rect("IDR_%s_BACKGROUND" % size, 0, top, cx, ph)
    return w


def page_background(w, h, preview=None):
    c = Canvas(w, h, BASE)
    c.round_rect(12, 0, w - 24, h, 8, PANEL)
    if preview:
        # Where the page shows the camera: black with the camera, as until the video covers it.
        x, y, pw, ph = preview
        c.rect(x, y, pw, ph, (0, 0, 0, 255))
        size = min(pw, ph) // 4
        c.paste(symbol(size, "camera-web", (70, 78, 94, 255)), x + (pw - size) // 2, y + (ph - size) // 2)
    return c


def capture_page():
    w = page("SettingPageCapture", [(28, 16, 18, "emblem-system"), (28, 140, 18, "folder"),
                                     (292, 16, 18, "camera-web"), (292, 140, 18, "audio-input-microphone")])
    w.image("IDP_COMMON_CHECKBOX_SMALL", lambda: checkbox(16))
    # The large box is as large as the large layout's check box rectangles.
    w.image("IDP_COMMON_CHECKBOX_LARGE", lambda: checkbox(int(16 * 1.2)))
    pairs = [("IDS_SETTING_STATIC_GENERAL", "IDR_STATIC_GENERAL_%s", 700),
             ("IDC_SETTING_CHECKBOX_LAUNCH_MIRROR_AT_STARTUP", "IDR_CHECKBOX_LAUNCH_MIRROR_%s", 1521),
             ("IDS_SETTING_MIRRIR_LAUNCH_MIRROR_AT_STARTUP", "IDR_STATIC_LAUNCH_MIRROR_%s", 1522),
             ("IDC_CHECKBOX_COUNT_DOWN", "IDR_CHECKBOX_COUNT_DOWN_%s", 1451),
             ("IDS_STATIC_COUNT_DOWN", "IDR_STATIC_COUNT_DOWN_%s", 1452),
             ("IDS_SETTING_STATIC_CAPTURE_FOLDER", "IDR_STATIC_CAPTURE_FOLDER_%s", 703),
             ("IDS_SETTING_STATIC_CAPTURE_FOLDER_PATH", "IDR_STATIC_CAPTURE_FOLDER_PATH_%s", 1529),
             ("IDS_SETTING_STATIC_CAPTURE_DEVICE", "IDR_STATIC_CAPTURE_DEVICE_%s", 701),
             ("IDS_SETTING_STATIC_CAPTURE_DEVICE_MANE", "IDR_STATIC_CAPTURE_DEVICE_MANE_%s", 1528),
             ("IDS_SETTING_STATIC_VIDEO", "IDR_STATIC_VIDEO_%s", 710),
             ("IDS_SETTING_STATIC_VIDEO_SIZE", "IDR_STATIC_VIDEO_SIZE_%s", 711),
             ("IDS_SETTING_STATIC_VIDEO_SIZE_VALUE", "IDR_STATIC_VIDEO_SIZE_VALUE_%s", 1526),
             ("IDS_SETTING_STATIC_CAPTURE_QUALITY", "IDR_STATIC_CAPTURE_QUALITY_%s", 713),
             ("IDS_SETTING_STATIC_AUDIO", "IDR_STATIC_AUDIO_%s", 720),
             ("IDC_CHECKBOX_SETTING_CAPTURE_WITH_AUDIO", "IDR_CHECKBOX_CAPTURE_WITH_AUDIO_%s", 721),
             ("IDS_SETTING_STATIC_CAPTURE_WITH_AUDIO", "IDR_STATIC_CAPTURE_WITH_AUDIO_%s", 725),
             ("IDC_SETTING_CHECKBOX_RECORD10MINS", "IDR_CHECKBOX_RECORD10MINS_%s", 1550),
             ("IDS_SETTING_STATIC_RECORD10MINS", "IDR_SETTING_STATIC_RECORD10MINS_%s", 1551)]
    # Two columns: general settings and the folder at the left, video and sound at the right; each
    # check box stands before its label.
    spots = {
        "IDR_STATIC_GENERAL_%s": (52, 14, 216, 22),
        "IDR_CHECKBOX_LAUNCH_MIRROR_%s": (28, 45, 16, 16), "IDR_STATIC_LAUNCH_MIRROR_%s": (52, 42, 216, 22),
        "IDR_CHECKBOX_COUNT_DOWN_%s": (28, 73, 16, 16), "IDR_STATIC_COUNT_DOWN_%s": (52, 70, 216, 22),
        "IDR_CHECKBOX_RECORD10MINS_%s": (28, 101, 16, 16), "IDR_SETTING_STATIC_RECORD10MINS_%s": (52, 98, 216, 22),
        "IDR_STATIC_CAPTURE_FOLDER_%s": (52, 138, 216, 22), "IDR_STATIC_CAPTURE_FOLDER_PATH_%s": (28, 162, 240, 22),
        "IDR_STATIC_VIDEO_%s": (316, 14, 216, 22),
        "IDR_STATIC_CAPTURE_DEVICE_%s": (292, 42, 96, 22), "IDR_STATIC_CAPTURE_DEVICE_MANE_%s": (392, 42, 140, 22),
        "IDR_STATIC_VIDEO_SIZE_%s": (292, 70, 96, 22), "IDR_STATIC_VIDEO_SIZE_VALUE_%s": (392, 70, 140, 22),
        "IDR_STATIC_CAPTURE_QUALITY_%s": (292, 98, 96, 22),
        "IDR_STATIC_AUDIO_%s": (316, 138, 216, 22),
        "IDR_EDIT_CAPTURE_FOLDER_%s": (28, 162, 200, 22), "IDR_BTN_BROWSE_FOLDER_%s": (234, 161, 34, 24),
        "IDR_CHECKBOX_CAPTURE_WITH_AUDIO_%s": (292, 169, 16, 16), "IDR_STATIC_CAPTURE_WITH_AUDIO_%s": (316, 166, 216, 22),
    }
    for size, k in (("SMALL", 1.0), ("LARGE", 1.2)):
        for tag, (x, y, wd, ht) in spots.items():
            w.rect(tag % size, int(x * k), int(y * k), int(wd * k), int(ht * k))
    # The camera, the size and the folder are chosen where their texts would stand: those texts are
    # kept hidden.
    chosen_in_place = (1526, 1528, 1529)
    for ctrl, rect, id in pairs:
        places = {0: rect % "SMALL", 1: rect % "LARGE"}
        if "CHECKBOX" in ctrl:
            w.control(ctrl, id, kind="check", cells=8, face="IDP_COMMON_CHECKBOX_SMALL",
                      places=faced(rect, "IDP_COMMON_CHECKBOX_%s"))
        elif id in chosen_in_place:
            w.control(ctrl, id, "GStatic", color="FFFFFF", visible=0, places=places)
        else:
            w.control(ctrl, id, "GStatic", color=TITLE if id in (700, 710, 720) else "FFFFFF", places=places)
    def at(tag):
        return {0: tag % "SMALL", 1: tag % "LARGE"}
    # The load check box is kept hidden; the quality and microphone combos come in a small and a
    # large member.
    w.control("IDC_COMBO_CAPTURE_DEVICE", 702, "GComboBox", places=at("IDR_STATIC_CAPTURE_DEVICE_MANE_%s"))
    w.control("IDC_EDIT_CAPTURE_FOLDER", 704, "GEdit", places=at("IDR_EDIT_CAPTURE_FOLDER_%s"))
    w.control("IDC_BUTTON_BROWSE_FOLDER", 705, face="IDP_PAGE_BTN", text="...", places=at("IDR_BTN_BROWSE_FOLDER_%s"))
    w.control("IDC_CHECKBOX_LOAD_AFTER_LAUNCH", 709, kind="check", cells=8, face="IDP_COMMON_CHECKBOX_SMALL",
              visible=0, places={-1: (300, 190, 16, 16)})
    w.control("IDS_SETTING_LOAD_AFTER_LAUNCH", 724, "GStatic", visible=0, places={-1: (320, 190, 200, 20)})
    w.control("IDC_COMBO_VIDEO_SIZE", 714, "GComboBox", places=at("IDR_STATIC_VIDEO_SIZE_VALUE_%s"))
    w.control("IDC_COMBO_CAPTURE_QUALITY", 712, "GComboBox", places={0: (392, 97, 140, 24)})
    w.control("IDC_COMBO_CAPTURE_QUALITY_LARGE", 1535, "GComboBox", places={1: (470, 116, 168, 28)})
    w.control("IDC_COMBO_AUDIO_DEVICE", 723, "GComboBox", places={0: (292, 196, 240, 24)})
    w.control("IDC_COMBO_AUDIO_DEVICE_LARGE", 1536, "GComboBox", places={1: (350, 235, 288, 28)})
    w.image("IDP_PAGE_BTN", lambda: face(34, 24, 4))
    return w


def enhance_page():
    w = page("SettingPageEnhance", [(364, 19, 18, "camera-web"), (364, 53, 18, "display-brightness"),
                                     (364, 113, 18, "night-light")], preview=(28, 16, 320, 240))
    w.image("IDP_COMMON_CHECKBOX_SMALL", lambda: checkbox(16))
    w.image("IDP_COMMON_CHECKBOX_LARGE", lambda: checkbox(int(16 * 1.2)))
    for size, k in (("SMALL", 1.0), ("LARGE", 1.2)):
        s = lambda v: int(v * k)
        w.rect("IDR_PREVIEW_WINDOW_" + size, s(28), s(16), s(320), s(240))
        w.rect("IDR_STATIC_CAMERA_" + size, s(388), s(16), s(146), s(24))
        w.rect("IDR_STATIC_BRIGHTNESS_" + size, s(388), s(50), s(146), s(24))
        w.rect("IDR_STATIC_CONTRAST_" + size, s(388), s(110), s(146), s(24))
        w.rect("IDR_CHECKBOX_MIRROR_IMAGE_" + size, s(364), s(172), s(16), s(16))
        w.rect("IDR_STATIC_MIRROR_IMAGE_" + size, s(388), s(168), s(150), s(24))
        w.rect("IDR_BTN_CAMERA_SETTING_" + size, s(364), s(210), s(170), s(32))
        w.image("IDP_BTN_CAMERA_SETTING_" + size, lambda k=k: face(int(170 * k), int(32 * k), 4))
    w.rect("IDR_PREVIEW_WND_ON_MAINFRAME_S", 274, 52, 520, 390)
    w.rect("IDR_PREVIEW_WND_ON_MAINFRAME_L", 274, 52, 640, 480)
    def at(tag):
        return {0: tag % "SMALL", 1: tag % "LARGE"}
    w.control("IDS_SETTING_STATIC_CAMERA", 699, "GStatic", color=TITLE, places=at("IDR_STATIC_CAMERA_%s"))
    w.control("IDS_SETTING_STATIC_CONTRAST", 732, "GStatic", color="FFFFFF", places=at("IDR_STATIC_CONTRAST_%s"))
    w.control("IDS_SETTING_STATIC_BRIGHTNESS", 734, "GStatic", color="FFFFFF", places=at("IDR_STATIC_BRIGHTNESS_%s"))
    w.control("IDC_SLIDER_CONTRAST", 731, "GSelectSlider", places={0: (364, 136, 170, 24)})
    w.control("IDC_SLIDER_BRIGHTNESS", 733, "GSelectSlider", places={0: (364, 76, 170, 24)})
    w.control("IDC_SLIDER_BRIGHTNESS_LARGE", 1537, "GSelectSlider", places={1: (436, 91, 204, 28)})
    w.control("IDC_SLIDER_CONTRAST_LARGE", 1538, "GSelectSlider", places={1: (436, 163, 204, 28)})
    w.control("IDC_CHECKBOX_SETTING_MIRROR_IMAGE", 1300, kind="check", cells=8, face="IDP_COMMON_CHECKBOX_SMALL",
              places=faced("IDR_CHECKBOX_MIRROR_IMAGE_%s", "IDP_COMMON_CHECKBOX_%s"))
    w.control("IDS_SETTING_MIRROR_IMAGE", 1301, "GStatic", color="FFFFFF", places=at("IDR_STATIC_MIRROR_IMAGE_%s"))
    w.control("IDC_BUTTON_CAMERA_SETTING", 735, face="IDP_BTN_CAMERA_SETTING_SMALL", text="#735",
              places=faced("IDR_BTN_CAMERA_SETTING_%s", "IDP_BTN_CAMERA_SETTING_%s"))
    return w


def snapshot_page():
    w = page("SettingPageSnapshot", [(28, 16, 18, "view-paged")])
    pairs = [("IDS_SETTING_STATIC_SNAPSHOT_TITLE", "IDR_STATIC_SNAPSHOT_TITLE_%s"),
             ("IDS_SETTING_STATIC_BUREST", "IDR_STATIC_BUREST_%s"),
             ("IDS_SETTING_STATIC_SNAPSHOT_PICS", "IDR_STATIC_SNAPSHOT_PICS_%s"),
             ("IDS_SETTING_STATIC_SHUTTER_SPEED", "IDR_STATIC_SHUTTER_SPEED_%s")]
    spots = {"IDR_STATIC_SNAPSHOT_TITLE_%s": (52, 14, 456, 22), "IDR_STATIC_BUREST_%s": (28, 52, 120, 24),
             "IDR_BTN_SNAPSHOP_SUB_BURST_NUMBER_%s": (160, 50, 28, 28), "IDR_STATIC_SNAPSHOT_PICS_%s": (194, 50, 56, 28),
             "IDR_BTN_SNAPSHOP_ADD_BURST_NUMBER_%s": (256, 50, 28, 28), "IDR_STATIC_SHUTTER_SPEED_%s": (28, 96, 120, 24)}
    for size, k in (("SMALL", 1.0), ("LARGE", 1.2)):
        for tag, (x, y, wd, ht) in spots.items():
            w.rect(tag % size, int(x * k), int(y * k), int(wd * k), int(ht * k))
        for step, symbol_name in (("SUB", "list-remove"), ("ADD", "list-add")):
            w.image("IDP_BTN_SNAPSHOP_%s_BURST_NUMBER_%s" % (step, size),
                    lambda k=k, symbol_name=symbol_name: symbol_face(int(28 * k), int(28 * k), 4, symbol_name,
                                                                      int(16 * k)))
        w.image("IDP_STATIC_SNAPSHOT_PICS_" + size, lambda k=k: panel(int(56 * k), int(28 * k), 4, BASE))
    def at(tag):
        return {0: tag % "SMALL", 1: tag % "LARGE"}
    for (ctrl, rect), id in zip(pairs, (715, 716, 1527, 718)):
        if id == 1527:
            # The count stands on a panel of its own.
            w.control(ctrl, id, "GStatic", color="FFFFFF", align="center", face="IDP_STATIC_SNAPSHOT_PICS_SMALL",
                      places=faced(rect, "IDP_STATIC_SNAPSHOT_PICS_%s"))
        else:
            w.control(ctrl, id, "GStatic", color=TITLE if id == 715 else "FFFFFF", align="left", places=at(rect))
    for step, id in (("SUB", 1514), ("ADD", 1513)):
        w.control("IDC_SETTING_BUTTON_SNAPSHOP_%s_BURST_NUMBER" % step, id,
                  face="IDP_BTN_SNAPSHOP_%s_BURST_NUMBER_SMALL" % step,
                  places=faced("IDR_BTN_SNAPSHOP_%s_BURST_NUMBER_%%s" % step, "IDP_BTN_SNAPSHOP_%s_BURST_NUMBER_%%s" % step))
    w.control("IDC_COMBO_SHUTTER_SPEED", 719, "GComboBox", places={0: (160, 96, 160, 24)})
    w.control("IDC_COMBO_SHUTTER_SPEED_LARGE", 1539, "GComboBox", places={1: (192, 115, 192, 28)})
    return w


def about_page():
    w = page("SettingPageAbout")
    for size, k in (("SMALL", 1.0), ("LARGE", 1.2)):
        cx, cy, top = SHEET[size]
        w.images["IDP_PAGE_%s_BACKGROUND" % size] = (
            "%s/IDP_PAGE_%s_BACKGROUND.png" % (w.name, size),
            lambda cx=cx, ph=cy - top - 60, k=k: about_page_background(cx, ph, k))
    for size, k in (("SMALL", 1.0), ("LARGE", 1.2)):
        s = lambda v: int(v * k)
        w.rect("IDR_STATIC_UI_CAPTION_" + size, s(92), s(20), s(436), s(28))
        w.rect("IDR_STATIC_ABOUT_VERSION_" + size, s(92), s(50), s(436), s(24))
        w.rect("IDR_STATIC_ABOUT_NOTICE_" + size, s(28), s(90), s(500), s(120))
    def at(tag):
        return {0: tag % "SMALL", 1: tag % "LARGE"}
    w.control("IDS_UI_CAPTION", 1454, "GStatic", text="#1454", color="FFFFFF", places=at("IDR_STATIC_UI_CAPTION_%s"))
    w.control("IDS_ABOUT_PAGE_VERSION", 1515, "GStatic", color="C8D0DC", places=at("IDR_STATIC_ABOUT_VERSION_%s"))
    w.control("IDS_ABOUT_PAGE_NOTICE", 216, "GStatic", color="C8D0DC", multiline=1,
              places=at("IDR_STATIC_ABOUT_NOTICE_%s"))
    return w


def about_page_background(w, h, k):
    c = page_background(w, h)
    camera_mark(c, int(28 * k), int(16 * k), int(60 * k))
    return c


def default_style():
    w = Window("DefaultStyle", "DefaultStyle.xml")
    w.view(0, (0, 0, 800, 545))
    return w


def misc():
    w = Window("Misc")
    w.view(0, (0, 0, 1, 1))
    return w


def mirror_frame():
    """The mirror program's window: the preview with the product title above it and two buttons."""
    w = Window("MainFrame")
    w.view(0, (0, 0, 680, 570), "IDP_FRAME1_BACKGROUND")
    w.image("IDP_FRAME1_BACKGROUND", lambda: window_shape(680, 570, 12, 42))
    w.rect("IDR_PRODUCT_TITLE", 20, 6, 400, 30)
    w.rect("IDR_PREVIEW_WND", 20, 46, 640, 480)
    w.image("IDP_SNAPSHOT_ICON", lambda: SymbolicIcon(16, "camera-photo"))
    w.image("IDP_MIRROR_BTN", lambda: face(128, 34, 4))
    w.image("IDP_MIRROR_CLOSE", lambda: face(72, 26, 4))
    w.control("IDC_BUTTON_CLOSE", 134, face="IDP_MIRROR_CLOSE", text="#134", places={-1: (596, 8, 72, 26)})
    w.control("IDC_BUTTON_SNAPSHOT", 144, face="IDP_MIRROR_BTN", text="#145", icon="IDP_SNAPSHOT_ICON", iconAt="5,9",
              inset=20, multiline=1, places={-1: (276, 531, 128, 34)})
    return w


def mirror_windows():
    return [default_style(), mirror_frame(), misc()]


def all_windows():
    return [default_style(), main_frame(), draw_panel(), free_hand_dlg(), playback(), about(), setting_dlg(),
            capture_page(), enhance_page(), snapshot_page(), about_page(), misc()]


def extra_pictures(root):
    """Pictures that programs load by path below the skin folder (the splash comes with the logo)."""
    wait = Canvas(32 * 20, 32)
    for i in range(20):
        for d in range(8):
            import math
            a = (i + d) * math.pi / 4
            alpha = int(255 * (d + 1) / 8)
            wait.disc(i * 32 + 16 + 10 * math.cos(a), 16 + 10 * math.sin(a), 2.5, (240, 244, 250, alpha))
    wait.save(os.path.join(root, "Common", "wait.png"))
    layout = os.path.join(root, "1024x768", "MainFrame")
    for folder, bars in (("Large", (("IM_scroll_bg", 428, 20), ("IM_scroll_h_thumb", 116, 20),
                                    ("STD_L_scroll_bg", 20, 732), ("STD_scroll_v_thumb", 18, 116),
                                    ("STD_ScrollBg", 658, 20), ("STD_ScrollHThumb", 116, 18),
                                    ("STD_R_scroll_bg", 20, 695))),
                         ("Small", (("STD_L_ScrollBg", 20, 535), ("STD_ScrollVThumb", 18, 116),
                                    ("STD_ScrollBg", 527, 20), ("STD_ScrollHThumb", 116, 18),
                                    ("STD_R_ScrollBg", 20, 509)))):
        for name, bw, bh in bars:
            thumbish = "humb" in name
            c = Canvas(bw, bh)
            c.round_rect(0, 0, bw, bh, min(bw, bh) // 2, (120, 130, 150, 255) if thumbish else (36, 40, 50, 255))
            c.save(os.path.join(layout, folder, name + ".png"))
    thumb(320, 240, "cross").save(os.path.join(layout, "UnsupportVideo.PNG"))


def write_layouts(windows, folder):
    os.makedirs(folder, exist_ok=True)
    for w in windows:
        with open(os.path.join(folder, w.file), "w") as f:
            f.write(w.xml())


def draw_pictures(windows, folder, extras):
    done = set()
    for w in windows:
        for tag, (file, painter) in w.images.items():
            if file not in done:
                done.add(file)
                painter().save(os.path.join(folder, "1024x768", file))
    if extras:
        extra_pictures(folder)


def write_header(windows, path):
    ids = {}
    for w in windows:
        for name, id, _, _ in w.controls:
            if ids.setdefault(name, id) != id:
                raise SystemExit("%s has two identifiers: %d and %d" % (name, ids[name], id))
    with open(path, "w") as f:
        f.write("// The identifiers of the skinned controls, by the names the skin layouts give them.\n")
        f.write("// Generated by scripts/make_skin.py.\n#pragma once\n\n")
        for name, id in sorted(ids.items(), key=lambda kv: (kv[1], kv[0])):
            f.write("#define %s %d\n" % (name, id))


def main():
    parser = argparse.ArgumentParser()
    for what in ("layouts", "images", "header"):
        parser.add_argument("--" + what)
        parser.add_argument("--mirror-" + what)
    parser.add_argument("--stamps", help="draws the stamps shape1.png to shape32.png into this folder")
    args = parser.parse_args()
    if args.stamps:
        write_stamps(args.stamps)
    for windows, layouts, images, header, extras in (
            (all_windows(), args.layouts, args.images, args.header, True),
            (mirror_windows(), args.mirror_layouts, args.mirror_images, args.mirror_header, False)):
        if layouts:
            write_layouts(windows, layouts)
        if images:
            draw_pictures(windows, images, extras)
        if header:
            write_header(windows, header)


if __name__ == "__main__":
    main()

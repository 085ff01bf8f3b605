#!/usr/bin/env python3
"""Draws the pictures of the shipped effect files (PNG with alpha), with nothing but the standard
library, so that they can be made again and changed in one place."""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)"""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(max(0, min(255, int(round(c)))) for c in pixel(x, y)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def smooth(edge0, edge1, v):
    t = max(0.0, min(1.0, (v - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def film_frame(x, y, w=320, h=240):
    border = 22
    inside = border <= x < w - border and border <= y < h - border
    if inside:
        return (0, 0, 0, 0)
    # Sprocket holes along the top and bottom strips.
    if (y < border or y >= h - border) and 6 <= (y % (h - border) if y >= h - border else y) < 16:
        if 4 <= x % 24 < 14:
            return (240, 240, 230, 255)
    return (24, 24, 28, 235)


def heart(size, scale):
    def pixel(x, y):
        u = (x - size / 2) / (size / 2 * scale)
        v = -(y - size / 2) / (size / 2 * scale) + 0.2
        f = (u * u + v * v - 0.6) ** 3 - u * u * v ** 3
        alpha = 255 * (1 - smooth(-0.02, 0.02, f))
        return (230, 40 + 30 * scale, 90, alpha)
    return pixel


def away_card(x, y, w=320, h=240):
    t = y / h
    r, g, b = 30 + 40 * t, 70 + 60 * t, 120 + 80 * t
    # A large pause sign in the middle.
    cx, cy = w / 2, h / 2
    if abs(y - cy) < 40 and (abs(x - (cx - 22)) < 10 or abs(x - (cx + 22)) < 10):
        return (245, 245, 245, 255)
    return (r, g, b, 255)


def cat(size):
    def pixel(x, y):
        u, v = x / size - 0.5, y / size - 0.55
        face = u * u + v * v < 0.33 ** 2
        ear_l = v < -0.15 and abs(u + 0.2) < 0.12 + (v + 0.15) * 0.6 and v > -0.45
        ear_r = v < -0.15 and abs(u - 0.2) < 0.12 + (v + 0.15) * 0.6 and v > -0.45
        eye = (abs(u + 0.12) < 0.05 or abs(u - 0.12) < 0.05) and abs(v + 0.05) < 0.06
        nose = abs(u) < 0.03 and abs(v - 0.08) < 0.025
        if eye:
            return (40, 160, 70, 255)
        if nose:
            return (230, 120, 150, 255)
        if face or ear_l or ear_r:
            return (235, 160, 60, 255)
        return (0, 0, 0, 0)
    return pixel


def main():
    write_png(os.path.join(ROOT, "Effects/Frame/FilmStrip/frame.png"), 320, 240, film_frame)
    for i, scale in enumerate((0.7, 0.85, 1.0)):
        write_png(os.path.join(ROOT, f"Effects/Emotion/Hearts/heart{i + 1}.png"), 64, 64, heart(64, scale))
    write_png(os.path.join(ROOT, "Effects/Still/Away/away.png"), 320, 240, away_card)
    write_png(os.path.join(ROOT, "Avatar_Models/Cat/model.png"), 128, 128, cat(128))
    write_png(os.path.join(ROOT, "Avatar_Models/Cat/thumb.png"), 48, 48, cat(48))


if __name__ == "__main__":
    main()

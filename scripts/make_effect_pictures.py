#!/usr/bin/env python3
"""Draws the pictures of the shipped effect files (PNG with alpha), with nothing but the standard
library, so that they can be made again and changed in one place. With the path of the built
FxThumbnails tool as its argument it also renders the effects' thumbnails."""
import math
import os
import struct
import sys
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


# --- drawing helpers: signed distances in pixels, anti-aliased over one pixel -------------------

def cover(d):
    """Coverage of a shape at signed distance d (negative inside)."""
    return max(0.0, min(1.0, 0.5 - d))


def over(dst, src):
    """src over dst, both (r, g, b, a) with straight alpha in 0..255."""
    sa, da = src[3] / 255.0, dst[3] / 255.0
    oa = sa + da * (1 - sa)
    if oa <= 0:
        return (0, 0, 0, 0)
    mix = lambda s, d: (s * sa + d * da * (1 - sa)) / oa
    return (mix(src[0], dst[0]), mix(src[1], dst[1]), mix(src[2], dst[2]), oa * 255)


def paint(colour, coverage):
    return (colour[0], colour[1], colour[2], colour[3] * coverage if len(colour) > 3 else 255 * coverage)


def layers(*shapes):
    """shapes: functions (x, y) -> (r, g, b, a) drawn bottom first."""
    def pixel(x, y):
        out = (0, 0, 0, 0)
        for shape in shapes:
            c = shape(x + 0.5, y + 0.5)
            if c[3] > 0:
                out = over(out, c)
        return out
    return pixel


def circle(cx, cy, r, colour, shade=None):
    def f(x, y):
        d = math.hypot(x - cx, y - cy) - r
        if d > 1:
            return (0, 0, 0, 0)
        c = colour
        if shade:
            # A light from the upper left.
            t = max(0.0, min(1.0, ((x - cx) + (y - cy)) / (2 * r) + 0.5))
            c = tuple(v * (1.15 - 0.35 * t) for v in colour[:3]) + tuple(colour[3:])
        return paint(c, cover(d))
    return f


def ellipse(cx, cy, rx, ry, colour):
    def f(x, y):
        u, v = (x - cx) / rx, (y - cy) / ry
        k = math.hypot(u, v)
        d = (k - 1) * min(rx, ry)
        return paint(colour, cover(d)) if d < 1 else (0, 0, 0, 0)
    return f


def segment(x0, y0, x1, y1, width, colour):
    def f(x, y):
        vx, vy, px, py = x1 - x0, y1 - y0, x - x0, y - y0
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        d = math.hypot(px - t * vx, py - t * vy) - width / 2
        return paint(colour, cover(d)) if d < 1 else (0, 0, 0, 0)
    return f


def polyline(points, width, colour):
    parts = [segment(*points[i], *points[i + 1], width, colour) for i in range(len(points) - 1)]
    def f(x, y):
        best = (0, 0, 0, 0)
        for p in parts:
            c = p(x, y)
            if c[3] > best[3]:
                best = c
        return best
    return f


def star_shape(cx, cy, r, colour, turn=0.0, points=5, inner=0.45):
    corners = []
    for i in range(points * 2):
        a = turn - math.pi / 2 + i * math.pi / points
        rr = r if i % 2 == 0 else r * inner
        corners.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    def f(x, y):
        # Even-odd inside test, then the distance to the nearest edge.
        inside = False
        d = 1e9
        n = len(corners)
        for i in range(n):
            (ax, ay), (bx, by) = corners[i], corners[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
            vx, vy, px, py = bx - ax, by - ay, x - ax, y - ay
            t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
            d = min(d, math.hypot(px - t * vx, py - t * vy))
        sd = -d if inside else d
        return paint(colour, cover(sd)) if sd < 1 else (0, 0, 0, 0)
    return f


def heart_shape(cx, cy, size, colour):
    def f(x, y):
        u = (x - cx) / size
        v = -(y - cy) / size + 0.2
        g = (u * u + v * v - 0.6) ** 3 - u * u * v ** 3
        a = 1 - smooth(-0.02, 0.02, g)
        return paint(colour, a) if a > 0 else (0, 0, 0, 0)
    return f


def rounded_box(x0, y0, x1, y1, radius):
    """Signed distance to a rounded rectangle."""
    def d(x, y):
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return d


# --- emotions: 96 x 96 pictures shown in turn --------------------------------------------------

E = 96


def stars(frame):
    twinkle = (0.8, 1.0, 0.9, 1.1)[frame]
    return layers(
        star_shape(48, 50, 34 * twinkle, (255, 200, 40), turn=frame * 0.12),
        star_shape(48, 50, 22 * twinkle, (255, 232, 120), turn=frame * 0.12),
        star_shape(18, 18, 9 * (2.1 - twinkle), (255, 250, 200), points=4, inner=0.3),
        star_shape(80, 78, 7 * twinkle, (255, 250, 200), points=4, inner=0.3))


def kiss(frame):
    s = (0.9, 1.0, 1.08)[frame]
    red, dark = (214, 30, 60), (150, 10, 40)
    return layers(
        ellipse(36, 46, 22 * s, 13 * s, red),
        ellipse(60, 46, 22 * s, 13 * s, red),
        ellipse(48, 58, 30 * s, 13 * s, red),
        segment(22, 52, 74, 52, 2.4, dark),
        ellipse(40, 42, 6 * s, 3 * s, (255, 150, 170)),
        heart_shape(78, 20, 14 * s, (255, 90, 130)))


def rain(frame):
    grey = (120, 130, 150)
    drops = []
    for i, (x, y0) in enumerate(((24, 58), (40, 66), (56, 60), (72, 68), (32, 80), (64, 82))):
        y = 54 + (y0 - 54 + frame * 9 + i * 3) % 40
        drops.append(ellipse(x, y, 3, 6, (80, 150, 235)))
    return layers(*drops,
                  circle(32, 38, 18, grey, shade=True), circle(52, 30, 22, grey, shade=True),
                  circle(70, 40, 16, grey, shade=True), ellipse(50, 46, 34, 10, grey))


def sleepy(frame):
    blue = (90, 120, 220)
    def z(x, y, size):
        return polyline([(x, y), (x + size, y), (x, y + size), (x + size, y + size)], size / 5, blue)
    rise = frame * 4
    return layers(z(14, 62 - rise, 20), z(44, 40 - rise, 16), z(68, 20 - rise, 12))


def surprise(frame):
    s = (0.92, 1.05, 1.0)[frame]
    return layers(
        star_shape(48, 48, 44 * s, (255, 120, 30), points=12, inner=0.7, turn=frame * 0.1),
        star_shape(48, 48, 36 * s, (255, 214, 40), points=12, inner=0.75, turn=frame * 0.1),
        segment(48, 24, 48, 56, 11, (190, 20, 20)),
        circle(48, 70, 6, (190, 20, 20)))


def balloons(frame):
    bob = (0, -3, -5, -3)[frame]
    string = (110, 110, 110)
    return layers(
        segment(30, 48 + bob, 46, 94, 1.5, string), segment(66, 44 - bob, 50, 94, 1.5, string),
        segment(48, 36 + bob, 48, 94, 1.5, string),
        ellipse(30, 32 + bob, 16, 20, (235, 60, 80)), ellipse(66, 28 - bob, 16, 20, (60, 140, 235)),
        ellipse(48, 20 + bob, 15, 19, (250, 200, 40)),
        ellipse(25, 26 + bob, 4, 6, (255, 200, 205)), ellipse(61, 22 - bob, 4, 6, (200, 225, 255)),
        ellipse(43, 14 + bob, 4, 6, (255, 245, 200)))


def smile(frame):
    blink = frame == 2
    yellow, brown = (255, 206, 60), (90, 50, 20)
    eyes = ([segment(30, 38, 40, 38, 3.5, brown), segment(56, 38, 66, 38, 3.5, brown)] if blink else
            [ellipse(35, 38, 5, 8, brown), ellipse(61, 38, 5, 8, brown)])
    def mouth(x, y):
        d = abs(math.hypot(x - 48, y - 46) - 24) - 2.5
        return paint(brown, cover(d)) if y > 56 and d < 1 else (0, 0, 0, 0)
    return layers(circle(48, 48, 42, (235, 160, 30)), circle(48, 48, 39, yellow, shade=True), *eyes,
                  mouth, ellipse(24, 58, 7, 4, (250, 140, 120)), ellipse(72, 58, 7, 4, (250, 140, 120)))


# --- frames: 320 x 240 pictures over the whole picture -----------------------------------------

W, H = 320, 240


def polaroid(x, y):
    d = rounded_box(14, 14, W - 14, H - 46, 2)(x + 0.5, y + 0.5)
    if d < -0.5:
        return (0, 0, 0, 0)
    shade = 1 - 0.12 * smooth(0, 6, -d if d < 0 else 0)
    grain = 250 - 6 * ((x * 7 + y * 13) % 5) / 4
    return (grain * shade, (grain - 4) * shade, (grain - 14) * shade, 255)


def gold(x, y):
    edge = min(x, y, W - 1 - x, H - 1 - y)
    if edge >= 18:
        return (0, 0, 0, 0)
    t = edge / 18.0
    light = 0.65 + 0.35 * math.cos(t * math.pi * 2.2)
    pattern = 0.9 + 0.1 * math.sin((x + y) * 0.35) * math.sin((x - y) * 0.35)
    c = (212 * light * pattern, 170 * light * pattern, 70 * light * pattern)
    if 15 <= edge < 17:
        c = (70, 45, 15)
    return c + (255,)


def oval(x, y):
    u, v = (x + 0.5 - W / 2) / (W / 2 - 18), (y + 0.5 - H / 2) / (H / 2 - 14)
    k = math.hypot(u, v)
    ring = abs(k - 1.0) * (W / 2 - 18)
    if ring < 2:
        return (230, 200, 120, 255 * cover(ring - 1.2))
    if k < 1:
        return (0, 0, 0, 0)
    return (22, 28, 60, 255 * smooth(1.0, 1.06, k))


def hearts_border(x, y, cells=[]):
    if not cells:
        step = 32
        for i in range(0, W + step, step):
            for yy in (12, H - 12):
                cells.append((i + (8 if yy > 100 else 0), yy, 9 + (i // step) % 3 * 2))
        for j in range(step + 12, H - step, step):
            for xx in (12, W - 12):
                cells.append((xx, j, 10))
    edge = min(x, y, W - 1 - x, H - 1 - y)
    if edge > 30:
        return (0, 0, 0, 0)
    out = (255, 220, 230, 110 * (1 - smooth(14, 28, edge)))
    for cx, cy, s in cells:
        if abs(x - cx) < 24 and abs(y - cy) < 24:
            c = heart_shape(cx, cy, s, (235, 60, 110) if (cx // 32) % 2 else (255, 120, 160))(x + 0.5, y + 0.5)
            if c[3] > 0:
                out = over(out, c)
    return out


def snow(x, y, flakes=[]):
    if not flakes:
        import random
        rnd = random.Random(7)
        for _ in range(140):
            fx_, fy = rnd.uniform(0, W), rnd.uniform(0, H)
            if min(fx_, fy, W - fx_, H - fy) < 40:
                flakes.append((fx_, fy, rnd.uniform(1.2, 3.6)))
    edge = min(x, y, W - 1 - x, H - 1 - y)
    frost = 200 * (1 - smooth(0, 26, edge))
    out = (235, 245, 255, frost)
    for cx, cy, r in flakes:
        d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
        if d < r + 3:
            glow = cover(d - r) * 255 + (1 - smooth(r, r + 3, d)) * 60
            out = over(out, (255, 255, 255, min(255, glow)))
    return out


def tv(x, y):
    d = rounded_box(26, 22, W - 26, H - 22, 26)(x + 0.5, y + 0.5)
    if d < -0.5:
        return (0, 0, 0, 0)
    if d < 4:
        return (25, 25, 28, 255)
    grain = 0.85 + 0.15 * math.sin(y * 0.9 + math.sin(x * 0.05) * 3)
    t = min(1.0, d / 30.0)
    return (120 * grain * (0.8 + 0.2 * t), 72 * grain * (0.8 + 0.2 * t), 38 * grain, 255)


# --- the portrait the thumbnails of frames, colour effects and distortions are drawn over ------

def portrait(x, y, w=160, h=120):
    x += 0.5
    y += 0.5
    sky = (150 + 60 * y / h, 190 + 30 * y / h, 235, 255)
    out = sky
    shapes = [
        ellipse(w * 0.5, h * 1.08, w * 0.36, h * 0.32, (40, 90, 170)),   # shoulders
        ellipse(w * 0.5, h * 0.45, w * 0.17, h * 0.3, (60, 40, 25)),     # hair
        ellipse(w * 0.5, h * 0.5, w * 0.14, h * 0.25, (235, 190, 160)),  # face
        ellipse(w * 0.44, h * 0.46, 3, 2.4, (50, 40, 40)),
        ellipse(w * 0.56, h * 0.46, 3, 2.4, (50, 40, 40)),
        segment(w * 0.45, h * 0.62, w * 0.55, h * 0.62, 2, (190, 90, 90)),
        ellipse(w * 0.18, h * 0.2, 12, 12, (255, 240, 180)),              # a lamp behind
    ]
    for s in shapes:
        c = s(x, y)
        if c[3] > 0:
            out = over(out, c)
    return out


# --- the effects of the sample effect packs (data/EffectPacks) ---------------------------------

def confetti(frame):
    import random
    rnd = random.Random(11)
    pieces = []
    colours = ((235, 70, 90), (60, 150, 235), (250, 200, 40), (90, 200, 120), (190, 110, 230))
    for i in range(16):
        x = rnd.uniform(8, E - 8)
        y = (rnd.uniform(0, E) + frame * 11) % (E + 12) - 6
        a = rnd.uniform(0, math.pi) + frame * 0.5
        dx, dy = 5 * math.cos(a), 5 * math.sin(a)
        pieces.append(segment(x - dx, y - dy, x + dx, y + dy, 4, colours[i % len(colours)]))
    return layers(*pieces)


def sparkles(frame):
    glow = (1.0, 0.75, 0.5, 0.8)[frame]
    spots = ((24, 26, 14), (70, 22, 10), (50, 56, 18), (20, 76, 9), (78, 72, 12))
    shapes = []
    for i, (x, y, r) in enumerate(spots):
        k = glow if i % 2 == 0 else 1.5 - glow
        shapes.append(star_shape(x, y, r * k, (255, 255, 255), points=4, inner=0.22, turn=frame * 0.2))
        shapes.append(circle(x, y, r * k * 0.18, (170, 220, 255)))
    return layers(*shapes)


def lace(x, y):
    edge = min(x, y, W - 1 - x, H - 1 - y)
    if edge > 34:
        return (0, 0, 0, 0)
    # Round scallops along the inner edge and a row of holes in the band.
    cx, cy = x + 0.5, y + 0.5
    along = cx if min(y, H - 1 - y) < min(x, W - 1 - x) else cy
    u = (along % 20) - 10
    wave = 22 + 8 * math.sqrt(max(0.0, 1 - u * u / 100))
    if edge > wave + 1:
        return (0, 0, 0, 0)
    hole = cover(math.hypot(u, edge - 13) - 3)
    alpha = 235 * cover(edge - wave) * (1 - hole)
    return (250, 246, 238, alpha)


def neon(x, y):
    d = rounded_box(18, 16, W - 18, H - 16, 22)(x + 0.5, y + 0.5)
    ring = abs(d)
    t = (x + y) / (W + H)
    colour = (255 * (1 - t) + 60 * t, 60 + 40 * t, 200 * (1 - t) + 255 * t)
    core = cover(ring - 2.2)
    halo = (1 - smooth(2, 14, ring)) * 0.55
    a = max(core, halo)
    if a <= 0:
        return (0, 0, 0, 0)
    white = core * 0.6
    return (colour[0] + (255 - colour[0]) * white, colour[1] + (255 - colour[1]) * white,
            colour[2] + (255 - colour[2]) * white, 255 * a)


PACK_EMOTIONS = {"Party emotions/Confetti": (confetti, 4), "Party emotions/Sparkles": (sparkles, 4)}
PACK_FRAMES = {"Classic frames/Lace": lace, "Classic frames/Neon": neon}


EMOTIONS = {"Stars": (stars, 4), "Kiss": (kiss, 3), "Rain": (rain, 4), "Sleepy": (sleepy, 4),
            "Surprise": (surprise, 3), "Balloons": (balloons, 4), "Smile": (smile, 3)}
FRAMES = {"Polaroid": polaroid, "Gold": gold, "Oval": oval, "HeartsBorder": hearts_border,
          "Snow": snow, "TV": tv}


def main():
    write_png(os.path.join(ROOT, "Effects/Frame/FilmStrip/frame.png"), 320, 240, film_frame)
    for i, scale in enumerate((0.7, 0.85, 1.0)):
        write_png(os.path.join(ROOT, f"Effects/Emotion/Hearts/heart{i + 1}.png"), 64, 64, heart(64, scale))
    for name, (draw, count) in EMOTIONS.items():
        for i in range(count):
            write_png(os.path.join(ROOT, f"Effects/Emotion/{name}/{name.lower()}{i + 1}.png"), E, E, draw(i))
    for name, draw in FRAMES.items():
        write_png(os.path.join(ROOT, f"Effects/Frame/{name}/frame.png"), W, H, draw)
    write_png(os.path.join(ROOT, "Effects/Still/Away/away.png"), 320, 240, away_card)
    write_png(os.path.join(ROOT, "Avatar_Models/Cat/model.png"), 128, 128, cat(128))
    write_png(os.path.join(ROOT, "Avatar_Models/Cat/thumb.png"), 48, 48, cat(48))
    for folder, (draw, count) in PACK_EMOTIONS.items():
        name = folder.split("/")[1].lower()
        for i in range(count):
            write_png(os.path.join(ROOT, f"EffectPacks/{folder}/{name}{i + 1}.png"), E, E, draw(i))
    for folder, draw in PACK_FRAMES.items():
        write_png(os.path.join(ROOT, f"EffectPacks/{folder}/frame.png"), W, H, draw)
    # The thumbnails are drawn by the effect runtime itself (tools/FxThumbnails, built beside the
    # programs), so that they look as the effects do.
    if len(sys.argv) > 1:
        import glob
        import subprocess
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            sample = os.path.join(folder, "portrait.png")
            write_png(sample, 160, 120, portrait)
            effects = sorted(f for f in glob.glob(os.path.join(ROOT, "Effects/**/*.fx"), recursive=True) +
                             glob.glob(os.path.join(ROOT, "EffectPacks/**/*.fx"), recursive=True)
                             if "/Still/" not in f)
            subprocess.run([sys.argv[1], sample, "80", "60"] + effects, check=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the programs' icons for the resource library (data/MWRc/icons, PNG with alpha): a web
camera, on a blue body for the program and on a round orange one for the notification area; and
the About dialog's mark (bitmap 180), as the skin draws it."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_effect_pictures import write_png, smooth  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "MWRc", "icons")


def camera(size, body, round_body):
    c = (size - 1) / 2.0

    def pixel(x, y):
        d = math.hypot(x - c, y - c)
        if round_body:
            cover = 1 - smooth(size * 0.46, size * 0.5, d)
        else:
            inset = size * 0.08
            corner = size * 0.2
            qx = max(abs(x - c) - (c - inset - corner), 0)
            qy = max(abs(y - c) - (c - inset - corner), 0)
            cover = 1 - smooth(corner - 0.75, corner + 0.75, math.hypot(qx, qy))
        if cover <= 0:
            return (0, 0, 0, 0)
        r, g, b = body
        lens = 1 - smooth(size * 0.24, size * 0.27, d)
        ring = 1 - smooth(size * 0.30, size * 0.33, d)
        pupil = 1 - smooth(size * 0.10, size * 0.13, d)
        shine = 1 - smooth(size * 0.04, size * 0.06, math.hypot(x - c + size * 0.08, y - c + size * 0.08))
        # White ring, dark lens, deep pupil and a glint, over the body.
        r, g, b = [v + (255 - v) * ring for v in (r, g, b)]
        r, g, b = [v + (40 - v) * lens for v in (r, g, b)]
        r, g, b = [v + (5 - v) * pupil for v in (r, g, b)]
        r, g, b = [v + (230 - v) * shine for v in (r, g, b)]
        return (r, g, b, 255 * cover)

    return pixel


def main():
    write_png(os.path.join(ROOT, "program.png"), 32, 32, camera(32, (0, 120, 215), False))
    write_png(os.path.join(ROOT, "tray.png"), 32, 32, camera(32, (240, 130, 20), True))
    from make_skin import about_mark_strip  # noqa: E402
    about_mark_strip().save(os.path.join(ROOT, "about_mark.png"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the programs' sounds into the program folder: the camera shutter that a snapshot plays
("snapshot.wav") and the silence that stands in for the system beep ("SILENT.WAV")."""

import argparse
import math
import os
import random
import struct

RATE = 44100


def wave(path, samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def shutter():
    """Two clicks of a focal-plane shutter: a bright opening snap and a duller closing one."""
    rng = random.Random(7)
    out = [0.0] * int(RATE * 0.18)
    for start, length, level, tone, smooth in ((0.0, 0.045, 0.9, 2400, 0.35), (0.075, 0.07, 0.6, 1300, 0.6)):
        first = int(start * RATE)
        last = 0.0
        for i in range(int(length * RATE)):
            t = i / RATE
            envelope = math.exp(-t * 90) * min(1.0, i / 40)
            noise = rng.uniform(-1, 1)
            last = last * smooth + noise * (1 - smooth)
            ring = math.sin(2 * math.pi * tone * t) * math.exp(-t * 140)
            out[first + i] += level * envelope * (0.75 * last + 0.25 * ring)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    wave(os.path.join(args.folder, "snapshot.wav"), shutter())
    wave(os.path.join(args.folder, "SILENT.WAV"), [0.0] * (RATE // 2))


if __name__ == "__main__":
    main()

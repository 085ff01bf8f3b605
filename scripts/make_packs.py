#!/usr/bin/env python3
"""Builds the sample effect packs: every folder of data/EffectPacks becomes "<folder>.dzp" in the
given output folder, a zip of its effect folders (data/EffectPacks/README.md).

    make_packs.py OUTDIR"""
import os
import sys
import zipfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "EffectPacks")


def build(pack, out):
    # Fixed times and modes, so that a pack is the same bytes at every build.
    def add(z, name, data=None):
        info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
        info.create_system = 3
        info.external_attr = ((0o40755 if data is None else 0o100644) << 16) | (0x10 if data is None else 0)
        info.compress_type = zipfile.ZIP_STORED if data is None else zipfile.ZIP_DEFLATED
        z.writestr(info, b"" if data is None else data)

    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for effect in sorted(os.listdir(pack)):
            folder = os.path.join(pack, effect)
            if not os.path.isdir(folder):
                continue
            add(z, effect + "/")
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), "rb") as f:
                    add(z, effect + "/" + name, f.read())
    os.replace(tmp, out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for pack in sorted(os.listdir(ROOT)):
        path = os.path.join(ROOT, pack)
        if os.path.isdir(path):
            build(path, os.path.join(sys.argv[1], pack + ".dzp"))


if __name__ == "__main__":
    main()

#!/bin/bash
# Redraws data/KVLogo.jpg with the logo maker of the virtual camera.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" KVLogoMaker
"$build/bin/KVLogoMaker" "$root/data/KVLogo.jpg"

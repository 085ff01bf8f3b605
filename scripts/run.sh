#!/usr/bin/env bash
# Starts the suite from the build's program folder: registers the modules into the user's
# registry, uses synthetic cameras when no camera exists and Xvfb when there is no display.
set -euo pipefail
build=${1:-build}
[[ $# -gt 0 ]] && shift
bin="$(cd "$build/bin" && pwd)"

if ! ls /dev/video* >/dev/null 2>&1; then
  export TX_SYNTHETIC_CAMERAS=${TX_SYNTHETIC_CAMERAS:-2}
  echo "No camera found: using synthetic cameras."
fi
# ALSA names a capture device pcmC<card>D<device>c; without one a recording would have no sound.
if ! ls /dev/snd/pcmC*c >/dev/null 2>&1; then
  export TX_SYNTHETIC_MICROPHONES=${TX_SYNTHETIC_MICROPHONES:-1}
  echo "No microphone found: using a synthetic microphone."
fi

for module in "$bin"/KVWebCameraSource.so "$bin"/KVWMVDump.so "$bin"/KVFxRec.so "$bin"/KVFrameProcessor.so \
  "$bin"/KVVideoRegulator.so "$bin"/KVTrackFilter.so "$bin"/KVEVRWindow.so "$bin"/KVPlayer.so \
  "$bin"/KVMediaInfo.so; do
  if [[ -f "$module" && -x "$bin/TXRegSvr" ]]; then
    "$bin/TXRegSvr" "$module"
  fi
done
# A video chat that opens the virtual camera while the main program is not running starts the
# program its folder names: the main program beside it.
if [[ -x "$bin/TXRegEdit" ]]; then
  "$bin/TXRegEdit" set HKLM 'SOFTWARE\Korvane\Common\KVWebCamSource\AppName' "$bin/" sz TXVendaloWebcam >/dev/null
fi

start() {
  if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    echo "No display: running under Xvfb."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  fi
  exec "$@"
}

# "mirror" as the first argument after the build folder starts the mirror program instead.
if [[ "${1:-}" == mirror ]]; then
  shift
  if [[ -x "$bin/TXVendaloMirror" ]]; then
    start "$bin/TXVendaloMirror" "$@"
  fi
  echo "The mirror program TXVendaloMirror is not built yet."
  exit 1
fi

if [[ -x "$bin/TXVendaloWebcam" ]]; then
  start "$bin/TXVendaloWebcam" "$@"
fi

echo "The main program TXVendaloWebcam is not built yet."
echo "Starting what exists: the registry editor, showing the registered classes and the suite's settings."
"$bin/TXRegEdit" list HKCR 'CLSID' || true
"$bin/TXRegEdit" list HKCU 'Software\Tolvex\Media\Webcam' 2>/dev/null || echo "(no settings stored yet)"

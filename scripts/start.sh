#!/usr/bin/env bash
# Sets up the machine, builds both builds and starts the program: the Linux
# build on this desktop. The portable Windows folder is built too, in
# build/windows/dist/Quillmere/ (QUILLMERE_START=windows runs it under wine).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset linux-release
cmake --build --preset linux-release -j "$(nproc)"
cmake --preset windows
cmake --build --preset windows -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop session here (DISPLAY is not set): the program is built." >&2
  echo "  Linux:   build/linux-release/src/quillmere" >&2
  echo "  Windows: build/windows/dist/Quillmere/Quillmere.exe (and the zip beside it)" >&2
  echo "Run this script from a desktop session to start the window." >&2
  exit 1
fi
if [ "${QUILLMERE_START:-linux}" = windows ]; then
  exec wine build/windows/dist/Quillmere/Quillmere.exe
fi
exec build/linux-release/src/quillmere

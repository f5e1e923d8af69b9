#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it on this desktop.
#
# On a PC (amd64) both builds: the Linux program starts, and the portable
# Windows folder is built too, in build/windows/dist/Quillmere/
# (QUILLMERE_START=windows runs it under wine instead).
#
# Where the Windows build cannot run (an arm64 machine such as a Raspberry
# Pi: wine there runs no x86-64 Windows program), or with
# QUILLMERE_BUILDS=linux: the Linux build alone, with only what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/xvfb.sh

arch="$(dpkg --print-architecture 2>/dev/null || uname -m)"
builds="${QUILLMERE_BUILDS:-}"
if [ -z "$builds" ]; then
  if [ "$arch" = amd64 ]; then builds=all; else builds=linux; fi
fi

linux_program=build/linux-release/src/quillmere
windows_program=build/windows/dist/Quillmere/Quillmere.exe

if [ "$builds" = linux ]; then
  if [ "$arch" != amd64 ]; then
    echo "start: this is an $arch machine, where the Windows build cannot run (no wine"
    echo "start: for x86-64 Windows programs): only the Linux build is set up, built and started."
  else
    echo "start: QUILLMERE_BUILDS=linux: only the Linux build is set up, built and started."
  fi
  if [ "${QUILLMERE_START:-linux}" = windows ]; then
    echo "start: QUILLMERE_START=windows needs the Windows build, which is not made here." >&2
    exit 2
  fi
  bash scripts/setup.sh --linux-only
  cmake --preset linux-release
  cmake --build --preset linux-release -j "$(nproc)" --target quillmere quillmere-cli
else
  bash scripts/setup.sh
  cmake --preset linux-release
  cmake --build --preset linux-release -j "$(nproc)"
  cmake --preset windows
  cmake --build --preset windows -j "$(nproc)"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop here: show the window on a virtual display for a few seconds
  # and keep a picture of it.
  shot="${QUILLMERE_SCREENSHOT:-$PWD/build/quillmere-screenshot.png}"
  start_xvfb 1280x800x24
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  if [ "${QUILLMERE_START:-linux}" = windows ]; then
    WINEDEBUG=-all wine "$windows_program" >/dev/null 2>&1 &
    wait_s=15
  else
    "$linux_program" >/dev/null 2>&1 &
    wait_s=5
  fi
  program_pid=$!
  sleep "$wait_s"
  import -window root -crop 800x480+0+0 "$shot"
  kill "$program_pid" 2>/dev/null || true
  [ "${QUILLMERE_START:-linux}" = windows ] && wineserver -k 2>/dev/null || true
  echo "No desktop session here (DISPLAY is not set): Quillmere ran on a virtual"
  echo "display instead; its window is in $shot"
  echo "  Linux program:    $linux_program"
  echo "  Console program:  build/linux-release/src/quillmere-cli"
  if [ "$builds" != linux ]; then
    echo "  Windows folder:   build/windows/dist/Quillmere/ (and the zip beside it)"
  fi
  exit 0
fi
if [ "${QUILLMERE_START:-linux}" = windows ]; then
  exec wine "$windows_program"
fi
exec "$linux_program"

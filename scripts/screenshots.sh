#!/usr/bin/env bash
# Screenshots of both builds for README.md, taken as a person would use the
# program: on a virtual display, "Procurar..." pressed from the keyboard and
# an MP3 chosen by typing its path into the real open dialog. Writes
# docs/quillmere-linux.png and docs/quillmere-windows.png. Needs the builds
# (linux-release and windows) and ffmpeg on PATH for the Linux program.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_program=build/linux-release/src/quillmere
windows_program=build/windows/dist/Quillmere/Quillmere.exe
work="$(mktemp -d /tmp/quillmere-shots.XXXXXX)"
mp3="$work/Vinhetas da repetidora/Vinheta da estação.mp3"
mkdir -p "$(dirname "$mp3")"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=83" -ac 2 "$mp3"

display=110
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":${display}" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":${display}" WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1

# Waits for the main window, opens the input chooser with Tab and Space,
# types `path`, confirms, waits for the probe and saves the window's area.
shoot() {
  local path="$1" out="$2" crop="$3"
  local wid=""
  for _ in $(seq 1 120); do
    wid="$(xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | head -1 || true)"
    [ -n "$wid" ] && break
    sleep 0.5
  done
  [ -n "$wid" ] || { echo "screenshots: no window" >&2; return 1; }
  sleep 1
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key Tab
  sleep 0.3
  xdotool key space
  sleep 3
  xdotool type --delay 20 "$path"
  xdotool key Return
  sleep 4
  import -window root -crop "$crop" +repage "$out"
  echo "screenshots: $out"
}

"$linux_program" >/dev/null 2>&1 &
linux_pid=$!
shoot "$mp3" docs/quillmere-linux.png 760x430+0+0
kill "$linux_pid" 2>/dev/null || true

# The MP3 as wine's drive Z: shows it, and the real Windows ffmpeg beside
# the program so that the duration is read.
tools="${QUILLMERE_CACHE:-$HOME/.cache/quillmere}/wintools"
mkdir -p "$work/Quillmere"
cp -r "$(dirname "$windows_program")/." "$work/Quillmere/"
mkdir -p "$work/Quillmere/ffmpeg/bin"
cp "$tools/ffmpeg.exe" "$tools/ffprobe.exe" "$work/Quillmere/ffmpeg/bin/"
wineserver -p 2>/dev/null || true
wineboot -u >/dev/null 2>&1 </dev/null || true
wine "$work/Quillmere/Quillmere.exe" >/dev/null 2>&1 &
windows_pid=$!
shoot "Z:${mp3//\//\\}" docs/quillmere-windows.png 752x403+4+23
kill "$windows_pid" 2>/dev/null || true

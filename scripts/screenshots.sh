#!/usr/bin/env bash
# Screenshots of both builds for README.md, taken as a person would use the
# program: on a virtual display, "Procurar..." pressed from the keyboard, an
# MP3 chosen by typing its path into the real open dialog, and the cut set by
# dragging its two ends on the waveform with the mouse. Writes
# docs/quillmere-linux.png and docs/quillmere-windows.png. Needs the builds
# (linux-release and windows) and ffmpeg on PATH for the Linux program.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/xvfb.sh

linux_program=build/linux-release/src/quillmere
windows_program=build/windows/dist/Quillmere/Quillmere.exe
work="$(mktemp -d /tmp/quillmere-shots.XXXXXX)"
mp3="$work/Vinhetas da repetidora/Vinheta da estação.mp3"
mkdir -p "$(dirname "$mp3")"
# Something shaped like speech: syllables that swell and fade, with quiet
# before and after.
ffmpeg -loglevel error -f lavfi -i "aevalsrc=if(between(t\,2.5\,80)\,(0.45+0.35*sin(2*PI*0.21*t))*abs(sin(2*PI*1.3*t))*sin(2*PI*210*t)+0.05*(random(0)-0.5)\,0.004*(random(0)-0.5)):s=44100:d=83" -ac 2 "$mp3"

start_xvfb 1280x800x24
export WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1

# Waits for the main window, opens the input chooser with Tab and Space,
# types `path`, confirms, waits for the probe and the waveform, drags the
# start and the end of the cut on the strip (screen pixels: its left and
# right edges and its middle row) and saves the window's area.
shoot() {
  local path="$1" out="$2" crop="$3" left="$4" right="$5" row="$6"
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
  local width=$((right - left))
  xdotool mousemove $((left + width * 8 / 100)) "$row" mousedown 1 \
    mousemove $((left + width * 11 / 100)) "$row" mousemove $((left + width * 14 / 100)) "$row" mouseup 1
  sleep 0.3
  xdotool mousemove $((left + width * 90 / 100)) "$row" mousedown 1 \
    mousemove $((left + width * 88 / 100)) "$row" mousemove $((left + width * 86 / 100)) "$row" mouseup 1
  sleep 1
  import -window root -crop "$crop" +repage "$out"
  echo "screenshots: $out"
}

"$linux_program" >/dev/null 2>&1 &
linux_pid=$!
shoot "$mp3" docs/quillmere-linux.png 760x430+0+0 100 659 146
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
shoot "Z:${mp3//\//\\}" docs/quillmere-windows.png 752x440+4+23 100 654 192
kill "$windows_pid" 2>/dev/null || true

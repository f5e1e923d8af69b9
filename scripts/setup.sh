#!/usr/bin/env bash
# Installs everything both builds, their tests and the Debian packages need,
# without asking. Safe to run again: apt skips what is there, the Windows
# tools are cached.
#
#   bash scripts/setup.sh               everything (a PC, CI)
#   bash scripts/setup.sh --linux-only  only what the Linux build needs to be
#                                       built and started (scripts/start.sh
#                                       on a machine where the Windows build
#                                       cannot run, a Raspberry Pi say)
set -euo pipefail

LINUX_ONLY=0
if [ "${1:-}" = --linux-only ]; then LINUX_ONLY=1; fi

LINUX_PACKAGES=(
  build-essential cmake ninja-build pkg-config python3 googletest
  qt6-base-dev qt6-translations-l10n libcurl4-openssl-dev libssl-dev zlib1g-dev libsdl2-dev
  ffmpeg imagemagick xvfb xauth
)
PACKAGES=(
  "${LINUX_PACKAGES[@]}"
  git clang-format
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  libz-mingw-w64-dev
  wine wine64 x11-utils xdotool
  zip unzip openssl ca-certificates
  clang libclang-rt-14-dev
  libx11-6 libxdamage1
  util-linux
  # A compiler cache: the runs rebuild nearly the same sources.
  ccache
  # The Debian packages: the source package built by dpkg-buildpackage with
  # debhelper, checked, and the console program cross-built
  # for arm64 and armhf with Debian's toolchains, run here through qemu with
  # the C and C++ runtimes of a multiarch system (nothing else of either: the
  # console program links no other library); the packages installed in
  # fresh Debian systems that debootstrap makes.
  dpkg-dev debhelper lintian desktop-file-utils appstream man-db
  crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user-static
  libc6:arm64 libstdc++6:arm64 libc6:armhf libstdc++6:armhf
  debootstrap debian-archive-keyring
  # The Linux window read as a screen reader reads it (AT-SPI), on speech
  # made for the tests.
  dbus at-spi2-core python3-pyatspi espeak-ng
  # ... and as Orca speaks it, to a speech-dispatcher with no sound card,
  # on a display with a window manager.
  orca speech-dispatcher openbox
  # The console program's pack check judged by SvxLink's own daemon, and
  # the clips its tests and benchmark make.
  svxlink-server sox
)
if [ "$LINUX_ONLY" = 1 ]; then PACKAGES=("${LINUX_PACKAGES[@]}"); fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

update=0
if [ "$LINUX_ONLY" = 0 ]; then
  for arch in arm64 armhf; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      $SUDO dpkg --add-architecture "$arch"
      update=1
    fi
  done
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The machine's own Node.js usually brings npm; Debian's npm only when none is there.
if [ "$LINUX_ONLY" = 0 ] && ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if [ "${#missing[@]}" -gt 0 ] || [ "$update" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
fi
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$LINUX_ONLY" = 1 ]; then
  echo "setup: done (the Linux build only)"
  exit 0
fi

# The kernel hands arm64 and armhf programs to qemu through binfmt_misc
# entries, so that the ARM tests' own children (the console program, the
# test helpers) start as they would on a Pi, and so that the ARM Debian
# systems of the install test run in a chroot. Without systemd or
# binfmt-support nothing makes the entries from qemu's files, so they are
# made here.
binfmt=/proc/sys/fs/binfmt_misc
for emulated in qemu-aarch64 qemu-arm; do
  if [ ! -e "$binfmt/$emulated" ]; then
    [ -e "$binfmt/register" ] || $SUDO mount -t binfmt_misc binfmt_misc "$binfmt" || true
    $SUDO sh -c "cat /usr/lib/binfmt.d/$emulated.conf > $binfmt/register" ||
      echo "setup: $emulated cannot start programs here (no binfmt_misc)" >&2
  elif ! grep -qx enabled "$binfmt/$emulated"; then
    $SUDO sh -c "echo 1 > $binfmt/$emulated"
  fi
done

# Real Windows ffmpeg.exe / ffprobe.exe for the tests of the Windows build.
# They come from the npm registry and live in a cache outside the sources.
CACHE="${QUILLMERE_CACHE:-$HOME/.cache/quillmere}"
WINTOOLS="$CACHE/wintools"
mkdir -p "$WINTOOLS"
fetch_npm_tool() {
  local pkg="$1" exe="$2"
  if [ -s "$WINTOOLS/$exe" ]; then return; fi
  local tmp
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "$pkg" >/dev/null && tar -xzf ./*.tgz)
  local found
  found="$(find "$tmp/package" -name "$exe" -type f | head -n 1)"
  if [ -z "$found" ]; then
    echo "setup: $exe not found in $pkg" >&2
    rm -rf "$tmp"
    exit 1
  fi
  cp "$found" "$WINTOOLS/$exe.part"
  mv "$WINTOOLS/$exe.part" "$WINTOOLS/$exe"
  rm -rf "$tmp"
}
fetch_npm_tool @ffmpeg-installer/win32-x64 ffmpeg.exe
fetch_npm_tool @ffprobe-installer/win32-x64 ffprobe.exe

# A wine prefix made once, so the first test under wine does not pay for it.
export WINEDEBUG=-all
if [ ! -d "${WINEPREFIX:-$HOME/.wine}/drive_c" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
fi
echo "setup: done (Windows tools in $WINTOOLS)"

#!/usr/bin/env bash
# Builds the Debian packages from these sources, in build/packages/:
#   quillmere_<versão>_amd64.deb       the window program
#   quillmere-cli_<versão>_amd64.deb   the console program, for a PC
#   quillmere-cli_<versão>_arm64.deb   the console program, for a Raspberry Pi
#   quillmere-cli_<versão>_armhf.deb   the same, for the 32-bit Raspberry Pi OS
#                                      (both cross-built with Debian's toolchain)
# The console program carries its C++ runtime and needs no C library newer
# than Debian 11's (QUILLMERE_CLI_STATIC_CXX_RUNTIME), so each console
# package installs on Debian 11, 12 and 13.
# Each is a tree staged by `cmake --install` (package/CMakeLists.txt), with
# the programs stripped, the manual pages and the changelog gzipped, the
# copyright file, and control files written here, put together by dpkg-deb.
#
# The version is the project's (project() in CMakeLists.txt) followed by the
# Debian revision of package/debian/changelog, whose newest entry must be for
# that version. The machine needs what scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS="${JOBS:-$(nproc)}"
OUT=build/packages
STAGE="$OUT/stage"
WORK="$OUT/work"
CHANGELOG=package/debian/changelog
MAINTAINER="$(dpkg-parsechangelog -l "$CHANGELOG" -S Maintainer)"

say() { echo "package: $*"; }
fail() {
  echo "package: $*" >&2
  exit 1
}

# Debian's build flags for one architecture, with all of its hardening:
# stack protector, fortified functions, read-only relocations bound at
# start-up.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The prefix of the cross tools for an architecture ("" for this machine's).
cross() {
  case "$1" in
    arm64) echo aarch64-linux-gnu- ;;
    armhf) echo arm-linux-gnueabihf- ;;
  esac
}
buildflags() {
  local arch="$1" what="$2" cc
  cc="$(cross "$arch")gcc"
  CC="$cc" dpkg-architecture -a "$arch" -c dpkg-buildflags --get "$what" 2>/dev/null
}

build() {
  local preset="$1" arch="$2"
  shift 2
  local cppflags
  cppflags="$(buildflags "$arch" CPPFLAGS)"
  cmake --preset "$preset" -DQUILLMERE_CLI_STATIC_CXX_RUNTIME=ON \
    -DCMAKE_C_FLAGS="$(buildflags "$arch" CFLAGS) $cppflags" \
    -DCMAKE_CXX_FLAGS="$(buildflags "$arch" CXXFLAGS) $cppflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(buildflags "$arch" LDFLAGS)" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS" --target "$@"
}

say "building the Linux release (amd64)"
build linux-deb amd64 quillmere quillmere-cli quillmere_icons
say "cross-building quillmere-cli for arm64"
build linux-arm64 arm64 quillmere-cli
say "cross-building quillmere-cli for armhf"
build linux-armhf armhf quillmere-cli

upstream="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux-deb/CMakeCache.txt)"
version="$(dpkg-parsechangelog -l "$CHANGELOG" -S Version)"
if [ "${version%-*}" != "$upstream" ]; then
  fail "the newest entry of $CHANGELOG is for $version, the sources are $upstream: add an entry for $upstream-1 (dch -v $upstream-1)"
fi
# Every file in the packages carries the date of that entry.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$CHANGELOG" -S Timestamp)"
export SOURCE_DATE_EPOCH

rm -rf "$STAGE" "$WORK"
mkdir -p "$OUT"
rm -f "$OUT"/*.deb

# Stage NAME ARCH BUILD COMPONENT: the component's files under
# $STAGE/NAME_ARCH, as they go on the system.
stage() {
  local name="$1" arch="$2" build="$3" component="$4"
  local root="$STAGE/${name}_$arch"
  DESTDIR="$PWD/$root" cmake --install "$build" --component "$component" >/dev/null
  local strip
  strip="$(cross "$arch")strip"
  for program in "$root"/usr/bin/*; do
    "$strip" --remove-section=.comment --remove-section=.note "$program"
  done
  gzip -9n "$root"/usr/share/man/man1/*.1
  local doc="$root/usr/share/doc/$name"
  mkdir -p "$doc"
  cp package/debian/copyright "$doc/copyright"
  gzip -9n <"$CHANGELOG" >"$doc/changelog.Debian.gz"
  # Owners come from dpkg-deb (root); modes and dates from here, whatever
  # the umask and the clock of the build.
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -type f -exec chmod 0644 {} +
  chmod 0755 "$root"/usr/bin/*
}

# The libraries a program links, as Debian package dependencies.
shlib_depends() {
  local name="$1" arch="$2"
  local work="$WORK/${name}_$arch"
  local root="$PWD/$STAGE/${name}_$arch"
  mkdir -p "$work/debian"
  printf 'Source: quillmere\nMaintainer: %s\n\nPackage: %s\nArchitecture: %s\n' \
    "$MAINTAINER" "$name" "$arch" >"$work/debian/control"
  local cc
  cc="$(cross "$arch")gcc"
  (cd "$work" && CC="$cc" dpkg-architecture -a "$arch" -c \
    dpkg-shlibdeps -O "$root"/usr/bin/* 2>/dev/null) | sed -n 's/^shlibs:Depends=//p'
}

# Control NAME ARCH DEPENDS RECOMMENDS DESCRIPTION: DEBIAN/ of a staged tree.
control() {
  local name="$1" arch="$2" depends="$3" recommends="$4" description="$5"
  local root="$STAGE/${name}_$arch"
  mkdir -p "$root/DEBIAN"
  (cd "$root" && find usr -type f -printf '%P\0' | LC_ALL=C sort -z |
    xargs -0 -I{} md5sum "usr/{}") >"$root/DEBIAN/md5sums"
  # As dpkg-gencontrol counts: each file in KiB rounded up, one per other entry.
  local size
  size="$(find "$root/usr" \( -type f -printf '%s\n' \) -o \( ! -type f -printf '0\n' \) |
    awk '{ n += ($1 == 0) ? 1 : int(($1 + 1023) / 1024) } END { print n }')"
  {
    echo "Package: $name"
    echo "Source: quillmere"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $MAINTAINER"
    echo "Installed-Size: $size"
    echo "Depends: $depends"
    [ -n "$recommends" ] && echo "Recommends: $recommends"
    echo "Section: hamradio"
    echo "Priority: optional"
    echo "Description: $description"
  } >"$root/DEBIAN/control"
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --build --root-owner-group -Zxz "$root" "$OUT/${name}_${version}_$arch.deb" >/dev/null
  say "$OUT/${name}_${version}_$arch.deb"
}

CLI_DESCRIPTION="converte áudio em WAV para o SvxLink e o EchoLink (console)
 O quillmere-cli converte arquivos e pastas inteiras (um pacote de voz, por
 exemplo) em WAV PCM 16 bits mono: 16000 Hz para o SvxLink, 8000 Hz para o
 EchoLink, várias conversões ao mesmo tempo. Cada arquivo é gravado com um
 nome temporário e conferido antes de receber o nome final.
 .
 Não precisa de ambiente gráfico: serve para um Raspberry Pi com o SvxLink,
 usado por SSH. Usa o ffmpeg do sistema."

GUI_DESCRIPTION="prepara áudios para o SvxLink e o EchoLink (janela)
 O Quillmere converte um MP3, ou outro áudio que o ffmpeg leia, em WAV PCM
 16 bits mono: 16000 Hz para o SvxLink, 8000 Hz para o EchoLink. A janela
 corta o início e o fim, mostra a forma de onda e toca uma prévia do corte.
 .
 Cada arquivo é gravado com um nome temporário e conferido antes de receber
 o nome final. O programa de console, para muitos arquivos de uma vez, está
 no pacote quillmere-cli."

for arch in amd64 arm64 armhf; do
  build_dir=build/linux-deb
  [ "$arch" = arm64 ] && build_dir=build/linux-arm64
  [ "$arch" = armhf ] && build_dir=build/linux-armhf
  stage quillmere-cli "$arch" "$build_dir" cli
  control quillmere-cli "$arch" "$(shlib_depends quillmere-cli "$arch"), ffmpeg" "" \
    "$CLI_DESCRIPTION"
done

stage quillmere amd64 build/linux-deb gui
# SDL2 is loaded when sound is first used, so no link names it; the Qt
# translations give the dialogs' own buttons in Portuguese.
control quillmere amd64 "$(shlib_depends quillmere amd64), libsdl2-2.0-0 (>= 2.0.4), ffmpeg" \
  "quillmere-cli, qt6-translations-l10n" "$GUI_DESCRIPTION"

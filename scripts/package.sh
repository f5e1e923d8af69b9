#!/usr/bin/env bash
# Builds the Debian source package from the git tree, and every binary
# package from that source package, in build/packages/:
#   quillmere_<v>.orig.tar.xz, quillmere_<v>-<r>.debian.tar.xz,
#   quillmere_<v>-<r>.dsc                 the source package
#   quillmere_<v>-<r>_amd64.deb           the window program
#   quillmere-cli_<v>-<r>_amd64.deb       the console program, for a PC
#   quillmere-cli_<v>-<r>_arm64.deb       the console program, for a Raspberry
#   quillmere-cli_<v>-<r>_armhf.deb       Pi (64 and 32 bits), cross-built
#   and a .changes and a .buildinfo for each build.
#
# The upstream tarball is what git tracks, as the working tree holds it now
# (committed or not), less debian/; debian/ goes into the Debian tarball.
# The amd64 build is `dpkg-buildpackage -us -uc`, with its tests unless
# DEB_BUILD_OPTIONS says nocheck; each cross build unpacks the .dsc afresh
# and runs `dpkg-buildpackage -B -a ARCH` with the build profile
# pkg.quillmere.nogui (nothing of the window for the target) and nocheck (a
# cross build cannot run what it makes; scripts/test.sh runs the arm64
# tests under qemu).
#
# The version is the project's (project() in CMakeLists.txt) followed by the
# Debian revision of debian/changelog, whose newest entry must be for that
# version. The machine needs what scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=build/packages
CROSS_ARCHES=(arm64 armhf)

say() { echo "package: $*"; }
fail() {
  echo "package: $*" >&2
  exit 1
}

upstream="$(sed -n 's/^project(Quillmere VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
version="$(dpkg-parsechangelog -l debian/changelog -S Version)"
if [ "${version%-*}" != "$upstream" ]; then
  fail "the newest entry of debian/changelog is for $version, the sources are $upstream: add an entry for $upstream-1 (dch -v $upstream-1)"
fi

# The compiler cache, where there is one: the builds are slow and a package
# is often rebuilt from nearly the same sources. debhelper gives the build
# a HOME of its own, so the cache is named by its folder.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
  export CCACHE_DIR
  # Every build unpacks into the same folders below here, so paths relative
  # to it hit the cache from one run to the next.
  export CCACHE_BASEDIR="$PWD/$OUT"
fi
JOBS="${JOBS:-$(nproc)}"

rm -rf "$OUT"
mkdir -p "$OUT"

# The working tree's tracked files as a commit, without touching the tree
# or the index (HEAD itself when nothing is changed).
snapshot="$(git stash create)"
snapshot="${snapshot:-HEAD}"
source_dir="$OUT/quillmere-$upstream"
say "source package quillmere $version"
git archive --format=tar --prefix="quillmere-$upstream/" "$snapshot" -- . ':(exclude)debian' |
  xz -6 >"$OUT/quillmere_$upstream.orig.tar.xz"
mkdir -p "$source_dir"
tar -xJf "$OUT/quillmere_$upstream.orig.tar.xz" -C "$OUT"
git archive --format=tar "$snapshot" -- debian | tar -x -C "$source_dir"

say "building the source package and the amd64 packages"
# No -dbgsym packages: nobody here installs them, and they would only be
# more files beside the packages.
(cd "$source_dir" &&
  DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} noddebs parallel=$JOBS" dpkg-buildpackage -us -uc)

for arch in "${CROSS_ARCHES[@]}"; do
  say "cross-building the console package for $arch"
  dir="$OUT/cross-$arch"
  dpkg-source -x "$OUT/quillmere_$version.dsc" "$dir" >/dev/null
  # The target's compilers, named for dpkg-architecture as for CMake.
  triplet="$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)"
  (cd "$dir" &&
    CC="$triplet-gcc" CXX="$triplet-g++" DEB_BUILD_OPTIONS="nocheck noddebs parallel=$JOBS" \
      dpkg-buildpackage -us -uc -B -a "$arch" -Ppkg.quillmere.nogui,nocheck)
done

for deb in "$OUT"/*.deb; do say "$deb"; done

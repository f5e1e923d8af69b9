#!/usr/bin/env bash
# Sets up the machine, builds both builds and runs every test: natively
# (with AddressSanitizer and UndefinedBehaviorSanitizer) and, for the
# Windows build, under wine; then makes the Debian packages and checks them,
# with the arm64 and armhf console programs' tests under qemu, and installs
# them in fresh Debian systems. Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/xvfb.sh

bash scripts/setup.sh || exit 1

JOBS="$(nproc)"
status=0

# Every build goes through the compiler cache; paths below the checkout are
# taken relative to it, so a fresh clone elsewhere hits what an earlier run
# compiled.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi

echo "== Linux build (ASan + UBSan)"
if cmake --preset linux && cmake --build --preset linux -j "$JOBS"; then
  ctest --preset linux -j "$JOBS" || status=1
else
  status=1
fi

echo "== ZIP reader fuzzing (clang, libFuzzer, ASan)"
bash scripts/fuzz.sh || status=1

echo "== Windows build (MinGW-w64), tests under wine"
export WINEDEBUG=-all
if cmake --preset windows && cmake --build --preset windows -j "$JOBS"; then
  # Wine's windows (message boxes, dialogs) need a display: one virtual
  # display and one wineserver for the whole run, started together so the
  # server's desktop lives on that display.
  start_xvfb 1280x1024x24
  wineserver -k 2>/dev/null || true
  wineserver -p 2>/dev/null || true
  # Wine's own services start with the first program and inherit its output;
  # start them here so they hold no pipe of CTest's.
  wineboot -u >/dev/null 2>&1 </dev/null || true
  ctest --preset windows || status=1
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
else
  status=1
fi

echo "== Debian packages (source; amd64; arm64 and armhf cross-built), ARM tests under qemu"
if bash scripts/package.sh; then
  # The fresh systems are mostly waiting on the network: bootstrapped and
  # used while the ARM tests run.
  python3 tests/package/fresh_system_test.py >build/fresh_system_test.log 2>&1 &
  fresh_pid=$!
  # The ARM tests of the builds that made the ARM packages.
  for preset in linux-arm64 linux-armhf; do
    if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$JOBS"; then
      ctest --preset "$preset" -j "$JOBS" || status=1
    else
      status=1
    fi
  done
  python3 tests/package/check_packages.py || status=1
  python3 tests/package/install_test.py || status=1
  wait "$fresh_pid" || status=1
  cat build/fresh_system_test.log
else
  status=1
fi

if [ "$status" -ne 0 ]; then
  echo "== FAILED"
else
  echo "== all tests passed"
fi
exit "$status"

#!/usr/bin/env bash
# Fuzzes our ZIP reader for a fixed number of inputs from a fixed random
# seed (QM_FUZZ_RUNS, QM_FUZZ_SEED), so that a run of the test suite is
# repeatable; longer hunts set QM_FUZZ_RUNS=-1 and QM_FUZZ_SECONDS. Seeded
# with the archives the download tests use. Fails on any crash,
# sanitizer report, leak, time-out, or file written outside the extraction
# root (the target checks that itself and aborts).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TO_RUN="${QM_FUZZ_SECONDS:-120}"
RUNS="${QM_FUZZ_RUNS:-60000}"
SEED="${QM_FUZZ_SEED:-1}"
BUILD=build/fuzz
cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/seeds" "$WORK/corpus" "$WORK/sandbox"
python3 tests/support/https_server.py archives "$WORK/seeds"
rm -f "$WORK"/seeds/*.sha256 "$WORK"/seeds/*.bin

echo "== fuzzing the ZIP reader: ${RUNS} inputs from seed ${SEED} (at most ${SECONDS_TO_RUN} s)"
status=0
QM_FUZZ_SANDBOX="$WORK/sandbox" "$BUILD/zip_reader_fuzz" \
  -seed="$SEED" -runs="$RUNS" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$BUILD/crash-" \
  "$WORK/corpus" "$WORK/seeds" || status=$?

# Anything left in the sandbox other than the last input is a file that
# the target failed to see being written.
leftover="$(find "$WORK/sandbox" -mindepth 1 ! -name input.zip ! -path "$WORK/sandbox/a" \
  ! -path "$WORK/sandbox/a/b" ! -path "$WORK/sandbox/a/b/root*" | head -n 5)"
if [ -n "$leftover" ]; then
  echo "fuzz: files outside the extraction root:" >&2
  echo "$leftover" >&2
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "== fuzz FAILED (inputs saved as $BUILD/crash-*)" >&2
  exit 1
fi
echo "== fuzz passed"

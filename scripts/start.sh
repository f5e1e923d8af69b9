#!/usr/bin/env bash
# Sets up the machine and builds the program (Linux release build and the
# Windows build).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset linux-release
cmake --build --preset linux-release -j "$(nproc)"
cmake --preset windows
cmake --build --preset windows -j "$(nproc)"
echo "Built: build/linux-release (Linux) and build/windows (Windows)."
echo "The window is not there yet: the libraries and their tests are."

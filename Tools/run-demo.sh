#!/usr/bin/env bash
# Builds the player optimised, with the demo game's data folder beside it, and runs the
# demo: in its window when a display exists (DISPLAY or WAYLAND_DISPLAY), in batch mode
# without one or with "--batchmode". The demo's scripts end the game by themselves after
# about five seconds (Application.Quit), and the player exits with 0.
# "-nolog" keeps the log on the terminal instead of the data folder's "output_log.txt".
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/install-packages.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release --target QuarnPlayer -j "$(nproc)"

mode=(-batchmode)
if [ "${1:-}" != "--batchmode" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  mode=()
fi
build/release/bin/QuarnPlayer "${mode[@]}" -nolog

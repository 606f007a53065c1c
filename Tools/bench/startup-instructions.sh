#!/usr/bin/env bash
# Start-up cost of the player in batch mode on a one-object game whose script quits in its
# first Update (Tools/bench/quit-at-once): the instructions of the whole process under
# callgrind, which do not depend on the machine's load, and its wall time.
#
#   bash Tools/bench/startup-instructions.sh [TREE]
#
# TREE is a checkout whose optimised build (build/bench) is used, by default this one: run
# it once per commit to compare two. The game is laid out under TREE/build/bench/quit-at-once.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tree="$(cd "${1:-$here/../..}" && pwd)"
build="$tree/build/bench"
command -v valgrind >/dev/null || { echo "valgrind is needed"; exit 1; }

cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target QuarnPlayer WriteDataFolder -j "$(nproc)" >/dev/null

game="$build/quit-at-once"
data="$game/QuarnPlayer_Data"
rm -rf "$game"
mkdir -p "$data/Assemblies"
cp "$build/bin/QuarnPlayer" "$build/bin/CrashNotifier" "$game/"
# The runtime folders as the build lays them out for the demo.
cp -a "$build/bin/QuarnPlayer_Data/quarn" "$build/bin/QuarnPlayer_Data/lib" "$build/bin/QuarnPlayer_Data/etc" "$data/"
mcs -nologo -target:library -r:"$build/Managed/QuarnEngine.dll" \
    -out:"$data/Assemblies/QuitScripts.dll" "$here/quit-at-once/QuitAtOnce.cs"
"$build/Tools/DataWriter/WriteDataFolder/WriteDataFolder" "$here/quit-at-once/QuitScene.json" "$data" >/dev/null

"$game/QuarnPlayer" -batchmode -nolog >/dev/null || { echo "the game did not end with exit 0"; exit 1; }
out=$(mktemp)
valgrind --tool=callgrind --callgrind-out-file="$out" "$game/QuarnPlayer" -batchmode -nolog >/dev/null 2>&1
echo "commit $(git -C "$tree" rev-parse --short HEAD): $(grep -m1 '^summary' "$out" | cut -d' ' -f2) instructions from start to exit"
rm -f "$out"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --runs 20 "$game/QuarnPlayer -batchmode -nolog"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# Asset bundles in the optimised build (AssetBundleBenchmark): a prefab of 10 000 game
# objects with their transforms from its bundle to a live copy (loaded and instantiated),
# the bundle opened from the download cache on disk and from a finished download's stream
# in memory; cache look-ups of entries of 1 and 20 files against the same system calls made
# directly, as ratios; a cache hit's latency from WWW(url, version) to done, in frames of
# 1/60 s and in time.
# Then Godot 3 doing the same work: a resource pack (made untimed by make_pck.gd from
# make_scene.gd's scene of 10 000 spatial nodes in the same groups) mounted, its packed scene
# loaded without the resource cache, instanced and added to the tree (load_pck.gd), first
# load and median of the later ones, in its release runtime (godot3-runner, under Xvfb
# started here) and its server build (godot3-server). A game object with its transform is
# one entity, as one node is: the ratios printed are Godot's time over ours.
#
#   bash Tools/bench/asset-bundles.sh [--record [--force]] [benchmark options...]
#
# --record writes our figures to Benchmarks/Runtime/Misc/AssetBundleBenchmark.csv (tracked),
# refused on busy cores unless --force is given too; without it they are only printed.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=build/bench
entities=10000
reps=${REPS:-5}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target AssetBundleBenchmark -j "$(nproc)" >/dev/null
ours=$("$build/Benchmarks/Runtime/Misc/AssetBundleBenchmark" "$@" | tee /dev/stderr)

command -v godot3-server >/dev/null && command -v godot3-runner >/dev/null || {
  echo "godot3-server and godot3-runner are needed for the comparison (Tools/bench/godot-setup.sh installs them)"
  exit 0
}
work=$(mktemp -d)
xvfb=
trap 'rm -rf "$work"; [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$work/project"
printf '%s\n' 'config_version=4' '' '[application]' '' 'run/low_processor_mode_sleep_usec=0' '' \
  '[display]' '' 'window/vsync/use_vsync=false' 'window/size/width=64' 'window/size/height=64' \
  > "$work/project/project.godot"
cp Tools/bench/make_scene.gd Tools/bench/make_pck.gd Tools/bench/load_pck.gd "$work/project/"
ENTITIES=$entities SCENE="$work/prefab.scn" \
  timeout 600 godot3-server --no-window --path "$work/project" -s make_scene.gd >/dev/null 2>&1
PCK="$work/prefab.pck" SCENE="$work/prefab.scn" \
  timeout 600 godot3-server --no-window --path "$work/project" -s make_pck.gd >/dev/null 2>&1
[ -s "$work/prefab.pck" ] || { echo "the resource pack was not made"; exit 1; }

display_file="$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
export DISPLAY=":$(tr -d '[:space:]' < "$display_file")"

ours_cached=$(awk -F, '/from the cached bundle to live/ {print $2}' <<< "$ours")
ours_stream=$(awk -F, '/from the memory stream to live/ {print $2}' <<< "$ours")
for side in runner server; do
  if [ "$side" = runner ]; then
    command=(godot3-runner --disable-render-loop --audio-driver Dummy --resolution 64x64)
  else
    command=(godot3-server --no-window)
  fi
  output=$(PCK="$work/prefab.pck" REPS=$reps timeout 1200 "${command[@]}" --path "$work/project" -s load_pck.gd 2>&1)
  first=$(awk '$1 == "godot_first_load_ms" {print $2}' <<< "$output")
  median=$(awk '$1 == "godot_load_ms_median" {print $2}' <<< "$output")
  [ -n "$median" ] || { echo "godot3-$side gave no figures:"; echo "$output"; exit 1; }
  echo "godot3-$side, $entities nodes: first load $first ms, repeated (median) $median ms;" \
    "over ours from the cache $(awk -v g="$median" -v o="$ours_cached" 'BEGIN {printf "%.2f", g / o}')," \
    "from the stream $(awk -v g="$median" -v o="$ours_stream" 'BEGIN {printf "%.2f", g / o}')"
done

#!/usr/bin/env bash
# Level loads against Godot 3. Ours: a synchronous level change as a game asks for it
# (read, awake, activate) of a level of game objects with their transforms in groups of
# 100, in the player started in batch mode (LevelLoadBenchmark). Godot's: loading its
# binary scene of as many spatial nodes in groups of 100, instancing it and adding it to
# the running tree, in its release runtime (godot3-runner, under Xvfb started here, render
# loop and vsync off) and its server build (godot3-server). A game object with its
# transform counts as one entity, as one node does: the ratio is Godot's time / ours for the
# same number of entities. The first load of the file in each process is timed apart from
# the repeated ones.
#
# Usage: persistent-manager-vs-godot.sh [--objects N]... [--rounds R] [--record] [--force]
#   --objects N  our objects per level (N / 2 game objects, N / 2 Godot nodes); repeatable;
#                default 10 000, 100 000 and 1 000 000
#   --rounds R   interleaved rounds (ours, the release runtime, the server build in turn for
#                every size), 5 by default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Serialize/PersistentManagerVsGodot.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure file says so)
# Last, the level load benchmark's background loads are run once, of 100 000 objects and of
# the largest size above 100 000, and their frame and throughput figures printed.
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
sizes=()
godot_own_option() { godot_objects_option "$@"; }
godot_parse_options "$@"
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
# Godot loads each file this many times per process: the first, then the repeated ones.
reps=${REPS:-5}

godot_prepare Runtime/Misc/Loading/LevelLoadBenchmark make_scene.gd load_scene.gd
writer="$build/Benchmarks/Runtime/Misc/Loading/WriteLevelLoadData"
template="$build/Benchmarks/Runtime/Misc/Loading/LevelLoadBenchmark_Data"

# Both sides' levels, written before anything is timed.
for objects in "${sizes[@]}"; do
  entities=$((objects / 2))
  folder="$work/data-$objects"
  mkdir -p "$folder"
  cp -a "$template/quarn" "$template/lib" "$template/etc" "$folder/"
  "$writer" "$folder" "$entities"
  ENTITIES=$entities SCENE="$work/project/level-$objects.scn" \
    timeout 1200 godot3-server --no-window --path "$work/project" -s make_scene.gd >/dev/null 2>&1
done

godot_begin_rounds
# Appends "<round> <entities> <side> <figure> <value>" for the first and the median load.
record_figures() {
  local round=$1 entities=$2 side=$3 first=$4 median=$5
  godot_need_figures "round $round, $entities entities" "$side" "$first" "$median"
  godot_add_figures "$round" "$entities" "$side" first_load_ms "$first" load_ms "$median"
  echo "round $round, $entities entities, $side: first load $first ms, repeated (median) $median ms"
}

for round in $(seq "$rounds"); do
  for objects in "${sizes[@]}"; do
    entities=$((objects / 2))
    godot_run_side ours timeout 1800 "$program" --data="$work/data-$objects" --game_objects="$entities" \
      --benchmark_filter=BM_SyncLoadBig
    record_figures "$round" "$entities" ours "$(godot_figure first_load_ms "$output")" \
      "$(godot_figure sync_load_ms_median "$output")"
    for side in godot3-runner godot3-server; do
      godot_side_command "$side"
      godot_run_side "$side" env REPS="$reps" SCENE="$work/project/level-$objects.scn" \
        timeout 1800 "${godot_command[@]}" --path "$work/project" -s load_scene.gd
      record_figures "$round" "$entities" "$side" "$(godot_figure godot_first_load_ms "$output")" \
        "$(godot_figure godot_load_ms_median "$output")"
    done
  done
done

csv="$build/PersistentManagerVsGodot.csv"
python3 Tools/bench/compare-rounds.py "$results" "$csv" "$figure_header" load
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Serialize/PersistentManagerVsGodot.csv"

background='BM_SyncLoadBig|BM_AsyncLoadBig/|BM_AsyncLoadBigPaced'
echo "background loads of 100 000 objects (LevelLoadBenchmark):"
timeout 1800 "$program" --benchmark_filter="$background" 2>&1 | grep -E '^(sync|async) level load'
# A paced load hands its level over at the next frame, so a load of a few frames loses up to
# one frame (16.7 ms) to the frame grid; over the largest level that share is small, and
# its throughput is the loading road's own.
largest=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -1)
if [ "$largest" -gt 100000 ]; then
  echo "background loads of $largest objects (LevelLoadBenchmark):"
  timeout 1800 "$program" --data="$work/data-$largest" --game_objects=$((largest / 2)) \
    --benchmark_filter="$background" 2>&1 | grep -E '^(sync|async) level load'
fi

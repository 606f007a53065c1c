#!/usr/bin/env bash
# Script updates against Godot 3. Ours: the player's frame with N script components whose
# "Update" moves their own transform, started on its data folder as in batch mode
# (ScriptComponentBenchmark). Godot's: N spatial nodes whose GDScript "_process" does the
# same move, in its release runtime (godot3-runner, under Xvfb started here, render loop and
# vsync off) and its server build (godot3-server). A game object with its transform and its
# script component counts as one entity, as one node with its script does. Both time blocks
# of frames after warm-up frames (the time between frame starts) and give the median block,
# their main thread's processor time per frame, and their peak resident memory. Ratios are
# Godot's milliseconds per frame / ours (the ratio of frames per second) and Godot's memory
# / ours.
#
# Usage: script-update-vs-godot.sh [--objects N]... [--rounds R] [--record] [--force]
#   --objects N  behaviours (and Godot nodes); repeatable; default 1 000, 10 000 and 100 000
#   --rounds R   interleaved rounds (ours, the release runtime, the server build in turn for
#                every size), 5 by default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Mono/ScriptUpdateVsGodot.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
sizes=()
godot_own_option() { godot_objects_option "$@"; }
godot_parse_options "$@"
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
warmup=30
frames=${FRAMES:-50}
blocks=${BLOCKS:-20}

godot_prepare Runtime/Mono/ScriptComponentBenchmark mover.gd move_nodes.gd process_stats.gd
writer="$build/Benchmarks/Runtime/Mono/WriteScriptComponentData"
template="$build/Benchmarks/Runtime/Mono/ScriptComponentBenchmark_Data"

for behaviours in "${sizes[@]}"; do
  folder="$work/data-$behaviours"
  mkdir -p "$folder"
  cp -a "$template/quarn" "$template/lib" "$template/etc" "$folder/"
  "$writer" "$folder" lib/ScriptComponentScripts.dll "$behaviours"
done

godot_begin_rounds
# Appends "<round> <entities> <side> <figure> <value>" for the frame, processor and memory figures.
record_figures() {
  local round=$1 entities=$2 side=$3 frame=$4 cpu=$5 memory=$6
  godot_need_figures "round $round, $entities behaviours" "$side" "$frame" "$cpu" "$memory"
  godot_add_figures "$round" "$entities" "$side" ms_per_frame "$frame" cpu_ms_per_frame "$cpu" peak_rss_kb "$memory"
  echo "round $round, $entities behaviours, $side: $frame ms per frame (median block), $cpu ms processor time per frame, peak memory $memory kB"
}

for round in $(seq "$rounds"); do
  for behaviours in "${sizes[@]}"; do
    godot_run_side ours timeout 1800 "$program" --data="$work/data-$behaviours" --game_objects="$behaviours" \
      --benchmark_filter=BM_MovingBehavioursFrame
    record_figures "$round" "$behaviours" ours "$(godot_figure median_ms_per_frame "$output")" \
      "$(godot_figure cpu_ms_per_frame "$output")" "$(godot_figure peak_rss_kb "$output")"
    for side in godot3-runner godot3-server; do
      godot_side_command "$side"
      godot_run_side "$side" env NODES="$behaviours" WARMUP="$warmup" FRAMES="$frames" BLOCKS="$blocks" \
        timeout 1800 "${godot_command[@]}" --path "$work/project" -s move_nodes.gd
      record_figures "$round" "$behaviours" "$side" "$(godot_figure godot_median_ms_per_frame "$output")" \
        "$(godot_figure godot_cpu_ms_per_frame "$output")" "$(godot_figure godot_peak_rss_kb "$output")"
    done
  done
done

csv="$build/ScriptUpdateVsGodot.csv"
python3 Tools/bench/compare-rounds.py "$results" "$csv" "$figure_header" frame
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Mono/ScriptUpdateVsGodot.csv"

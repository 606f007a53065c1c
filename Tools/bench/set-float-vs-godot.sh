#!/usr/bin/env bash
# Material value changes from scripts against Godot 3. Ours: a C# loop of N
# `Material.SetFloat` calls on one material, once per frame, in the script runtime with the
# null graphics device (MaterialScriptBenchmark). Godot's: a GDScript loop of N
# `set_shader_param` calls on one shader material (drawn on a cube) in every idle frame, in
# its release runtime (godot3-runner, GLES2, under Xvfb started here, render loop and vsync
# off) and its server build (godot3-server). Both time the loop alone: the first frame's
# (compiled or parsed on first use) and the median block of frames after warm-up frames.
# Ratios are Godot's milliseconds / ours.
#
# Usage: set-float-vs-godot.sh [--rounds R] [--record] [--force]
#   --rounds R   interleaved rounds (ours, the release runtime, the server build in turn), 5
#                by default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Mono/SetFloatVsGodot.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
calls=10000
warmup=30
frames=20
blocks=20

godot_prepare Runtime/Mono/MaterialScriptBenchmark set_shader_params.gd

godot_begin_rounds
# Appends "<round> <calls> <side> <figure> <value>" for the first frame and the median frame.
record_figures() {
  local round=$1 side=$2 first=$3 frame=$4
  godot_need_figures "round $round" "$side" "$first" "$frame"
  godot_add_figures "$round" "$calls" "$side" first_ms "$first" ms_per_frame "$frame"
  echo "round $round, $side: first frame $first ms, $frame ms per frame (median block) for $calls calls"
}

for round in $(seq "$rounds"); do
  godot_run_side ours timeout 600 "$program"
  record_figures "$round" ours "$(godot_figure first_ms "$output")" "$(godot_figure ms_per_frame "$output")"
  for side in godot3-runner godot3-server; do
    godot_side_command "$side"
    [ "$side" = godot3-runner ] && godot_command+=(--video-driver GLES2)
    godot_run_side "$side" env CALLS="$calls" WARMUP="$warmup" FRAMES="$frames" BLOCKS="$blocks" \
      timeout 600 "${godot_command[@]}" --path "$work/project" -s set_shader_params.gd
    record_figures "$round" "$side" "$(godot_figure godot_first_ms "$output")" "$(godot_figure godot_ms_per_frame "$output")"
  done
done

csv="$build/SetFloatVsGodot.csv"
python3 Tools/bench/compare-rounds.py "$results" "$csv" "$figure_header" calls
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Mono/SetFloatVsGodot.csv"

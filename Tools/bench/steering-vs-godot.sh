#!/usr/bin/env bash
# A game-like script against Godot 3. Ours: a C# frame in which 1 000 objects steer towards
# a circling target with Vector3 and Quaternion arithmetic (SteeringBenchmark with
# SteeringLoops.cs), run in the script runtime. Godot's: the same frame in GDScript
# (steering.gd) in every idle frame of its release runtime (godot3-runner, under Xvfb
# started here, render loop and vsync off) and its server build (godot3-server). Both time
# the frame's loop alone: the first frame's and the median block of frames after warm-up
# frames. Ratios are Godot's milliseconds / ours.
#
# Usage: steering-vs-godot.sh [--rounds R] [--record] [--force]
#   --rounds R   interleaved rounds (ours, the release runtime, the server build in turn), 5
#                by default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Mono/SteeringVsGodot.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
objects=1000
warmup=20
frames=20
blocks=15

godot_prepare Runtime/Mono/SteeringBenchmark steering.gd

godot_begin_rounds
# Appends "<round> <objects> <side> <figure> <value>" for the first and the median frame.
record_figures() {
  local round=$1 side=$2 first=$3 median=$4
  godot_need_figures "round $round" "$side" "$first" "$median"
  godot_add_figures "$round" "$objects" "$side" steering_first_ms "$first" steering_ms_per_frame "$median"
  echo "round $round, $side: steering $median ms per frame (first $first), $objects objects"
}

for round in $(seq "$rounds"); do
  godot_run_side ours timeout 900 "$program"
  record_figures "$round" ours "$(godot_figure steering_first_ms "$output")" \
    "$(godot_figure steering_ms_per_frame "$output")"
  for side in godot3-runner godot3-server; do
    godot_side_command "$side"
    godot_run_side "$side" env OBJECTS="$objects" WARMUP="$warmup" FRAMES="$frames" BLOCKS="$blocks" \
      timeout 900 "${godot_command[@]}" --path "$work/project" -s steering.gd
    record_figures "$round" "$side" "$(godot_figure godot_steering_first_ms "$output")" \
      "$(godot_figure godot_steering_ms_per_frame "$output")"
  done
done

csv="$build/SteeringVsGodot.csv"
python3 Tools/bench/compare-rounds.py "$results" "$csv" "$figure_header" steering
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Mono/SteeringVsGodot.csv"

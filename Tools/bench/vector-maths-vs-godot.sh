#!/usr/bin/env bash
# Vector maths from scripts against Godot 3. Ours: a C# loop of N steps of Vector3
# arithmetic (a damped move, a cross and a dot product) and a C# loop of N
# `Transform.Translate` calls, each once per frame in the script runtime
# (VectorMathsBenchmark, which also times the same work written out on floats). Godot's:
# the same loops in GDScript, N steps of `Vector3` arithmetic and N `translate` calls on a
# spatial node, in every idle frame of its release runtime (godot3-runner, under Xvfb
# started here, render loop and vsync off) and its server build (godot3-server). Both time
# the loops alone: the first frame's and the median block of frames after warm-up frames.
# Ratios are Godot's milliseconds / ours.
#
# Usage: vector-maths-vs-godot.sh [--rounds R] [--record] [--force]
#   --rounds R   interleaved rounds (ours, the release runtime, the server build in turn), 5
#                by default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Mono/VectorMathsVsGodot.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
steps=1000000
warmup=2
frames=1
blocks=5

godot_prepare Runtime/Mono/VectorMathsBenchmark vector_maths.gd

godot_begin_rounds
# Appends "<round> <steps> <side> <figure> <value>" for each loop's first and median frame.
record_figures() {
  local round=$1 side=$2 vectorFirst=$3 vector=$4 translateFirst=$5 translate=$6
  godot_need_figures "round $round" "$side" "$vectorFirst" "$vector" "$translateFirst" "$translate"
  godot_add_figures "$round" "$steps" "$side" vector_first_ms "$vectorFirst" vector_ms_per_frame "$vector" \
    translate_first_ms "$translateFirst" translate_ms_per_frame "$translate"
  echo "round $round, $side: vector maths $vector ms per frame (first $vectorFirst), translate $translate ms" \
       "per frame (first $translateFirst), $steps steps"
}

for round in $(seq "$rounds"); do
  godot_run_side ours timeout 900 "$program"
  record_figures "$round" ours "$(godot_figure operators_first_ms "$output")" \
    "$(godot_figure operators_ms_per_frame "$output")" "$(godot_figure translate_first_ms "$output")" \
    "$(godot_figure translate_ms_per_frame "$output")"
  for side in godot3-runner godot3-server; do
    godot_side_command "$side"
    godot_run_side "$side" env STEPS="$steps" WARMUP="$warmup" FRAMES="$frames" BLOCKS="$blocks" \
      timeout 900 "${godot_command[@]}" --path "$work/project" -s vector_maths.gd
    record_figures "$round" "$side" "$(godot_figure godot_vector_first_ms "$output")" \
      "$(godot_figure godot_vector_ms_per_frame "$output")" "$(godot_figure godot_translate_first_ms "$output")" \
      "$(godot_figure godot_translate_ms_per_frame "$output")"
  done
done

csv="$build/VectorMathsVsGodot.csv"
python3 Tools/bench/compare-rounds.py "$results" "$csv" "$figure_header" steps
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Mono/VectorMathsVsGodot.csv"

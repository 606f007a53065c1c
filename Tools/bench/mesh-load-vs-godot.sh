#!/usr/bin/env bash
# Mesh loads against Godot 3. Ours: 10 000 cube meshes (24 vertices with normals and UVs,
# 12 triangles each) read and awoken from one file by the persistent manager on the main
# thread (MeshLoadBenchmark). Godot's: the same cubes as ArrayMeshes of a mesh library
# saved in its binary resource format, loaded without its resource cache, in its release
# runtime (godot3-runner, under Xvfb started here, render loop and vsync off) and its
# server build (godot3-server). Each process loads its file REPS times: the first load
# (the process has not read the file before; every round starts fresh processes, so these
# are the first runs) is reported apart from the median of the later ones. Ratios are
# Godot's time / ours (goal: at least 3).
#
# Usage: mesh-load-vs-godot.sh [--rounds R] [--record] [--force]
#   --rounds R   interleaved rounds (ours, the release runtime, the server build in turn),
#                5 by default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Filters/Mesh/MeshLoadVsGodot.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
reps=${REPS:-5}
meshes=10000

godot_prepare Runtime/Filters/Mesh/MeshLoadBenchmark make_meshes.gd load_meshes.gd

# Both sides' files, written before anything is timed.
mkdir -p "$work/data"
"$program" --write="$work/data"
COUNT=$meshes MESHES="$work/project/meshes.res" \
  timeout 600 godot3-server --no-window --path "$work/project" -s make_meshes.gd >/dev/null 2>&1

godot_begin_rounds
echo "file sizes: ours $(stat -c %s "$work/data/meshes") bytes, Godot's $(stat -c %s "$work/project/meshes.res") bytes"
# Appends "<round> <meshes> <side> <figure> <value>" for the first and the median load.
record_figures() {
  local round=$1 side=$2 first=$3 median=$4
  godot_need_figures "round $round" "$side" "$first" "$median"
  godot_add_figures "$round" "$meshes" "$side" first_load_ms "$first" load_ms "$median"
  echo "round $round, $side: first load $first ms, later loads (median) $median ms"
}

for round in $(seq "$rounds"); do
  godot_run_side ours timeout 600 "$program" --data="$work/data" --reps="$reps"
  record_figures "$round" ours "$(godot_figure first_load_ms "$output")" "$(godot_figure load_ms_median "$output")"
  echo "$output" | grep -E '^(objects|mb)_per_second'
  for side in godot3-runner godot3-server; do
    godot_side_command "$side"
    godot_run_side "$side" env COUNT="$meshes" REPS="$reps" MESHES="$work/project/meshes.res" \
      timeout 600 "${godot_command[@]}" --path "$work/project" -s load_meshes.gd
    record_figures "$round" "$side" "$(godot_figure godot_first_load_ms "$output")" "$(godot_figure godot_load_ms_median "$output")"
  done
done

csv="$build/MeshLoadVsGodot.csv"
python3 Tools/bench/compare-rounds.py "$results" "$csv" "$figure_header" load
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Filters/Mesh/MeshLoadVsGodot.csv"

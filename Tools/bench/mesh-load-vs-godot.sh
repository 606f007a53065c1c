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
# Usage: mesh-load-vs-godot.sh [--rounds R] [--record]
#   --rounds R   interleaved rounds (ours, the release runtime, the server build in turn),
#                at least 5 (the default)
#   --record     also write the figures to Benchmarks/Runtime/Filters/Mesh/MeshLoadVsGodot.csv
#                (tracked); without it they go to the build folder only
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
rounds=5
record=0
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --record) record=1; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2; exit 2 ;;
  esac
done
if ! [[ "$rounds" =~ ^[0-9]+$ ]] || [ "$rounds" -lt 5 ]; then
  echo "at least 5 rounds" >&2
  exit 2
fi
build=${BUILD_DIR:-build/bench}
reps=${REPS:-5}
meshes=10000

source Tools/bench/godot-setup.sh
godot_setup "$build" MeshLoadBenchmark
godot_project_file "$work/project"
cp Tools/bench/make_meshes.gd Tools/bench/load_meshes.gd "$work/project/"
godot_start_xvfb
program="$build/Benchmarks/Runtime/Filters/Mesh/MeshLoadBenchmark"

# Both sides' files, written before anything is timed.
mkdir -p "$work/data"
"$program" --write="$work/data"
COUNT=$meshes MESHES="$work/project/meshes.res" \
  timeout 600 godot3-server --no-window --path "$work/project" -s make_meshes.gd >/dev/null 2>&1

machine=$(godot_machine)
commit="$(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' with uncommitted changes')"
echo "$machine"
echo "file sizes: ours $(stat -c %s "$work/data/meshes") bytes, Godot's $(stat -c %s "$work/project/meshes.res") bytes"
results="$work/results"
: > "$results"
run_side() {
  local side=$1
  shift
  if ! output=$("$@" 2>&1); then
    echo "$output" >&2
    echo "$side failed: $*" >&2
    exit 1
  fi
}
figure() { awk -v name="$1" '$1 == name {print $2}' <<< "$2"; }
# Appends "<round> <meshes> <side> <figure> <value>" for the first and the median load.
record_figures() {
  local round=$1 side=$2 first=$3 median=$4
  if [ -z "$first" ] || [ -z "$median" ]; then
    echo "round $round: $side gave no figures" >&2
    exit 1
  fi
  printf '%s %s %s first_load_ms %s\n%s %s %s load_ms %s\n' "$round" "$meshes" "$side" "$first" \
    "$round" "$meshes" "$side" "$median" >> "$results"
  echo "round $round, $side: first load $first ms, later loads (median) $median ms"
}

for round in $(seq "$rounds"); do
  run_side ours timeout 600 "$program" --data="$work/data" --reps="$reps"
  record_figures "$round" ours "$(figure first_load_ms "$output")" "$(figure load_ms_median "$output")"
  echo "$output" | grep -E '^(objects|mb)_per_second'
  for side in godot3-runner godot3-server; do
    if [ "$side" = godot3-runner ]; then
      command=(godot3-runner "${godot_runner_flags[@]}")
    else
      command=(godot3-server --no-window)
    fi
    run_side "$side" env COUNT="$meshes" REPS="$reps" MESHES="$work/project/meshes.res" \
      timeout 600 "${command[@]}" --path "$work/project" -s load_meshes.gd
    record_figures "$round" "$side" "$(figure godot_first_load_ms "$output")" "$(figure godot_load_ms_median "$output")"
  done
done

csv="$build/MeshLoadVsGodot.csv"
python3 Tools/bench/compare-rounds.py "$results" "$csv" "$machine" "$commit" load
if [ "$record" -eq 1 ]; then
  cp "$csv" "$root/Benchmarks/Runtime/Filters/Mesh/MeshLoadVsGodot.csv"
fi

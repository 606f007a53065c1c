#!/usr/bin/env bash
# Asset bundle loads against Godot 3. Ours (AssetBundleBenchmark, optimised build): a prefab
# of 10 000 game objects with their transforms from its bundle to a live copy in the scene
# (the directory's asset loaded and instantiated), the bundle opened from the download cache
# on disk and, in a process of its own, from a finished download's web-data stream in
# memory. Godot's: a resource pack (made untimed by make_pck.gd from make_scene.gd's scene of
# 10 000 spatial nodes in the same groups) mounted, its packed scene loaded without the
# resource cache, instanced and added to the tree (load_pck.gd), in its release runtime
# (godot3-runner, under Xvfb started here, render loop and vsync off) and its server build
# (godot3-server). Each process loads REPS times (5 by default): the first load (every round
# starts fresh processes, so these are the first runs) is reported apart from the median of
# the later ones. A game object with its transform is one entity, as one node is: the
# ratios are Godot's time / ours (goal: at least 2), Godot's one figure standing against both
# of ours ("load_ms" from the cache, "stream_load_ms" from the stream).
# After the rounds the benchmark's own figures run once: the same loads at their best, the
# cache look-ups of entries of 1 and 20 files over the same system calls made directly
# (goal: at most 1.5) and a cache hit's latency.
#
# Usage: asset-bundles.sh [--rounds R] [--record] [--force]
#   --rounds R   interleaved rounds (ours from the cache, ours from the stream, the release
#                runtime, the server build, in an order that turns each round), 5 by default;
#                at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Misc/Loading/AssetBundleVsGodot.csv and
#                the benchmark's own to Benchmarks/Runtime/Misc/Loading/AssetBundleBenchmark.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure files say so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
reps=${REPS:-5}
entities=10000

godot_prepare Runtime/Misc/Loading/AssetBundleBenchmark make_scene.gd make_pck.gd load_pck.gd

# Both sides' bundles, written before anything is timed.
"$program" --write="$work/ours" >/dev/null
ENTITIES=$entities SCENE="$work/prefab.scn" \
  timeout 600 godot3-server --no-window --path "$work/project" -s make_scene.gd >/dev/null 2>&1
PCK="$work/prefab.pck" SCENE="$work/prefab.scn" \
  timeout 600 godot3-server --no-window --path "$work/project" -s make_pck.gd >/dev/null 2>&1
[ -s "$work/prefab.pck" ] || { echo "the resource pack was not made" >&2; exit 1; }

godot_begin_rounds
# Appends "<round> <entities> <side> <figure> <value>" for the first and the median load;
# FIGURE_PREFIX names which of our loads the figures stand for.
record_figures() {
  local round=$1 side=$2 prefix=$3 first=$4 median=$5
  godot_need_figures "round $round" "$side" "$first" "$median"
  godot_add_figures "$round" "$entities" "$side" "${prefix}first_load_ms" "$first" "${prefix}load_ms" "$median"
}

run_ours() {
  local round=$1 source=$2 prefix=$3
  godot_run_side ours timeout 600 "$program" --data="$work/ours" --source="$source" --reps="$reps"
  local first median
  first=$(godot_figure first_load_ms "$output")
  median=$(godot_figure load_ms_median "$output")
  record_figures "$round" ours "$prefix" "$first" "$median"
  echo "round $round, ours from the $source: first load $first ms, later loads (median) $median ms"
}

run_godot() {
  local round=$1 side=$2 first median
  godot_side_command "$side"
  godot_run_side "$side" env PCK="$work/prefab.pck" REPS="$reps" \
    timeout 1200 "${godot_command[@]}" --path "$work/project" -s load_pck.gd
  first=$(godot_figure godot_first_load_ms "$output")
  median=$(godot_figure godot_load_ms_median "$output")
  # Godot's one load stands against both of ours.
  record_figures "$round" "$side" "" "$first" "$median"
  record_figures "$round" "$side" stream_ "$first" "$median"
  echo "round $round, $side: first load $first ms, later loads (median) $median ms"
}

kinds=(cache stream godot3-runner godot3-server)
for round in $(seq "$rounds"); do
  # The order turns each round, so that no side always follows the same one.
  shift_by=$(((round - 1) % ${#kinds[@]}))
  for kind in "${kinds[@]:shift_by}" "${kinds[@]:0:shift_by}"; do
    case $kind in
      cache) run_ours "$round" cache "" ;;
      stream) run_ours "$round" stream stream_ ;;
      *) run_godot "$round" "$kind" ;;
    esac
  done
done

csv="$build/AssetBundleVsGodot.csv"
python3 Tools/bench/compare-rounds.py "$results" "$csv" "$figure_header" bundle
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Misc/Loading/AssetBundleVsGodot.csv"

echo "the benchmark's own figures (AssetBundleBenchmark):"
own_options=()
if [ "$record" = 1 ]; then own_options+=(--record); fi
if [ "$force" = 1 ]; then own_options+=(--force); fi
timeout 1800 "$program" "${own_options[@]+"${own_options[@]}"}" 2>&1 | sed -n '/^figures (/,$p'

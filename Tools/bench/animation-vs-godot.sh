#!/usr/bin/env bash
# Animation playback against Godot 3: the wall time per frame that CHARACTERS characters of
# 20 bones add, each cross-fading between two looping clips of a position and a rotation
# curve per bone (60 keys). Ours: AnimationPlaybackRun, the time and animation managers'
# updates back to back. Godot's: an AnimationPlayer per character over 20 Spatial nodes
# with the same keys, blending two animations (play_animations.gd, frames back to back), in
# its release runtime (godot3-runner, under Xvfb started here, render loop off) and its
# server build (godot3-server). Each side times the same frames after the same warm-up,
# once with the characters and once empty; the figure is the difference per frame. Every
# round is timed, the first (cold) one included, and the first round is also shown apart.
# Godot interpolates transform tracks linearly where our curves are cubic.
#
# Usage: animation-vs-godot.sh [--characters N] [--frames F] [--rounds R] [--record] [--force]
#   --characters N  characters on each side (default 1000)
#   --frames F      timed frames of each run (default 300), after 30 warm-up frames
#   --rounds R      interleaved rounds (ours, the release runtime, the server build), 5 by
#                   default; at least 5 with --record
#   --record        also write the figures to Benchmarks/Runtime/Animation/AnimationPlaybackVsGodot.csv
#                   (tracked); without it they go to the build folder only
#   --force         with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
characters=1000
frames=300
warmup=30
godot_own_option() {
  case $1 in
    --characters) characters=$2; godot_taken=2 ;;
    --frames) frames=$2; godot_taken=2 ;;
    *) return 1 ;;
  esac
}
godot_parse_options "$@"

godot_prepare Runtime/Animation/AnimationPlaybackRun play_animations.gd

godot_begin_rounds
# Building the Godot scene in its script language takes a while; this only bounds a hang.
limit=600
# Runs one side with the given character count and appends "<round> <side> <characters> <us>".
run_side() {
  local round=$1 side=$2 count=$3 us
  shift 3
  godot_run_side "$side" env CHARACTERS="$count" FRAMES="$frames" WARMUP="$warmup" timeout "$limit" "$@"
  us=$(godot_figure frame_us "$output")
  [ -n "$us" ] || { echo "$output" >&2; echo "$side gave no frame time" >&2; exit 1; }
  echo "$round $side $count $us" >> "$results"
  echo "round $round, $side, $count characters: $us us a frame"
}

for round in $(seq "$rounds"); do
  for count in "$characters" 0; do
    run_side "$round" ours "$count" "$program" --characters "$count" --frames "$frames" --warmup "$warmup"
    run_side "$round" godot3-runner "$count" godot3-runner "${godot_runner_flags[@]}" --path "$work/project" -s play_animations.gd
    run_side "$round" godot3-server "$count" godot3-server --no-window --path "$work/project" -s play_animations.gd
  done
done

csv="$build/AnimationPlaybackVsGodot.csv"
python3 - "$results" "$csv" "$figure_header" "$characters" "$frames" <<'PY'
import statistics
import sys

sys.path.insert(0, "Tools/bench")
from comparison import above_idle, fmt, ratio_rows, spread, write_csv

results, csv_path, header, characters, frames = sys.argv[1:6]
characters = int(characters)
# Microseconds a frame that the characters add, per round.
added = above_idle(results, characters)
rounds = sorted(added["ours"])

print(header)
print(f"{characters} characters x 20 bones cross-fading two clips; {frames} frames timed; "
      "microseconds a frame above the empty frame, min/median/max over the rounds (first round apart)")
for side in added:
    values = list(added[side].values())
    transforms = [characters * 20 / (v / 1e6) for v in values if v > 0]
    print(f"    {side}: {fmt(spread(values), 1)} (first round {added[side][rounds[0]]:.1f}); "
          f"animated transforms a second (median) {statistics.median(transforms):.0f}" if transforms else "")
rows = ratio_rows(added, 2, "at least 2", ours_over_godot=False)
write_csv(csv_path, header, [f"{characters} characters x 20 bones, {frames} frames"],
          "godot_build,rounds,ours_min_us,ours_median_us,ours_max_us,godot_min_us,godot_median_us,godot_max_us,"
          "ratio_min,ratio_median,ratio_max,first_round_ratio", rows)
PY
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Animation/AnimationPlaybackVsGodot.csv"

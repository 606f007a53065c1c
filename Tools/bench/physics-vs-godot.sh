#!/usr/bin/env bash
# The physics step against Godot 3 on its Bullet backend. Both sides: 1 000 unit boxes in
# 10-high columns on a static ground (Benchmarks/Runtime/Dynamics/bullet/BoxStacks.h,
# Tools/bench/box_stacks.gd), one 0.02 s step per frame, the same solver iterations
# (Bullet's default of 10, which Godot keeps), the first FRAMES frames of a fresh process
# timed, the stacks falling and settling meanwhile. Ours: the player's frame in batch mode
# at a capture frame rate of 50 (PhysicsPlayerBenchmark --frames). Godot's: its release
# runtime (godot3-runner, under Xvfb started here, render loop and vsync off) and its
# server build (godot3-server), both with --fixed-fps 50. Every round starts every process
# anew, so first (cold) runs are among the timed ones. Ratios are Godot's milliseconds per
# frame / ours (the ratio of frames per second; goal at least 1.5) and Godot's memory / ours.
#
# Each run also reports the bodies still awake at its end: the two sides' bodies fall asleep
# under different speeds and times, so --never-sleep compares them with no body ever
# asleep, the same work on both sides.
#
# Usage: physics-vs-godot.sh [--rounds R] [--never-sleep] [--record] [--force]
#   --rounds R     interleaved rounds (ours, the release runtime, the server build in turn),
#                  5 by default; at least 5 with --record
#   --never-sleep  no body falls asleep on either side
#   --record       also write the figures to Benchmarks/Runtime/Dynamics/bullet/PhysicsVsGodot.csv
#                  (PhysicsVsGodotNeverSleeping.csv with --never-sleep; tracked); without it they
#                  go to the build folder only
#   --force        with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
never_sleep=0
godot_own_option() {
  case $1 in
    --never-sleep) never_sleep=1; godot_taken=1 ;;
    *) return 1 ;;
  esac
}
godot_parse_options "$@"
frames=${FRAMES:-300}
bodies=1000
solver_iterations=10
ours_sleep=()
name=PhysicsVsGodot
if [ "$never_sleep" -eq 1 ]; then
  ours_sleep=(--never_sleep)
  name=PhysicsVsGodotNeverSleeping
fi

godot_prepare Runtime/Dynamics/bullet/PhysicsPlayerBenchmark box_stacks.gd process_stats.gd
printf '%s\n' '' '[physics]' '' 'common/physics_fps=50' '3d/physics_engine="Bullet"' >> "$work/project/project.godot"

godot_begin_rounds
# Appends "<round> <bodies> <side> <figure> <value>" for the frame, processor and memory figures.
record_figures() {
  local round=$1 side=$2 frame=$3 cpu=$4 memory=$5 awake=$6
  godot_need_figures "round $round" "$side" "$frame" "$cpu" "$memory" "$awake"
  godot_add_figures "$round" "$bodies" "$side" ms_per_frame "$frame" cpu_ms_per_frame "$cpu" peak_rss_kb "$memory"
  echo "round $round, $side: $frame ms per frame, $cpu ms processor time per frame, peak memory $memory kB," \
    "$awake bodies awake at the end"
}

for round in $(seq "$rounds"); do
  godot_run_side ours timeout 600 "$program" --frames="$frames" --solver_iterations="$solver_iterations" \
    "${ours_sleep[@]+"${ours_sleep[@]}"}"
  record_figures "$round" ours "$(godot_figure ms_per_frame "$output")" "$(godot_figure cpu_ms_per_frame "$output")" \
    "$(godot_figure peak_rss_kb "$output")" "$(godot_figure awake_bodies "$output")"
  for side in godot3-runner godot3-server; do
    godot_side_command "$side"
    godot_run_side "$side" env FRAMES="$frames" NEVER_SLEEP="$never_sleep" timeout 600 "${godot_command[@]}" --fixed-fps 50 --path "$work/project" \
      -s box_stacks.gd
    record_figures "$round" "$side" "$(godot_figure godot_ms_per_frame "$output")" \
      "$(godot_figure godot_cpu_ms_per_frame "$output")" "$(godot_figure godot_peak_rss_kb "$output")" \
      "$(godot_figure godot_awake_bodies "$output")"
  done
done

csv="$build/$name.csv"
python3 Tools/bench/compare-rounds.py "$results" "$csv" "$figure_header" frame
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Dynamics/bullet/$name.csv"

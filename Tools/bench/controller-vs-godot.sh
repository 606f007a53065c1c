#!/usr/bin/env bash
# Character controller moves from scripts against Godot 3 on its Bullet backend. Both
# sides: 100 walkers (a capsule of radius 0.5 and height 2, lanes 1.2 apart) on the same
# stepped, sloped course of static boxes (Benchmarks/Runtime/Dynamics/bullet/ControllerCourse.h,
# Tools/bench/controller_course.gd), each moved by (0.1, -0.05, 0) every 0.02 s frame, one
# physics step per frame. Ours: a C# loop calling `CharacterController.Move` on each walker
# once per frame in the player started in batch mode (ControllerCourseBenchmark). Godot's:
# a GDScript loop calling `move_and_slide` (up +y, the default 45 degree floor) with the
# velocity of the same move, in every idle frame, in its release runtime (godot3-runner,
# under Xvfb started here, render loop and vsync off) and its server build (godot3-server),
# both with --fixed-fps 50. Both time the loop alone over the first FRAMES frames of a fresh
# process: the first frame's loop (compiled or parsed on first use) and the mean loop of the
# frames after it, by the wall clock and by the main thread's processor time (which a busy
# machine disturbs less). Every round starts every process anew. Ratios are Godot's
# milliseconds / ours, the ratio of moves per second (goal at least 1.5). Each run also says how many
# walkers ended on the ground and their mean x, to show both sides walked the course.
#
# Usage: controller-vs-godot.sh [--rounds R] [--record] [--force]
#   --rounds R   interleaved rounds (ours, the release runtime, the server build in turn), 5
#                by default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Dynamics/bullet/ControllerVsGodot.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
frames=${FRAMES:-300}
controllers=100

godot_prepare Runtime/Dynamics/bullet/ControllerCourseBenchmark controller_course.gd
printf '%s\n' '' '[physics]' '' 'common/physics_fps=50' '3d/physics_engine="Bullet"' >> "$work/project/project.godot"

godot_begin_rounds
# Appends "<round> <controllers> <side> <figure> <value>" for the first frame and the mean frame.
record_figures() {
  local round=$1 side=$2 first=$3 frame=$4 cpu=$5 grounded=$6 mean_x=$7
  godot_need_figures "round $round" "$side" "$first" "$frame" "$cpu" "$grounded" "$mean_x"
  godot_add_figures "$round" "$controllers" "$side" first_ms "$first" ms_per_frame "$frame" cpu_ms_per_frame "$cpu"
  echo "round $round, $side: first frame $first ms, $frame ms per frame ($cpu ms processor time) for" \
    "$controllers moves ($(awk -v ms="$frame" -v n="$controllers" 'BEGIN {printf "%.0f", n * 1000 / ms}') moves/s);" \
    "$grounded on the ground at the end, mean x $mean_x"
}

for round in $(seq "$rounds"); do
  godot_run_side ours timeout 600 "$program" --frames="$frames"
  record_figures "$round" ours "$(godot_figure first_ms "$output")" "$(godot_figure ms_per_frame "$output")" \
    "$(godot_figure cpu_ms_per_frame "$output")" "$(godot_figure grounded "$output")" \
    "$(godot_figure mean_x "$output")"
  for side in godot3-runner godot3-server; do
    godot_side_command "$side"
    godot_run_side "$side" env FRAMES="$frames" timeout 600 "${godot_command[@]}" --fixed-fps 50 \
      --path "$work/project" -s controller_course.gd
    record_figures "$round" "$side" "$(godot_figure godot_first_ms "$output")" \
      "$(godot_figure godot_ms_per_frame "$output")" "$(godot_figure godot_cpu_ms_per_frame "$output")" \
      "$(godot_figure godot_grounded "$output")" \
      "$(godot_figure godot_mean_x "$output")"
  done
done

csv="$build/ControllerVsGodot.csv"
python3 Tools/bench/compare-rounds.py "$results" "$csv" "$figure_header" calls
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Dynamics/bullet/ControllerVsGodot.csv"

#!/usr/bin/env bash
# Movie playback against Godot 3: the processor time that playing a video-only 640 x 360,
# 30 frames a second Ogg Theora movie in real time adds to an idle process. Ours:
# MoviePlayRun, a movie texture updated 60 times a second as the batch-mode player's frame
# does (decoding, conversion, upload to the null device). Godot's: a VideoPlayer with a
# VideoStreamTheora of the same file (play_movie.gd, 60 frames a second, low-processor
# mode) in its release runtime (godot3-runner, under Xvfb started here, render loop off)
# and its server build (godot3-server). Each side runs once idle and once playing, for the
# same time; the figure is the difference of the two processes' processor times. Every
# round is timed, the first (cold) one included, and the first round is also shown on its
# own. The movie (written by our test video writer) lasts two seconds longer than a run.
#
# Usage: movie-vs-godot.sh [--seconds S] [--rounds R] [--record] [--force]
#   --seconds S  length of each run (default 20)
#   --rounds R   interleaved rounds (ours, the release runtime, the server build), 5 by
#                default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Video/MoviePlayVsGodot.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
seconds=20
godot_own_option() {
  case $1 in
    --seconds) seconds=$2; godot_taken=2 ;;
    *) return 1 ;;
  esac
}
godot_parse_options "$@"

godot_prepare Runtime/Video/MoviePlayRun play_movie.gd
movie="$work/movie.ogv"
"$program" --write-movie "$movie" --seconds "$(awk -v s="$seconds" 'BEGIN {print s + 2}')"

godot_begin_rounds
limit=$(awk -v s="$seconds" 'BEGIN {print int(s) + 120}')
# Runs one side idle (empty movie path) or playing and appends "<round> <side> <playing> <cpu_ms>".
run_side() {
  local round=$1 side=$2 path=$3 playing=1
  shift 3
  [ -n "$path" ] || playing=0
  godot_processor_ms "$side" "$limit" MOVIE="$path" RUN_SECONDS="$seconds" "$@"
  echo "$round $side $playing $cpu" >> "$results"
  echo "round $round, $side, playing $playing: $cpu ms processor time"
}

for round in $(seq "$rounds"); do
  for path in "" "$movie"; do
    if [ -n "$path" ]; then
      run_side "$round" ours "$path" "$program" --movie "$path" --seconds "$seconds"
    else
      run_side "$round" ours "$path" "$program" --idle --seconds "$seconds"
    fi
    run_side "$round" godot3-runner "$path" godot3-runner "${godot_runner_flags[@]}" --path "$work/project" -s play_movie.gd
    run_side "$round" godot3-server "$path" godot3-server --no-window --path "$work/project" -s play_movie.gd
  done
done

csv="$build/MoviePlayVsGodot.csv"
python3 - "$results" "$csv" "$figure_header" "$seconds" <<'PY'
import sys

sys.path.insert(0, "Tools/bench")
from comparison import above_idle, print_sides, ratio_rows, write_csv

results, csv_path, header, seconds = sys.argv[1:5]
seconds = float(seconds)
# Processor seconds the movie adds over the run, per round.
above = above_idle(results, 1, 1000.0)

print(header)
print(f"a 640 x 360 video-only movie played for {seconds:g} s; processor seconds above idle, "
      "min/median/max over the rounds (first round apart)")
print_sides(above, 3)
rows = ratio_rows(above, 3, "at most 0.6")
write_csv(csv_path, header, [f"{seconds:g} s per run, processor seconds above idle"],
          "godot_build,rounds,ours_min,ours_median,ours_max,godot_min,godot_median,godot_max,"
          "ratio_min,ratio_median,ratio_max,first_round_ratio", rows)
PY
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Video/MoviePlayVsGodot.csv"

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
# Usage: movie-vs-godot.sh [--seconds S] [--rounds R] [--record]
#   --seconds S  length of each run (default 20)
#   --rounds R   interleaved rounds (ours, the release runtime, the server build), 5 by
#                default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Video/MoviePlayVsGodot.csv
#                (tracked); without it they go to the build folder only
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
python3 - "$results" "$csv" "$machine" "$commit" "$seconds" <<'PY'
import statistics
import sys

results, csv_path, machine, commit, seconds = sys.argv[1:6]
seconds = float(seconds)
cpu = {}
for line in open(results):
    round_, side, playing, value = line.split()
    cpu[(int(round_), side, int(playing))] = float(value)
rounds = sorted({key[0] for key in cpu})
sides = ["ours", "godot3-runner", "godot3-server"]
# Processor seconds the movie adds over the run, per round.
above = {side: {r: (cpu[(r, side, 1)] - cpu[(r, side, 0)]) / 1000.0 for r in rounds} for side in sides}


def spread(values):
    return min(values), statistics.median(values), max(values)


def fmt(triple):
    return "/".join(f"{v:.3f}" for v in triple)


print(f"machine: {machine}\ncommit: {commit}")
print(f"a 640 x 360 video-only movie played for {seconds:g} s; processor seconds above idle, "
      "min/median/max over the rounds (first round apart)")
for side in sides:
    print(f"    {side}: {fmt(spread(list(above[side].values())))} (first round {above[side][rounds[0]]:.3f})")
rows = []
for side in sides[1:]:
    ratios = [above["ours"][r] / above[side][r] for r in rounds if above[side][r] > 0]
    if not ratios:
        continue
    first = above["ours"][rounds[0]] / above[side][rounds[0]] if above[side][rounds[0]] > 0 else float("nan")
    print(f"ours / {side}: {fmt(spread(ratios))} (first round {first:.3f}; goal: at most 0.6)")
    rows.append([side, len(ratios), *spread(list(above["ours"].values())), *spread(list(above[side].values())),
                 *spread(ratios), first])
with open(csv_path, "w") as out:
    out.write(f"# machine: {machine}\n# commit: {commit}\n# {seconds:g} s per run, processor seconds above idle\n")
    out.write("godot_build,rounds,ours_min,ours_median,ours_max,godot_min,godot_median,godot_max,"
              "ratio_min,ratio_median,ratio_max,first_round_ratio\n")
    for row in rows:
        out.write(",".join(str(v) if isinstance(v, (int, str)) else f"{v:.4f}" for v in row) + "\n")
PY
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Video/MoviePlayVsGodot.csv"

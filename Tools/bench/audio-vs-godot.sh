#!/usr/bin/env bash
# Streamed audio against Godot 3: the processor time that looping streamed Ogg Vorbis
# voices add to an idle process. Ours: StreamedVoicesRun, the audio kit on its silent
# output (rendered into nothing in real time), updated 60 times a second. Godot's: as many
# AudioStreamPlayers of one looping AudioStreamOGGVorbis (play_voices.gd, 60 frames a
# second), on its dummy audio driver, which mixes in real time, in its release runtime
# (godot3-runner, under Xvfb started here, render loop off) and its server build
# (godot3-server). Each side runs once idle (no voices) and once with the voices, for the
# same time and the same Ogg file (written by our tone writer); the figure is the
# difference of the two processes' processor times, per second of audio. Every round is
# timed, the first (cold) one included, and the first round is also shown on its own.
# The floor of that work is measured in the same rounds: vorbisfile alone decoding the same
# file for as many voices and samples as they fall due in real time, with no output
# (StreamedVoicesRun --libvorbis, less its own run with no voices); ours is also given
# over it.
#
# Usage: audio-vs-godot.sh [--voices N] [--seconds S] [--rounds R] [--record] [--force]
#   --voices N   voices on each side (default 100)
#   --seconds S  length of each run (default 10)
#   --rounds R   interleaved rounds (ours, the floor, the release runtime, the server
#                build), 5 by default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Audio/openal/StreamedVoicesVsGodot.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
voices=100
seconds=10
godot_own_option() {
  case $1 in
    --voices) voices=$2; godot_taken=2 ;;
    --seconds) seconds=$2; godot_taken=2 ;;
    *) return 1 ;;
  esac
}
godot_parse_options "$@"

godot_prepare Runtime/Audio/openal/StreamedVoicesRun play_voices.gd
ogg="$work/voice.ogg"
"$program" --write-ogg "$ogg"

godot_begin_rounds
limit=$(awk -v s="$seconds" 'BEGIN {print int(s) + 120}')
# Runs one side with the given voice count and appends "<round> <side> <voices> <cpu_ms>".
run_side() {
  local round=$1 side=$2 count=$3
  shift 3
  godot_processor_ms "$side" "$limit" VOICES="$count" RUN_SECONDS="$seconds" OGG="$ogg" "$@"
  echo "$round $side $count $cpu" >> "$results"
  echo "round $round, $side, $count voices: $cpu ms processor time"
}

for round in $(seq "$rounds"); do
  for count in 0 "$voices"; do
    run_side "$round" ours "$count" "$program" --voices "$count" --seconds "$seconds"
    run_side "$round" libvorbis "$count" "$program" --libvorbis --voices "$count" --seconds "$seconds"
    run_side "$round" godot3-runner "$count" godot3-runner "${godot_runner_flags[@]}" --path "$work/project" -s play_voices.gd
    run_side "$round" godot3-server "$count" godot3-server --no-window --path "$work/project" -s play_voices.gd
  done
done

csv="$build/StreamedVoicesVsGodot.csv"
python3 - "$results" "$csv" "$figure_header" "$voices" "$seconds" <<'PY'
import sys

sys.path.insert(0, "Tools/bench")
from comparison import above_idle, fmt, print_sides, ratio_rows, spread, write_csv

results, csv_path, header, voices, seconds = sys.argv[1:6]
voices, seconds = int(voices), float(seconds)
# Processor milliseconds the voices add per second of audio, per round.
above = above_idle(results, voices, seconds)

print(header)
print(f"{voices} looping streamed Ogg voices for {seconds:g} s; processor ms above idle per second of audio, "
      "min/median/max over the rounds (first round apart)")
# The floor's figures, read as above_idle reads the sides'.
floor_runs = {}
for line in open(results):
    round_, side, count, value = line.split()
    if side == "libvorbis":
        floor_runs[(int(round_), int(count))] = float(value)
floor = {r: (floor_runs[(r, voices)] - floor_runs[(r, 0)]) / seconds for r, count in floor_runs if count == 0}
print_sides({**above, "libvorbis alone": floor}, 2)
rows = ratio_rows(above, 2, "at most 0.6")
# Ours over the floor, in the rows' form (its "godot_build" is the floor's name).
ours = above["ours"]
floor_ratios = [ours[r] / floor[r] for r in sorted(floor) if floor[r] > 0]
if floor_ratios:
    first = min(floor)
    print(f"ours / libvorbis alone: {fmt(spread(floor_ratios), 2)} (first round {ours[first] / floor[first]:.2f}; "
          "goal: at most 1.15)")
    rows.append(["libvorbis-alone", len(floor_ratios), *spread(list(ours.values())), *spread(list(floor.values())),
                 *spread(floor_ratios), ours[first] / floor[first]])
write_csv(csv_path, header, [f"{voices} voices, {seconds:g} s per run"],
          "godot_build,rounds,ours_min,ours_median,ours_max,godot_min,godot_median,godot_max,"
          "ratio_min,ratio_median,ratio_max,first_round_ratio", rows)
PY
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Audio/openal/StreamedVoicesVsGodot.csv"

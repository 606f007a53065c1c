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
#
# Usage: audio-vs-godot.sh [--voices N] [--seconds S] [--rounds R] [--record]
#   --voices N   voices on each side (default 100)
#   --seconds S  length of each run (default 10)
#   --rounds R   interleaved rounds (ours, the release runtime, the server build), 5 by
#                default; at least 5 with --record
#   --record     also write the figures to Benchmarks/Runtime/Audio/openal/StreamedVoicesVsGodot.csv
#                (tracked); without it they go to the build folder only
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
    run_side "$round" godot3-runner "$count" godot3-runner "${godot_runner_flags[@]}" --path "$work/project" -s play_voices.gd
    run_side "$round" godot3-server "$count" godot3-server --no-window --path "$work/project" -s play_voices.gd
  done
done

csv="$build/StreamedVoicesVsGodot.csv"
python3 - "$results" "$csv" "$machine" "$commit" "$voices" "$seconds" <<'PY'
import statistics
import sys

results, csv_path, machine, commit, voices, seconds = sys.argv[1:7]
voices, seconds = int(voices), float(seconds)
cpu = {}
for line in open(results):
    round_, side, count, value = line.split()
    cpu[(int(round_), side, int(count))] = float(value)
rounds = sorted({key[0] for key in cpu})
# Processor milliseconds the voices add per second of audio, per round.
above = {side: {r: (cpu[(r, side, voices)] - cpu[(r, side, 0)]) / seconds for r in rounds}
         for side in ["ours", "godot3-runner", "godot3-server"]}


def spread(values):
    return min(values), statistics.median(values), max(values)


def fmt(triple):
    return "/".join(f"{v:.2f}" for v in triple)


print(f"machine: {machine}\ncommit: {commit}")
print(f"{voices} looping streamed Ogg voices for {seconds:g} s; processor ms above idle per second of audio, "
      "min/median/max over the rounds (first round apart)")
rows = []
for side in above:
    values = list(above[side].values())
    print(f"    {side}: {fmt(spread(values))} (first round {above[side][rounds[0]]:.2f})")
for side in ["godot3-runner", "godot3-server"]:
    ratios = [above["ours"][r] / above[side][r] for r in rounds if above[side][r] > 0]
    if not ratios:
        continue
    first = above["ours"][rounds[0]] / above[side][rounds[0]] if above[side][rounds[0]] > 0 else float("nan")
    print(f"ours / {side}: {fmt(spread(ratios))} (first round {first:.2f}; goal: at most 0.6)")
    rows.append([side, len(ratios), *spread(list(above["ours"].values())), *spread(list(above[side].values())),
                 *spread(ratios), first])
with open(csv_path, "w") as out:
    out.write(f"# machine: {machine}\n# commit: {commit}\n# {voices} voices, {seconds:g} s per run\n")
    out.write("godot_build,rounds,ours_min,ours_median,ours_max,godot_min,godot_median,godot_max,"
              "ratio_min,ratio_median,ratio_max,first_round_ratio\n")
    for row in rows:
        out.write(",".join(str(v) if isinstance(v, (int, str)) else f"{v:.4f}" for v in row) + "\n")
PY
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Audio/openal/StreamedVoicesVsGodot.csv"

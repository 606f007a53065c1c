#!/usr/bin/env bash
# PNG and JPEG decoding against Godot 3: our decoders (ImageDecodeBenchmark --time-files)
# beside Image.load_png_from_buffer / load_jpg_from_buffer (decode_images.gd) in Godot's
# release runtime (godot3-runner, under Xvfb started here) and its server build
# (godot3-server), on the same 1024×1024 files (RGB PNG, RGBA PNG, JPEG, written by the
# benchmark program). Each process decodes each file REPS times; its first decode is timed
# apart ("first"), the median of the others is the warm figure. The sides are interleaved
# round by round.
#
# Usage: image-decode-vs-godot.sh [--rounds R] [--reps N] [--record] [--force]
#   --rounds R   interleaved rounds, 5 by default; at least 5 with --record
#   --reps N     decodes of each file per process (default 10)
#   --record     also write the figures to Benchmarks/Runtime/Graphics/ImageDecodeVsGodot.csv
#                (tracked); without it they go to the build folder only
#   --force      with --record, record even on busy cores (the figure file says so)
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
reps=10
godot_own_option() {
  case $1 in
    --reps) reps=$2; godot_taken=2 ;;
    *) return 1 ;;
  esac
}
godot_parse_options "$@"

godot_prepare Runtime/Graphics/ImageDecodeBenchmark decode_images.gd
mkdir -p "$work/images"
"$program" --write-images "$work/images"

godot_begin_rounds
# Runs one side and appends "<round> <side> <file> <ms...>" for each file it decoded.
run_side() {
  local round=$1 side=$2
  shift 2
  godot_run_side "$side" env FOLDER="$work/images" REPS="$reps" timeout 300 "$@"
  if [ "$side" = ours ]; then
    output=$(sed 's/^/decode /' <<< "$output")
  fi
  grep '^decode ' <<< "$output" | sed "s/^decode /$round $side /" >> "$results"
  echo "round $round, $side done"
}

for round in $(seq "$rounds"); do
  run_side "$round" ours "$program" --time-files "$work/images" "$reps"
  run_side "$round" godot3-runner godot3-runner "${godot_runner_flags[@]}" --path "$work/project" -s decode_images.gd
  run_side "$round" godot3-server godot3-server --no-window --path "$work/project" -s decode_images.gd
done

csv="$build/ImageDecodeVsGodot.csv"
python3 - "$results" "$csv" "$figure_header" <<'PY'
import statistics
import sys

sys.path.insert(0, "Tools/bench")
from comparison import GODOT_SIDES, SIDES, fmt, spread, write_csv

results, csv_path, header = sys.argv[1:4]
first, warm = {}, {}
for line in open(results):
    fields = line.split()
    round_, side, name, times = int(fields[0]), fields[1], fields[2], [float(v) for v in fields[3:]]
    first[(round_, side, name)] = times[0]
    warm[(round_, side, name)] = statistics.median(times[1:]) if len(times) > 1 else times[0]
rounds = sorted({key[0] for key in first})
goals = {"rgb.png": 0.9, "rgba.png": 0.9, "photo.jpg": 2.5}

rows = []
print(header)
for name, goal in goals.items():
    for label, table in (("first decode", first), ("warm decode", warm)):
        sides = {side: [table[(r, side, name)] for r in rounds] for side in SIDES}
        ratio = {side: [table[(r, side, name)] / table[(r, "ours", name)] for r in rounds] for side in GODOT_SIDES}
        runner = statistics.median(ratio["godot3-runner"])
        met = "yes" if runner >= goal else "no"
        print(f"{name} {label}: ours {fmt(spread(sides['ours']))} ms, godot3-runner {fmt(spread(sides['godot3-runner']))} ms,"
              f" godot3-server {fmt(spread(sides['godot3-server']))} ms; speed vs runner {fmt(spread(ratio['godot3-runner']))},"
              f" vs server {fmt(spread(ratio['godot3-server']))} (goal >= {goal}: {met})")
        rows.append([name, label, fmt(spread(sides["ours"])), fmt(spread(sides["godot3-runner"])),
                     fmt(spread(sides["godot3-server"])), fmt(spread(ratio["godot3-runner"])),
                     fmt(spread(ratio["godot3-server"])), f">= {goal}", met])
write_csv(csv_path, header, [
                     f"{len(rounds)} interleaved rounds; ms min/median/max over the rounds; speed ratio = Godot ms / our ms"],
          "file,figure,ours_ms,godot3_runner_ms,godot3_server_ms,ratio_runner,ratio_server,goal,met", rows)
PY
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Graphics/ImageDecodeVsGodot.csv"

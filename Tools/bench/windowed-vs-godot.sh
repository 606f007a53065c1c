#!/usr/bin/env bash
# The windowed player beside Godot 3's release runtime (godot3-runner), both in a 640x480
# window on one Xvfb, vertical sync off on both sides (Mesa's vblank_mode=0 as well):
#
# - quads: 2 000 vertex-coloured quads drawn every frame, ours with the GL class from one
#   C# behaviour, Godot with ImmediateGeometry from GDScript, unshaded; no target frame
#   rate. Frames per second over 5 s after a 1 s warm-up (goal: ours at least 1.5x).
# - first frame: process start to the first presented frame of a one-object game (ours:
#   the start of the second frame's Update, which follows the first present, so ours is
#   counted late rather than early; Godot: the first "frame_post_draw", after its swap).
#   The first run of each kind is shown on its own, since it may find less in the page
#   cache (goal: ours at most 0.8x).
# - pacing (ours only): periods between Updates at a target of 60 frames per second over
#   300 frames (goal: mean between 1/60 s - 1 ms and 1/60 s + 0.5 ms; spread reported),
#   then the processor time of 10 s with the window inactive and run-in-background off
#   (goal: below 1 % of one core).
#
# Godot runs with both its GLES2 and GLES3 drivers; each figure is compared with the faster
# of the two. The runs alternate round after round, the order turning each round.
#
#   bash Tools/bench/windowed-vs-godot.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds (default 5; at least 5 for figures worth recording)
# --record     also writes the figures, the machine and the commit to
#              Benchmarks/PlatformDependent/WinPlayer/Player/WindowedVsGodot.txt
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our player comes from the optimised build tree build/bench (BUILD_DIR overrides it).
# Godot is a benchmark tool here only: godot3-runner is installed when missing.
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=Tools/bench/windowed

godot_setup "$build" QuarnPlayer
cmake --build "$build" --target WriteDataFolder -j "${JOBS:-4}" >/dev/null
# A screen larger than the windows: a window as large as the screen would be shrunk.
godot_start_xvfb 1280x1024

# Our three games: the same one-object scene with a different behaviour.
for game in QuadStorm FirstFrame Pacer; do
  background=true
  # The pacer's window must pause when it loses the focus.
  [ "$game" = Pacer ] && background=false
  sed -e "s/\"QuadStorm\"/\"$game\"/g" -e "s/\"runInBackground\": true/\"runInBackground\": $background/" \
      "$here/WindowedScene.json" > "$work/$game.json"
  godot_our_game "$work/ours-$game" "$work/$game.json" WindowedBench.dll "$here/WindowedBench.cs"
done
# Godot's two projects, each with its scene as the main scene.
for game in quad_storm first_frame; do
  godot_scene_project "$here/godot" "$game" "$work/godot-$game" 640 480
done

figures="$root/Benchmarks/PlatformDependent/WinPlayer/Player/WindowedVsGodot.txt"
[ "$record" = 1 ] || figures=""
godot_version=$(godot3-runner --version 2>/dev/null | tail -n 1 || true)

godot_figure_header
python3 "$here/run_rounds.py" "$rounds" "$work" "$figure_header" "$godot_version" "$figures"

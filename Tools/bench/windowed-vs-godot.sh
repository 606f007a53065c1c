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
#   bash Tools/bench/windowed-vs-godot.sh [--rounds N] [--record]
#
# --rounds N   rounds (default 5; at least 5 for figures worth recording)
# --record     also writes the figures, the machine and the commit to
#              Benchmarks/PlatformDependent/WinPlayer/Player/WindowedVsGodot.txt
#
# Our player comes from the optimised build tree build/bench (BUILD_DIR overrides it).
# Godot is a benchmark tool here only: godot3-runner is installed when missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
rounds=5
record=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
    --record) record=1; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "--rounds needs a positive number" >&2; exit 2; }
if [ "$record" = 1 ] && [ "$rounds" -lt 5 ]; then
  echo "--record needs at least 5 rounds" >&2; exit 2
fi
build=${BUILD_DIR:-build/bench}
here=Tools/bench/windowed

source Tools/bench/godot-setup.sh
godot_setup "$build" QuarnPlayer
cmake --build "$build" --target WriteDataFolder -j "${JOBS:-4}" >/dev/null
machine=$(godot_machine)
# A screen larger than the windows: a window as large as the screen would be shrunk.
godot_start_xvfb 1280x1024

# Our three games: the same one-object scene with a different behaviour.
for game in QuadStorm FirstFrame Pacer; do
  folder="$work/ours-$game"
  data="$folder/QuarnPlayer_Data"
  mkdir -p "$data/Assemblies"
  cp "$build/bin/QuarnPlayer" "$build/bin/CrashNotifier" "$folder/"
  cp -a "$build/bin/QuarnPlayer_Data/quarn" "$build/bin/QuarnPlayer_Data/lib" "$build/bin/QuarnPlayer_Data/etc" "$data/"
  mcs -nologo -target:library -r:"$build/Managed/QuarnEngine.dll" \
      -out:"$data/Assemblies/WindowedBench.dll" "$here/WindowedBench.cs"
  background=true
  # The pacer's window must pause when it loses the focus.
  [ "$game" = Pacer ] && background=false
  sed -e "s/\"QuadStorm\"/\"$game\"/g" -e "s/\"runInBackground\": true/\"runInBackground\": $background/" \
      "$here/WindowedScene.json" > "$work/$game.json"
  "$build/Tools/DataWriter/WriteDataFolder/WriteDataFolder" "$work/$game.json" "$data" >/dev/null
done
# Godot's two projects, each with its scene as the main scene.
for game in quad_storm first_frame; do
  project="$work/godot-$game"
  mkdir -p "$project"
  cp "$here/godot/$game.gd" "$here/godot/$game.tscn" "$project/"
  printf '%s\n' 'config_version=4' '' '[application]' '' "run/main_scene=\"res://$game.tscn\"" '' \
    '[display]' '' 'window/vsync/use_vsync=false' 'window/size/width=640' 'window/size/height=480' \
    > "$project/project.godot"
done

figures="$root/Benchmarks/PlatformDependent/WinPlayer/Player/WindowedVsGodot.txt"
[ "$record" = 1 ] || figures=""
commit="$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . ':!Benchmarks' || echo ' (with uncommitted changes)')"
godot_version=$(godot3-runner --version 2>/dev/null | tail -n 1 || true)

python3 "$here/run_rounds.py" "$rounds" "$work" "$commit" "$machine" "$godot_version" "$figures"

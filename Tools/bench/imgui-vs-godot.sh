#!/usr/bin/env bash
# The immediate-mode GUI against Godot 3: one script's "OnGUI" with 1 000 GUI.Labels and
# 100 GUI.Buttons at fixed rectangles in the built-in skin, 1024x768 on Xvfb over llvmpipe,
# vsync off, against godot3-runner (GLES3 and GLES2 both reported) drawing the same each
# frame from one Control's _draw (1 000 draw_string, 100 draw_style_box + draw_string,
# update() every frame, a DynamicFont of the same face and size), with Godot's retained
# Labels and Buttons reported beside it, and both sides with 100 labels changing their
# text every frame (Tools/bench/imgui: make_scene.py writes our game, GUIBench.cs is its
# script, godot/imgui.gd builds Godot's):
#   - frames a second over 5 s after a 2 s warm-up; goal: ours at least 1x the faster
#     Godot driver's _draw;
#   - draw calls a frame of each side and form (reported, no goal): the glDraw* calls of one
#     run of 100 frames under apitrace, divided by its frames, counted once after the rounds;
#   - peak resident memory of both after 10 000 frames (goal: ours at most Godot's), and
#     ours with changing texts after 10 000 frames within 1 MB of after 1 000 (the text
#     cache evicts).
# The frame-rate runs alternate round after round, the order turning each round; the first
# round is timed too. The memory runs do not depend on the machine's pace and run once, after
# the rounds. Ratios go to ImmediateGUIVsGodot.csv in the build folder.
#
#   bash Tools/bench/imgui-vs-godot.sh [--rounds N] [--record] [--force]
#
# IMGUI_BENCH_SKIP_MEMORY=1 leaves out the memory runs (10 000 frames each) for a quick look
# at the frame rates; it cannot be combined with --record.
#
# Our player comes from the optimised build tree build/bench (BUILD_DIR overrides it). Godot
# and apitrace are benchmark tools here only: godot3-runner and apitrace are installed when
# missing.
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
if [ "${IMGUI_BENCH_SKIP_MEMORY:-0}" = 1 ] && [ "$record" = 1 ]; then
  echo "--record needs the memory runs: unset IMGUI_BENCH_SKIP_MEMORY" >&2
  exit 2
fi
build=${BUILD_DIR:-build/bench}
here=Tools/bench/imgui
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}

godot_setup "$build" QuarnPlayer
godot_install_apitrace
cmake --build "$build" --target WriteDataFolder -j "${JOBS:-4}" >/dev/null
godot_start_xvfb 1280x1024

python3 "$here/make_scene.py" "$work/imgui.json"
godot_our_game "$work/ours" "$work/imgui.json" GUIBench.dll "$here/GUIBench.cs" Tools/bench/FrameRateMeasure.cs
godot_scene_project "$here/godot" imgui "$work/godot-imgui" 1024 768
cp Tools/bench/process_stats.gd "$work/godot-imgui/"

godot_version=$(godot3-runner --version 2>/dev/null | tail -n 1 || true)
godot_figure_header
csv="$build/ImmediateGUIVsGodot.csv"
python3 "$here/run_rounds.py" "$rounds" "$work" "$figure_header" "$godot_version" "$csv"
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Gui/ImmediateGUIVsGodot.csv"

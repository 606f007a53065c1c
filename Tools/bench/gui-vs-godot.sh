#!/usr/bin/env bash
# The retained GUI: 1 000 pixel-correct GUI texts of 20 characters in the default font
# (DejaVu Sans Bold at 16 pixels) and 100 GUI textures over an empty scene, drawn by one
# camera's GUI layer, 1024x768, vsync off, in our windowed player beside Godot 3's release
# runtime (godot3-runner; 1 000 Labels in a DynamicFont of the same face and size and 100
# TextureRects, the same places, GLES2 and GLES3 drivers), on one Xvfb on Mesa llvmpipe with
# the same LP_NUM_THREADS (Tools/bench/gui: GuiBench.cs makes our screen, godot/gui.gd
# Godot's). Frames per second over 5 s after a 1 s warm-up; the draw calls a frame of each
# side are its glDraw* calls under apitrace over the frames it reports, in one more run.
# Goal: ours at least 1x the faster Godot driver.
#
#   bash Tools/bench/gui-vs-godot.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds (default 5; at least 5 for figures worth recording); the runs
#              alternate round after round, the order turning each round, and the first
#              round's figures are shown on their own
# --record     also writes the figures, the machine and the commit to
#              Benchmarks/Runtime/Camera/GuiVsGodot.txt
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our player comes from the optimised build tree build/bench (BUILD_DIR overrides it). Godot
# and apitrace are benchmark tools here only: godot3-runner and apitrace are installed when
# missing.
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=Tools/bench/gui
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}

godot_setup "$build" QuarnPlayer
godot_install_apitrace
cmake --build "$build" --target WriteDataFolder -j "${JOBS:-4}" >/dev/null
godot_start_xvfb 1280x1024

godot_our_game "$work/ours" "$here/GuiScene.json" GuiBench.dll "$here/GuiBench.cs" Tools/bench/FrameRateMeasure.cs
godot_scene_project "$here/godot" gui "$work/godot-gui" 1024 768

figures="$root/Benchmarks/Runtime/Camera/GuiVsGodot.txt"
[ "$record" = 1 ] || figures=""
godot_version=$(godot3-runner --version 2>/dev/null | tail -n 1 || true)

godot_figure_header
python3 "$here/run_rounds.py" "$rounds" "$work" "$figure_header" "$godot_version" "$figures"

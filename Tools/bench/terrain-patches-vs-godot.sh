#!/usr/bin/env bash
# Terrain patches alone: a 513 x 513 terrain of 1024 x 200 x 1024 with four splat layers,
# drawn in an 800 x 600 window (vsync off) while the camera flies a fixed loop low over the
# hills, one step a frame. Ours: our patch renderer with the built-in vertex-lit splat
# shaders on our OpenGL device (Benchmarks/Runtime/Terrain/TerrainPatchFrameRate.cpp).
# Godot 3's release runtime (godot3-runner, GLES3 and GLES2 drivers): the same heights as one
# MeshInstance, the splat layers baked into its albedo texture, lit at the vertices by the
# same ambient light and sun, the camera on the same frames
# (Tools/bench/terrain_patches/godot). Everything runs on one Xvfb on Mesa llvmpipe with
# the same LP_NUM_THREADS. Every frame of the flight is timed, the first ones too (ours
# builds its first patch meshes there); figures are frames a second. No goal: the goal of
# 1.5x the faster Godot driver is the whole terrain's, with details and trees.
#
#   bash Tools/bench/terrain-patches-vs-godot.sh [--rounds N] [--frames F] [--record] [--force]
#
# --rounds N   rounds (default 5; at least 5 for figures worth recording); the runs
#              alternate round after round, the order turning each round, and the first
#              round's figures are shown on their own
# --frames F   frames of the flight (default 600, one loop)
# --record     also writes the figures, the machine and the commit to
#              Benchmarks/Runtime/Terrain/TerrainPatchesVsGodot.txt
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our program comes from the optimised build tree build/bench (BUILD_DIR overrides it).
# Godot is a benchmark tool here only: godot3-runner is installed when missing.
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
frames=600
godot_own_option() {
  case $1 in
    --frames) frames=${2:?--frames needs a number}; godot_taken=2 ;;
    *) return 1 ;;
  esac
}
godot_parse_options "$@"
[[ "$frames" =~ ^[1-9][0-9]*$ ]] || { echo "--frames needs a positive number" >&2; exit 2; }
build=${BUILD_DIR:-build/bench}
here=Tools/bench/terrain_patches

export LP_NUM_THREADS=${LP_NUM_THREADS:-4}
godot_setup "$build" TerrainPatchFrameRate
program=$(find "$build/Benchmarks" -type f -executable -name TerrainPatchFrameRate | head -n 1)
[ -n "$program" ] || { echo "no TerrainPatchFrameRate in $build" >&2; exit 1; }
mkdir -p "$work/data"
"$program" --write-godot "$work/data" --frames "$frames"
godot_scene_project "$here/godot" terrain_patches "$work/godot-terrain_patches" 800 600
cp "$here/godot/terrain_mesh.gd" "$work/godot-terrain_patches/"
godot_start_xvfb 1280x1024

figures="$root/Benchmarks/Runtime/Terrain/TerrainPatchesVsGodot.txt"
[ "$record" = 1 ] || figures=""
godot_version=$(godot3-runner --version 2>/dev/null | tail -n 1 || true)

godot_figure_header
python3 "$here/run_rounds.py" "$rounds" "$work" "$program" "$frames" "$figure_header" "$godot_version" "$figures"

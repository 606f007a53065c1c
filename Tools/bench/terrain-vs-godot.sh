#!/usr/bin/env bash
# The whole terrain: a 513 x 513 terrain of 1024 x 200 x 1024 with four splat layers, 10 000
# trees of two prototypes and grass over a quarter of it, drawn in an 800 x 600 window (vsync
# off) while the camera flies a loop low over the hills once in 20 s. Ours: our patch,
# detail and tree renderers with the built-in shaders on our OpenGL device, as the terrain
# component drives them with its defaults (Benchmarks/Runtime/Terrain/TerrainFrameRate.cpp),
# and again with every tree a mesh (billboard distance = tree distance: Godot's equal
# work). Godot 3's release runtime (godot3-runner, GLES3 and GLES2 drivers): the same
# heights as one MeshInstance with the splat colours baked into its texture, the same trees
# as a MultiMesh of the same tree mesh, and the grass ours draws in range as a MultiMesh of
# quads a detail patch, lit by the same ambient light and sun, the camera on the same loop
# (Tools/bench/terrain/godot). Everything runs on one Xvfb on Mesa llvmpipe with the same
# LP_NUM_THREADS. Every frame is timed, the first ones too; figures are frames a second,
# goal: ours at least 1.5x the faster Godot driver. Reported beside it: ours with every tree
# a mesh, our frame split (patches, details, trees, imposters, the rest), detail meshes
# generated a second during the flight, and each run's peak resident memory. Ratios go to
# TerrainVsGodot.csv in the build folder.
#
#   bash Tools/bench/terrain-vs-godot.sh [--rounds N] [--frames F] [--record] [--force]
#
# --rounds N   rounds (default 5; at least 5 for figures worth recording); the runs
#              alternate round after round, the order turning each round, and the first
#              round's figures are shown on their own
# --frames F   the loop flown in F frames, one step a frame, instead of in 20 s
# --record     also copies the figures to Benchmarks/Runtime/Terrain/TerrainVsGodot.csv
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our program comes from the optimised build tree build/bench (BUILD_DIR overrides it).
# Godot is a benchmark tool here only: godot3-runner is installed when missing.
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
frames=0
godot_own_option() {
  case $1 in
    --frames)
      frames=${2:?--frames needs a number}; godot_taken=2
      [[ "$frames" =~ ^[1-9][0-9]*$ ]] || { echo "--frames needs a positive number" >&2; exit 2; } ;;
    *) return 1 ;;
  esac
}
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=Tools/bench/terrain

export LP_NUM_THREADS=${LP_NUM_THREADS:-4}
godot_setup "$build" TerrainFrameRate
program=$(find "$build/Benchmarks" -type f -executable -name TerrainFrameRate | head -n 1)
[ -n "$program" ] || { echo "no TerrainFrameRate in $build" >&2; exit 1; }
mkdir -p "$work/data"
"$program" --write-godot "$work/data"
godot_scene_project "$here/godot" terrain "$work/godot-terrain" 800 600
cp Tools/bench/terrain_patches/godot/terrain_mesh.gd "$work/godot-terrain/"
godot_start_xvfb 1280x1024

godot_version=$(godot3-runner --version 2>/dev/null | tail -n 1 || true)
godot_figure_header
csv="$build/TerrainVsGodot.csv"
python3 "$here/run_rounds.py" "$rounds" "$work" "$program" "$frames" "$figure_header" "$godot_version" "$csv"
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Terrain/TerrainVsGodot.csv"

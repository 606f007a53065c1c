#!/usr/bin/env bash
# Skinned meshes against Godot 3: 100 skinned meshes of 2 000 vertices (16 bones each, four
# weights a vertex, the same looping clip, one vertex-lit material), 800x600, vsync off
# (Tools/bench/skinning: make_scene.py writes our game, godot/skinning.gd builds Godot's: a
# Skeleton, a MeshInstance and an AnimationPlayer per mesh). Our windowed player against the
# release runtime godot3-runner (GLES3 and GLES2 both reported) on one Xvfb with the same
# LP_NUM_THREADS, frames a second over 5 s after a 2.5 s warm-up; goal: ours at least 1.5x
# the faster Godot driver. Debian 12's Godot 3.2 has no software-skinning setting: both its
# drivers skin in the vertex shader, which llvmpipe runs on the processor.
# The runs alternate round after round, the order turning each round; the first round is
# timed too and shown apart. Ratios go to SkinningVsGodot.csv in the build folder.
#
#   bash Tools/bench/skinning-vs-godot.sh [--meshes N] [--rounds N] [--record] [--force]
#
# --meshes N   skinned meshes on each side (default 100)
# --rounds N   rounds (default 5; at least 5 for figures worth recording)
# --record     also copies the figures to Benchmarks/Runtime/Filters/Deformation/SkinningVsGodot.csv
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our player comes from the optimised build tree build/bench (BUILD_DIR overrides it). Godot
# is a benchmark tool here only: godot3-runner is installed when missing.
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
meshes=100
godot_own_option() {
  case $1 in
    --meshes) meshes=$2; godot_taken=2 ;;
    *) return 1 ;;
  esac
}
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=Tools/bench/skinning
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}

godot_setup "$build" QuarnPlayer
cmake --build "$build" --target WriteDataFolder -j "${JOBS:-4}" >/dev/null
godot_start_xvfb 1280x1024

python3 "$here/make_scene.py" "$meshes" "$work/skinning.json"
godot_our_game "$work/ours" "$work/skinning.json" SkinningBench.dll "$here/SkinningBench.cs" Tools/bench/FrameRateMeasure.cs
godot_scene_project "$here/godot" skinning "$work/godot-skinning" 800 600

godot_version=$(godot3-runner --version 2>/dev/null | tail -n 1 || true)
godot_figure_header
csv="$build/SkinningVsGodot.csv"
python3 "$here/run_rounds.py" "$rounds" "$meshes" "$work" "$figure_header" "$godot_version" "$csv"
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Filters/Deformation/SkinningVsGodot.csv"

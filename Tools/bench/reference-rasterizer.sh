#!/usr/bin/env bash
# The Direct3D 9 stand-in's reference rasteriser against Mesa's llvmpipe through the OpenGL
# device, three figures:
#
# - frame: the demo's first level at 800 x 600 (quality "Fast", as the state-cache figure
#   draws it) in players without a display on the reference rasteriser, on llvmpipe with
#   LP_NUM_THREADS=1 and on llvmpipe with its default threads, interleaved round after
#   round: milliseconds per frame, the frame time ratio to single-threaded llvmpipe (goal:
#   at most 10x) and the rasteriser's time by stage (vertex, set-up, pixel, output)
#   (Benchmarks/PlatformDependent/ReferenceRasterizer/ReferenceFrameBenchmark.cpp);
# - fill: a full-screen textured, fogged, blended quad through the texture stages and
#   through a ps_2_0 program, pixels per second beside single-threaded llvmpipe on the same
#   quad (ReferenceFillBenchmark.cpp beside it);
# - windowed: the frame figure again with every player in a window on one Xvfb, as frames
#   per second on both devices.
#
#   bash Tools/bench/reference-rasterizer.sh [--rounds N] [--frames F] [--record] [--force]
#
# --rounds N   rounds of the frame figures (default 3)
# --frames F   frames timed per player after two warm-up frames (default 5)
# --record     also writes each program's figures beside its source
# --force      with --record, record even on busy cores (the figure files say so)
#
# The programs come from the optimised build tree build/bench (BUILD_DIR overrides it).
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
rounds=3
frames=5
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
programs="$build/Benchmarks/PlatformDependent/ReferenceRasterizer"

options=()
if [ "$record" = 1 ]; then options+=(--record); fi
if [ "$force" = 1 ]; then options+=(--force); fi
cmake --build "$build" --target ReferenceFillBenchmark ReferenceFrameBenchmark -j "${JOBS:-4}" >/dev/null

echo "== fill: 800 x 600 quad, textured, fogged, blended =="
"$programs/ReferenceFillBenchmark" "${options[@]+"${options[@]}"}"

echo
echo "== frame: the demo's first level at 800 x 600, no display =="
"$programs/ReferenceFrameBenchmark" --rounds="$rounds" --frames="$frames" "${options[@]+"${options[@]}"}"

echo
echo "== windowed: the same frames presented into windows on Xvfb =="
command -v Xvfb >/dev/null || bash Tools/install-packages.sh
godot_start_xvfb 1280x1024
"$programs/ReferenceFrameBenchmark" --windowed --rounds="$rounds" --frames="$frames" \
  "${options[@]+"${options[@]}"}"

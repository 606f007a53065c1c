#!/usr/bin/env bash
# What image filters add to a frame: the 1 000 lit cubes of lit-cubes-vs-godot.sh's
# "vertex" scene (every light at the vertices, 800x600, vsync off) drawn plainly, through
# one "OnRenderImage" filter blitting with a colour-matrix material, and through three,
# in our windowed player on Xvfb and Mesa llvmpipe with the same LP_NUM_THREADS, on each
# render-texture path: pixel buffers copied into the texture (the default driver rules)
# and framebuffer objects (QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS=yes). Frames per
# second over 5 s after a 1 s warm-up, first runs shown, and the frame time each filter
# chain adds (with the filters - without).
#
#   bash Tools/bench/image-filter-chain.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds (default 5); the runs alternate round after round, the order
#              turning each round
# --record     also writes the figures, the machine and the commit to
#              Benchmarks/Runtime/Camera/ImageFilterChain.txt
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our player comes from the optimised build tree build/bench (BUILD_DIR overrides it).
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=Tools/bench/lit_cubes
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}

godot_setup "$build" QuarnPlayer
cmake --build "$build" --target WriteDataFolder -j "${JOBS:-4}" >/dev/null
godot_start_xvfb 1280x1024

for game in LitCubesVertex LitCubesFilterOne LitCubesFilterThree; do
  sed -e "s/\"LitCubesVertex\"/\"$game\"/g" "$here/LitCubesScene.json" > "$work/$game.json"
  godot_our_game "$work/ours-$game" "$work/$game.json" LitCubesBench.dll "$here/LitCubesBench.cs"
done

figures="$root/Benchmarks/Runtime/Camera/ImageFilterChain.txt"
[ "$record" = 1 ] || figures=""

godot_figure_header
python3 "$here/run_filter_rounds.py" "$rounds" "$work" "$figure_header" "$figures"

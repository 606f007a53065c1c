#!/usr/bin/env bash
# What image filters add to a frame: the 1 000 lit cubes of lit-cubes-vs-godot.sh's
# "vertex" scene (every light at the vertices, 800x600, vsync off) drawn plainly, through
# one "OnRenderImage" filter blitting with a colour-matrix material, and through three,
# in our windowed player on Xvfb and Mesa llvmpipe with the same LP_NUM_THREADS, on each
# render-texture path: pixel buffers copied into the texture (the default driver rules)
# and framebuffer objects (QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS=yes). Beside it the
# plain OpenGL program PlainFilterChain draws the same scene and takes the same steps by
# the same mechanism on each path (the scene into a pixel buffer of a context sharing the
# window's objects and copied into a rectangle texture, or into a framebuffer object of
# that texture; then a full-screen quad per filter with the colour matrix's texture stage),
# through 0, 1 and 3 filters. Frames per second over 5 s after a 1 s warm-up, first runs
# shown, and the frame time each chain adds (with the filters - without), ours against
# the plain program's. Goal: ours at most 1.1x the plain program's added time with one
# filter on each path; three filters reported.
#
#   bash Tools/bench/image-filter-chain.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds (default 5); the runs alternate round after round, the order
#              turning each round
# --record     also writes the figures, the machine and the commit to
#              Benchmarks/Runtime/Camera/ImageFilterChain.txt
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our player and the plain program come from the optimised build tree build/bench
# (BUILD_DIR overrides it).
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
source "$(dirname "$0")/lit_cubes/games.sh"
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=$lit_cubes_dir

lit_cubes_setup PlainFilterChain
lit_cubes_games LitCubesVertex LitCubesFilterOne LitCubesFilterThree
plain=$(find "$build/Benchmarks" -type f -executable -name PlainFilterChain | head -n 1)

figures="$root/Benchmarks/Runtime/Camera/ImageFilterChain.txt"
[ "$record" = 1 ] || figures=""

godot_figure_header
python3 "$here/run_filter_rounds.py" "$rounds" "$work" "$plain" "$figure_header" "$figures"

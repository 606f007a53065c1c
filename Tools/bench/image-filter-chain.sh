#!/usr/bin/env bash
# What image filters add to a frame: the 1 000 lit cubes of lit-cubes-vs-godot.sh's
# "vertex" scene (every light at the vertices, 800x600, vsync off) drawn through one and
# through three "OnRenderImage" filters blitting with a colour-matrix material, in our
# windowed player on Xvfb and Mesa llvmpipe with the same LP_NUM_THREADS, on each
# render-texture path: pixel buffers copied into the texture (the default driver rules)
# and framebuffer objects (QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS=yes). Beside it the
# plain OpenGL program PlainFilterChain draws the same scene and takes the same steps by
# the same mechanism on each path (the scene into a pixel buffer of a context sharing the
# window's objects and copied into a rectangle texture, or into a framebuffer object of
# that texture; then a full-screen quad per filter with the colour matrix's texture stage).
# Every run, ours and the plain program's, switches its filters on and off every half
# second over 8 s after a 1 s warm-up and prints the frames a second with and without
# them: the frame time the chain adds is the difference within the run, so the pace of a
# shared machine drifting between runs does not enter it. First runs shown. Goal: ours at
# most 1.1x the plain program's added time with one filter on each path; three filters
# reported.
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
lit_cubes_games LitCubesFilterOne LitCubesFilterThree
plain=$(find "$build/Benchmarks" -type f -executable -name PlainFilterChain | head -n 1)

figures="$root/Benchmarks/Runtime/Camera/ImageFilterChain.txt"
[ "$record" = 1 ] || figures=""

godot_figure_header
python3 "$here/run_filter_rounds.py" "$rounds" "$work" "$plain" "$figure_header" "$figures"

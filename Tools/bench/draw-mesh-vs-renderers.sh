#!/usr/bin/env bash
# One-frame mesh draws against renderers: the 1 000 lit cubes of lit-cubes-vs-godot.sh's
# "vertex" scene (every light at the vertices, 800x600, vsync off), once as 1 000 mesh
# renderers and once as 1 000 Graphics.DrawMesh calls a frame from one script (the same
# cube mesh, material, places and lights), in our windowed player on Xvfb and Mesa
# llvmpipe with the same LP_NUM_THREADS. Frames per second over 5 s after a 1 s warm-up,
# first runs shown. Goal: the draws at least 0.8x the renderers.
#
#   bash Tools/bench/draw-mesh-vs-renderers.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds (default 5); the two runs alternate round after round, the order
#              turning each round
# --record     also writes the figures, the machine and the commit to
#              Benchmarks/Runtime/Camera/DrawMeshVsRenderers.txt
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our player comes from the optimised build tree build/bench (BUILD_DIR overrides it).
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
source "$(dirname "$0")/lit_cubes/games.sh"
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=$lit_cubes_dir

lit_cubes_setup
lit_cubes_games LitCubesVertex LitCubesDrawMesh

figures="$root/Benchmarks/Runtime/Camera/DrawMeshVsRenderers.txt"
[ "$record" = 1 ] || figures=""

godot_figure_header
python3 "$here/run_draw_mesh_rounds.py" "$rounds" "$work" "$figure_header" "$figures"

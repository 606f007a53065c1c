#!/usr/bin/env bash
# 1 000 lit cubes (a 10 x 10 x 10 grid of cube primitives, one renderer each, one
# directional and two point lights, a fixed camera, 800x600, vsync off) in our windowed
# player beside Godot 3's release runtime (godot3-runner; 1 000 MeshInstances of one cube
# with the same lights, GLES2 and GLES3 drivers) and beside a plain OpenGL program of ours
# drawing the same cubes with the same fixed-function state, one buffer and one draw per
# cube. Everything runs on one Xvfb on Mesa llvmpipe with the same LP_NUM_THREADS.
#
# Three scenes: "vertex", every light at the vertices (Godot: vertex-lit material; its GLES2
# driver still draws each omni light in an extra pass), "pixel", the two point lights per
# pixel (Godot: its default per-pixel material), and "bumped", the point lights per pixel on
# our built-in "Bumped Specular" shader with a normal map (Godot: its per-pixel material
# with the same normal map and a specular highlight). Frames per second over 5 s after a
# 1 s warm-up. Goals: ours at least 1.1x the faster Godot driver in each scene, and at
# least 0.9x the plain program in the vertex scene.
#
#   bash Tools/bench/lit-cubes-vs-godot.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds (default 5; at least 5 for figures worth recording); the runs
#              alternate round after round, the order turning each round, and the first
#              round's figures are shown on their own
# --record     also writes the figures, the machine and the commit to
#              Benchmarks/Runtime/Filters/Mesh/LitCubesVsGodot.txt
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our player and the plain program come from the optimised build tree build/bench
# (BUILD_DIR overrides it). Godot is a benchmark tool here only: godot3-runner is
# installed when missing.
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
source "$(dirname "$0")/lit_cubes/games.sh"
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=$lit_cubes_dir

lit_cubes_setup PlainLitCubes
# Our games: the same scene, the point lights at the vertices, per pixel, or bumped.
lit_cubes_games LitCubesVertex LitCubesPixel LitCubesBumped
godot_scene_project "$here/godot" lit_cubes "$work/godot-lit_cubes" 800 600
plain=$(find "$build/Benchmarks" -type f -executable -name PlainLitCubes | head -n 1)

figures="$root/Benchmarks/Runtime/Filters/Mesh/LitCubesVsGodot.txt"
[ "$record" = 1 ] || figures=""
godot_version=$(godot3-runner --version 2>/dev/null | tail -n 1 || true)

godot_figure_header
python3 "$here/run_rounds.py" "$rounds" "$work" "$plain" "$figure_header" "$godot_version" "$figures"

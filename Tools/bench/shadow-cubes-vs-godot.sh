#!/usr/bin/env bash
# Shadows on the 1 000 lit cubes of lit-cubes-vs-godot.sh: its "pixel" scene (the two point
# lights per pixel) with a 40 x 40 ground under the grid and the directional sun drawn per
# pixel, in our windowed player beside Godot 3's release runtime (godot3-runner, GLES2 and
# GLES3), on one Xvfb on Mesa llvmpipe with the same LP_NUM_THREADS.
#
# Scenes: "none", the sun per pixel without shadows; "hard", one hard cascade; "good", the
# "Good" quality level's soft shadows in two cascades; "four", soft shadows in four
# cascades; the shadow distance is 100 throughout. Godot's sun has shadow_enabled, the
# directional shadow mode of the same number of splits and directional_shadow_max_distance
# 100; its directional shadow atlas is the side of our map (below) and its shadow filter
# is off for "hard" and PCF5 for the soft scenes (each through its own project copy's
# override.cfg).
#
# Our map: the next power of two at or above 1.9 x 800 (2048), halved for "Good"'s medium
# resolution: 1024 (1024 x 512 for two cascades), within the 30 % of the video memory our
# OpenGL device reports. Our player runs on each render-texture path: pixel buffers copied
# into their textures (the default driver rules, "ours") and framebuffer objects
# (QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS=yes, "ours fbo").
#
# Frames per second over 5 s after a 1 s warm-up, first runs shown. Goals: ours at least
# 1.1x the faster Godot driver with one hard cascade and at "Good"; four cascades reported;
# ours with shadows / ours without reported; each on both paths.
#
#   bash Tools/bench/shadow-cubes-vs-godot.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds (default 5); the runs alternate round after round, the order turning
#              each round
# --record     also writes the figures, the machine and the commit to
#              Benchmarks/Runtime/Camera/ShadowCubesVsGodot.txt
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our player comes from the optimised build tree build/bench (BUILD_DIR overrides it).
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
source "$(dirname "$0")/lit_cubes/games.sh"
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=$lit_cubes_dir
map_size=1024

lit_cubes_setup
lit_cubes_games LitCubesSunPixel LitCubesShadowHard LitCubesShadowGood LitCubesShadowFour
# Filter 0: disabled; 1: PCF5.
for filter in 0 1; do
  project="$work/godot-shadows-filter$filter"
  godot_scene_project "$here/godot" lit_cubes "$project" 800 600
  printf '%s\n' '[rendering]' '' "quality/directional_shadow/size=$map_size" "quality/shadows/filter_mode=$filter" \
    > "$project/override.cfg"
done

figures="$root/Benchmarks/Runtime/Camera/ShadowCubesVsGodot.txt"
[ "$record" = 1 ] || figures=""
godot_version=$(godot3-runner --version 2>/dev/null | tail -n 1 || true)

godot_figure_header
python3 "$here/run_shadow_rounds.py" "$rounds" "$work" "$figure_header" "$godot_version" "$map_size" "$figures"

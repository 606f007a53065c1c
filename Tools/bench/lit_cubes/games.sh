# Sourced after godot-setup.sh by the lit cubes' benchmark scripts (lit-cubes-vs-godot.sh,
# shadow-cubes-vs-godot.sh, image-filter-chain.sh, draw-mesh-vs-renderers.sh).
#
#   lit_cubes_setup [TARGET...]   godot_setup for our player in "$build", the data writer and
#                                 TARGETs built there too, LP_NUM_THREADS defaulting to 4, and
#                                 Xvfb started with room for an 800 x 600 window
#   lit_cubes_games GAME...       our player with each GAME (a behaviour of LitCubesBench.cs)
#                                 as the one behaviour of its scene, in "$work/ours-GAME"

lit_cubes_dir=Tools/bench/lit_cubes

lit_cubes_setup() {
  export LP_NUM_THREADS=${LP_NUM_THREADS:-4}
  godot_setup "$build" QuarnPlayer
  cmake --build "$build" --target WriteDataFolder "$@" -j "${JOBS:-4}" >/dev/null
  godot_start_xvfb 1280x1024
}

lit_cubes_games() {
  local game
  for game in "$@"; do
    sed -e "s/\"LitCubesVertex\"/\"$game\"/g" "$lit_cubes_dir/LitCubesScene.json" > "$work/$game.json"
    godot_our_game "$work/ours-$game" "$work/$game.json" LitCubesBench.dll "$lit_cubes_dir/LitCubesBench.cs" \
      Tools/bench/FrameRateMeasure.cs
  done
}

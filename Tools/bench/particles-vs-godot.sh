#!/usr/bin/env bash
# CPU particles against Godot 3's CPUParticles: 10 000 particles (one system) and 100 000
# (ten systems of 10 000; ours keeps at most 16 250 a system) emitted, animated and drawn
# each frame, the same on both sides: lifetime 2 s at a constant rate, a random start
# velocity, a constant force, damping, size growth, colour over life, small camera-facing
# quads of one additive unlit textured material, 800x600, vsync off
# (Tools/bench/particles: make_scene.py writes our game, godot/particles.gd builds Godot's).
#   - windowed: our player against the release runtime godot3-runner (GLES3 and GLES2 both
#     reported) on one Xvfb with the same LP_NUM_THREADS, frames a second over 5 s after a
#     2.5 s warm-up; goal: ours at least 1.5x the faster Godot driver;
#   - the update alone: our player in batch mode against godot3-server, processor
#     microseconds a frame over 300 frames; goal: ours at least 2x;
#   - memory: resident bytes a live particle at 100 000 (resident size with the systems
#     less without), both sides measured the same way; goal: ours at most Godot's.
# The runs alternate round after round, the order turning each round; the first round is
# timed too and shown apart. Ratios go to ParticlesVsGodot.csv in the build folder.
#
#   bash Tools/bench/particles-vs-godot.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds (default 5; at least 5 for figures worth recording)
# --record     also copies the figures to Benchmarks/Runtime/Filters/Particles/ParticlesVsGodot.csv
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our player comes from the optimised build tree build/bench (BUILD_DIR overrides it). Godot
# is a benchmark tool here only: godot3-runner and godot3-server are installed when missing.
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=Tools/bench/particles
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}

godot_setup "$build" QuarnPlayer
cmake --build "$build" --target WriteDataFolder -j "${JOBS:-4}" >/dev/null
godot_start_xvfb 1280x1024

# Our games: no systems (the memory baseline), one, ten.
for systems in 0 1 10; do
  python3 "$here/make_scene.py" "$systems" "$work/particles-$systems.json"
  godot_our_game "$work/ours-$systems" "$work/particles-$systems.json" ParticlesBench.dll "$here/ParticlesBench.cs" Tools/bench/FrameRateMeasure.cs
done
godot_scene_project "$here/godot" particles "$work/godot-particles" 800 600
cp Tools/bench/process_stats.gd "$work/godot-particles/"

godot_version=$(godot3-runner --version 2>/dev/null | tail -n 1 || true)
godot_figure_header
csv="$build/ParticlesVsGodot.csv"
python3 "$here/run_rounds.py" "$rounds" "$work" "$figure_header" "$godot_version" "$csv"
godot_keep_figures "$csv" "$root/Benchmarks/Runtime/Filters/Particles/ParticlesVsGodot.csv"

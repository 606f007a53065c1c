#!/usr/bin/env bash
# Makes and runs "Meadow Run", the second worked example: a title menu in OnGUI, then a ball
# that rolls over a heightmap terrain to three gems, with a score on the HUD, a particle
# burst and a sound from a WAV file at each pickup. Tools/make-game.sh turns its description
# and its scripts into a game folder, which then runs in batch mode. Reads the player and the
# tools from an optimised build tree (run Tools/run-demo.sh once to make one) and puts the
# game in a folder of your choice.
# Usage: bash Demo/MeadowRun/build-and-run.sh [BUILD_TREE] [GAME_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/release}
game=${2:-$PWD/MeadowRunBuild}

bash "$here/../../Tools/make-game.sh" "$here/MeadowRun.json" "$here" "$game" --name MeadowRun --build "$build"

# Run it: without a window, with the log on the terminal.
"$game/MeadowRun" -batchmode -nolog

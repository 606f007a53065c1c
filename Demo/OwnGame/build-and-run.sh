#!/usr/bin/env bash
# Makes and runs a small game of one's own: Tools/make-game.sh turns its description and its
# scripts into a game folder, which then runs in batch mode. Reads the player and the tools
# from an optimised build tree (run Tools/run-demo.sh once to make one) and puts the game in a
# folder of your choice.
# Usage: bash Demo/OwnGame/build-and-run.sh [BUILD_TREE] [GAME_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/release}
game=${2:-$PWD/OwnGameBuild}

bash "$here/../../Tools/make-game.sh" "$here/OwnGame.json" "$here" "$game" --name OwnGame --build "$build"

# Run it: without a window, with the log on the terminal.
"$game/OwnGame" -batchmode -nolog

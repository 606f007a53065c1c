#!/usr/bin/env bash
# Makes and runs a small game of one's own: compiles its scripts, lays out the runtime
# folders and the engine's built-in resource file, writes its two levels into the data
# folder and runs it in batch mode. Reads the player and the tools from an optimised build
# tree (run Tools/run-demo.sh once to make one) and puts the game in a folder of your choice.
# Usage: bash Demo/OwnGame/build-and-run.sh [BUILD_TREE] [GAME_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/release}" && pwd)
game=${2:-$PWD/OwnGameBuild}
data=$game/OwnGame_Data
runtime=$build/bin/QuarnPlayer_Data

# The player executable under the game's name, and its data folder beside it.
mkdir -p "$data/Assemblies" "$data/quarn" "$data/lib" "$data/etc"
cp "$build/bin/QuarnPlayer" "$game/OwnGame"

# The runtime folders: Mono's loader in "quarn", the engine's assemblies and the class
# libraries in "lib", Mono's configuration in "etc".
cp "$runtime/quarn/mono-1-vc.so" "$data/quarn/"
cp "$runtime/lib/QuarnEngine.dll" "$runtime/lib/QuarnDomainLoad.exe" "$data/lib/"
ln -sfn /usr/lib/mono "$data/lib/mono"
ln -sfn "$(readlink "$runtime/lib/libmono-native.so")" "$data/lib/libmono-native.so"
ln -sfn /etc/mono "$data/etc/mono"

# The engine's built-in resource file (primitive meshes, default shaders and materials),
# which the game's description names as its external file 1.
cp "$runtime/quarn/quarn default resources" "$data/quarn/"

# The scripts, compiled against the engine's assembly into the assembly mainData names,
# with debug symbols beside it (OwnGame.dll.mdb) so that exceptions name file and line.
mcs -nologo -debug -pathmap:"$here/=OwnGame/" -target:library -r:"$data/lib/QuarnEngine.dll" \
  -out:"$data/Assemblies/OwnGame.dll" "$here"/*.cs

# The data folder's serialized files ("mainData" and the second level "level0") from the
# game's description; the writer runs the scripts to learn their fields, so it comes last.
"$build/Tools/DataWriter/WriteDataFolder/WriteDataFolder" "$here/OwnGame.json" "$data"

# Run it: without a window, with the log on the terminal.
"$game/OwnGame" -batchmode -nolog

#!/usr/bin/env bash
# Makes and runs the smallest game of one's own: compiles its script, lays out the
# runtime folders, writes its data folder and runs it in batch mode. Reads the player and
# the tools from an optimised build tree (run Tools/run-demo.sh once to make one) and puts
# the game in a folder of your choice.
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

# The script, compiled against the engine's assembly into the assembly mainData names.
mcs -nologo -target:library -r:"$data/lib/QuarnEngine.dll" -out:"$data/Assemblies/OwnGame.dll" "$here/Hello.cs"

# The data folder's serialized files from the game's description.
"$build/Tools/DataWriter/WriteDataFolder/WriteDataFolder" "$here/OwnGame.json" "$data"

# Run it: without a window, with the log on the terminal.
"$game/OwnGame" -batchmode -nolog

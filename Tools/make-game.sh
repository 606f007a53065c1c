#!/usr/bin/env bash
# Makes a game folder that runs on its own from a scene description and a folder of C#
# scripts: the player under the game's name, and beside it the data folder with the script
# runtime's files, the engine's built-in resource file, the compiled scripts and the
# serialized files the description gives.
#
# Usage: bash Tools/make-game.sh DESCRIPTION SCRIPTS OUTPUT [--name NAME] [--build TREE] [--data-only]
#   DESCRIPTION  the game's JSON description (what the data writer reads); the files it
#                names are relative to its folder
#   SCRIPTS      the folder of the game's C# scripts (*.cs, not its subfolders)
#   OUTPUT       the game's folder; it gets NAME and NAME_Data
#   --name NAME  the executable's name (default: the description's file name without ".json")
#   --build TREE an optimised build tree with the player, the data writer and the game
#                runtime "GameRuntime" (default: build/release, which Tools/run-demo.sh makes)
#   --data-only  makes NAME_Data only, without copying the player (the demo's build makes
#                its data folder so, beside the player it builds)
# Then run "OUTPUT/NAME" (windowed when a display exists) or "OUTPUT/NAME -batchmode".
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)

usage() { echo "usage: $0 DESCRIPTION SCRIPTS OUTPUT [--name NAME] [--build TREE] [--data-only]" >&2; exit 2; }
[ $# -ge 3 ] || usage
description=$(realpath "$1"); scripts=$(cd "$2" && pwd); game=$3; shift 3
name=$(basename "$description" .json)
build=$tools/../build/release
player=yes
while [ $# -gt 0 ]; do
  case "$1" in
    --name) [ $# -ge 2 ] || usage; name=$2; shift 2 ;;
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --data-only) player=no; shift ;;
    *) usage ;;
  esac
done
build=$(cd "$build" && pwd)
runtime=$build/GameRuntime
writer=$build/Tools/DataWriter/WriteDataFolder/WriteDataFolder
inputs=("$writer" "$runtime/lib/QuarnEngine.dll" "$runtime/quarn/quarn default resources")
[ "$player" = no ] || inputs+=("$build/bin/QuarnPlayer")
for needed in "${inputs[@]}"; do
  [ -e "$needed" ] || { echo "$0: $needed is missing: build the tree first (bash Tools/run-demo.sh)" >&2; exit 1; }
done

# The game's assembly is the one the description's script manager names after the two
# engine slots (for example "Assemblies/MyGame.dll").
assembly=$(python3 - "$description" <<'EOF'
import json, sys
names = []
for entry in json.load(open(sys.argv[1])).get("files", {}).values():
    for obj in entry.get("objects", []):
        if obj.get("class") == "MonoManager":
            names += obj.get("values", {}).get("m_AssemblyNames", {}).get("Array", [])[2:]
names = [n for n in names if n]
if len(names) != 1:
    sys.exit("the description's MonoManager must name exactly one game assembly after its two "
             "empty engine slots (m_AssemblyNames); it names %d" % len(names))
print(names[0])
EOF
)

mkdir -p "$game"
game=$(cd "$game" && pwd)
data=$game/${name}_Data
mkdir -p "$data/$(dirname "$assembly")"

# The player executable under the game's name, and its data folder beside it.
[ "$player" = no ] || cp "$build/bin/QuarnPlayer" "$game/$name"

# The runtime every game holds, as the build tree lays it out: Mono's loader in "quarn", the
# engine's assemblies and (links to) the class libraries in "lib", Mono's configuration in
# "etc", and the engine's built-in resource file "quarn/quarn default resources" (primitive
# meshes, default shaders, materials and the font), which a description names as its
# external file 1.
cp -a --remove-destination "$runtime/." "$data/"

# The scripts, compiled against the engine's assembly with debug symbols beside them, so
# that log lines and exceptions name the script's file (by the game's name) and line.
mcs -nologo -debug -pathmap:"$scripts/=$name/" -target:library -r:"$data/lib/QuarnEngine.dll" \
  -out:"$data/$assembly" "$scripts"/*.cs

# The serialized files; the writer runs the compiled scripts to learn their fields. It runs in
# the description's folder, so the files the description names (sounds, images, shaders) are
# found relative to it.
(cd "$(dirname "$description")" && "$writer" "$description" "$data")
echo "Made $game/$name"

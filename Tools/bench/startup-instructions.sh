#!/usr/bin/env bash
# Start-up cost of the player in batch mode on a one-object game whose script quits in its
# first Update (Tools/bench/quit-at-once): the instructions of the whole process under
# callgrind, which do not depend on the machine's load, split by the steps of the start-up
# sequence and of the script runtime's start (each step's instructions include those of
# the steps it calls), and its wall time.
#
#   bash Tools/bench/startup-instructions.sh [TREE]
#
# TREE is a checkout whose optimised build (build/bench) is used, by default this one: run
# it once per commit to compare two. The game is laid out under TREE/build/bench/quit-at-once.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tree="$(cd "${1:-$here/../..}" && pwd)"
build="$tree/build/bench"
command -v valgrind >/dev/null || { echo "valgrind is needed"; exit 1; }

cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target QuarnPlayer WriteDataFolder -j "$(nproc)" >/dev/null

game="$build/quit-at-once"
data="$game/QuarnPlayer_Data"
rm -rf "$game"
mkdir -p "$data/Assemblies"
cp "$build/bin/QuarnPlayer" "$build/bin/CrashNotifier" "$game/"
# The runtime folders as the build lays them out for the demo.
cp -a "$build/bin/QuarnPlayer_Data/quarn" "$build/bin/QuarnPlayer_Data/lib" "$build/bin/QuarnPlayer_Data/etc" "$data/"
mcs -nologo -target:library -r:"$build/Managed/QuarnEngine.dll" \
    -out:"$data/Assemblies/QuitScripts.dll" "$here/quit-at-once/QuitAtOnce.cs"
"$build/Tools/DataWriter/WriteDataFolder/WriteDataFolder" "$here/quit-at-once/QuitScene.json" "$data" >/dev/null

"$game/QuarnPlayer" -batchmode -nolog >/dev/null || { echo "the game did not end with exit 0"; exit 1; }
out=$(mktemp)
valgrind --tool=callgrind --callgrind-out-file="$out" "$game/QuarnPlayer" -batchmode -nolog >/dev/null 2>&1
echo "commit $(git -C "$tree" rev-parse --short HEAD): $(grep -m1 '^summary' "$out" | cut -d' ' -f2) instructions from start to exit"
callgrind_annotate --inclusive=yes --threshold=100 "$out" | python3 -c '
import re, sys
# Each step by the function that runs it; indented steps are parts of the step above.
steps = [
    ("PlayerMain", "the player shell, from main to its return"),
    ("  InstallPlayerCrashHandler", "crash handler"),
    ("  LoadMono", "script runtime start"),
    ("    RuntimeLibrary::Load", "runtime library load, functions resolved"),
    ("    mono_jit_init", "runtime and root domain"),
    ("    mono_jit_exec", "domain loader run"),
    ("  PlayerInitEngineNoGraphics", "engine start without graphics"),
    ("  CreateGfxDevice", "graphics device"),
    ("  PlayerInitEngineGraphics", "engine graphics, global managers"),
    ("    AudioManager::InitFMOD", "audio output"),
    ("    MonoManager::ReloadAssembly", "script domain"),
    ("      CreateScriptDomain", "domain creation"),
    ("      MonoManager::LoadAssemblies", "assemblies"),
    ("      MonoManager::BuildClassIDTables", "class-ID tables"),
    ("      MonoManager::BuildManagedClassCache", "managed class cache"),
    ("  PlayerLoadFirstLevel", "first level"),
    ("  RunMessageLoop", "frames, quit and clean-up"),
    ("    PlayerCleanup", "clean-up"),
    ("      StopManagedRuntime", "script runtime stop"),
]
costs = {}
for line in sys.stdin:
    match = re.match(r"\s*([\d,]+) \([^)]*\)\s+\S*?:([^(\[]+)", line)
    if match:
        costs.setdefault(match.group(2).strip(), int(match.group(1).replace(",", "")))
for step, text in steps:
    name = step.strip()
    cost = costs.get(name)
    figure = f"{cost / 1e6:9.1f} M" if cost is not None else "        -  "
    print(f"{figure}  {step} ({text})")
'
rm -f "$out"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --runs 20 "$game/QuarnPlayer -batchmode -nolog"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

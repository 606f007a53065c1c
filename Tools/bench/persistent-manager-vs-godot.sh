#!/usr/bin/env bash
# Loads a scene of 100 000 objects through our persistent manager and a scene of as many
# nodes through Godot 3's binary scene loader (load and instance), both from the page
# cache, and prints objects per second and their ratio (goal: ours at least 3x Godot's).
# Godot is a benchmark tool here only: godot3-server is installed when missing.
# The figures are kept in Benchmarks/Runtime/Serialize/PersistentManagerVsGodot.csv.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
objects=100000
reps=${REPS:-5}
build=${BUILD_DIR:-build/bench}

source Tools/bench/godot-setup.sh
godot_setup "$build" PersistentManagerBenchmark
printf 'config_version=4\n' > "$work/project/project.godot"
cp Tools/bench/make_scene.gd Tools/bench/load_scene.gd "$work/project/"

ours_output=$("$build/Benchmarks/Runtime/Serialize/PersistentManagerBenchmark" --benchmark_filter=LoadAllOnMainThread)
echo "$ours_output"
ours=$(echo "$ours_output" | awk '$1 == "objects_per_second" {print $2}')

NODES=$objects SCENE="$work/project/bench.scn" timeout 600 godot3-server --no-window --path "$work/project" -s make_scene.gd >/dev/null
# The fastest of several loads: the first one also brings the file into the page cache.
godot_output=$(REPS=$reps SCENE="$work/project/bench.scn" timeout 600 godot3-server --no-window --path "$work/project" -s load_scene.gd)
echo "$godot_output" | grep '^godot_'
nodes=$(echo "$godot_output" | awk '$1 == "godot_nodes" {print $2}')
seconds=$(echo "$godot_output" | awk '$1 == "godot_seconds" {print $2}')
load_only=$(echo "$godot_output" | awk '$1 == "godot_load_only_seconds" {print $2}')
if [ -z "$ours" ] || [ -z "$nodes" ] || [ -z "$seconds" ]; then
  echo "a figure is missing: ours '$ours', Godot nodes '$nodes', seconds '$seconds'" >&2
  exit 1
fi

python3 - "$ours" "$nodes" "$seconds" "$load_only" "$root/Benchmarks/Runtime/Serialize/PersistentManagerVsGodot.csv" <<'PY'
import sys
ours, nodes, seconds, load_only, csv = float(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
godot = nodes / seconds
godot_load_only = nodes / load_only
ratio = ours / godot
print(f"ours: {ours:.0f} objects/s; Godot 3 load+instance: {godot:.0f} nodes/s "
      f"(load only: {godot_load_only:.0f} nodes/s)")
print(f"ratio ours / Godot: {ratio:.2f} (goal: at least 3); per game object with its transform: {ratio / 2:.2f}")
with open(csv, "w") as out:
    out.write("objects,ours_objects_per_s,godot_nodes,godot_nodes_per_s,godot_load_only_nodes_per_s,ratio,goal\n")
    out.write(f"100000,{ours:.0f},{nodes},{godot:.0f},{godot_load_only:.0f},{ratio:.2f},3\n")
PY

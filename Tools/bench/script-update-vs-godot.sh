#!/usr/bin/env bash
# The frame of 10 000 script components whose "Update" moves their own transform, in our
# player's frame (started on its data folder as in batch mode), beside Godot 3 headless with
# 10 000 nodes whose GDScript "_process" does the same move. Both count the time between
# frame starts after warm-up frames, in blocks of frames, and keep the best block; both
# also give their main thread's processor time per frame over all blocks, the steadier
# figure on a loaded machine. Prints milliseconds per frame, frames per second and the
# ratios of frames per second (goal: ours at least 3x Godot's). Godot is a benchmark tool
# here only: godot3-server is installed when missing. The figures are kept in
# Benchmarks/Runtime/Mono/ScriptUpdateVsGodot.csv.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
nodes=10000
warmup=30
frames=${FRAMES:-50}
blocks=${BLOCKS:-20}
rounds=${ROUNDS:-3}
build=${BUILD_DIR:-build/bench}

source Tools/bench/godot-setup.sh
godot_setup "$build" ScriptComponentBenchmark
# Without a window the server sleeps after every frame unless this is 0.
printf 'config_version=4\n\n[application]\n\nrun/low_processor_mode_sleep_usec=0\n' > "$work/project/project.godot"
cp Tools/bench/mover.gd Tools/bench/move_nodes.gd "$work/project/"

# The two run in turns, ROUNDS times; each figure is the best of its rounds, since other
# load on the machine only ever slows a run down.
ours_figures=()
godot_figures=()
for round in $(seq "$rounds"); do
  ours_output=$(timeout 600 "$build/Benchmarks/Runtime/Mono/ScriptComponentBenchmark" \
    --benchmark_filter=BM_MovingBehavioursFrame)
  ours_figures+=("$(echo "$ours_output" | awk '$1 == "ms_per_frame" {w = $2} $1 == "cpu_ms_per_frame" {c = $2}
                    END {if (w != "" && c != "") print w, c}')")
  godot_output=$(NODES=$nodes WARMUP=$warmup FRAMES=$frames BLOCKS=$blocks \
    timeout 600 godot3-server --no-window --path "$work/project" -s move_nodes.gd)
  godot_figures+=("$(echo "$godot_output" | awk '$1 == "godot_ms_per_frame" {w = $2} $1 == "godot_cpu_ms_per_frame" {c = $2}
                     END {if (w != "" && c != "") print w, c}')")
  echo "round $round: ours ${ours_figures[-1]:-missing}; Godot ${godot_figures[-1]:-missing} (ms per frame, processor ms per frame)"
  if [ -z "${ours_figures[-1]}" ] || [ -z "${godot_figures[-1]}" ]; then
    echo "$ours_output" >&2
    echo "$godot_output" >&2
    echo "a figure is missing" >&2
    exit 1
  fi
done

python3 - "$nodes" "$root/Benchmarks/Runtime/Mono/ScriptUpdateVsGodot.csv" "${ours_figures[@]}" -- "${godot_figures[@]}" <<'PY'
import sys
nodes, csv = int(sys.argv[1]), sys.argv[2]
rest = sys.argv[3:]
split = rest.index("--")
def best(figures):
    pairs = [tuple(float(v) for v in f.split()) for f in figures]
    return min(p[0] for p in pairs), min(p[1] for p in pairs)
ours_wall, ours_cpu = best(rest[:split])
godot_wall, godot_cpu = best(rest[split + 1:])
ratio = godot_wall / ours_wall
cpu_ratio = godot_cpu / ours_cpu
print(f"ours: {ours_wall:.3f} ms per frame ({1000 / ours_wall:.1f} frames/s), {ours_cpu:.3f} ms of processor time per frame")
print(f"Godot 3: {godot_wall:.3f} ms per frame ({1000 / godot_wall:.1f} frames/s), {godot_cpu:.3f} ms of processor time per frame")
print(f"ratio of frames per second, ours / Godot: {ratio:.2f}; by processor time: {cpu_ratio:.2f} (goal: at least 3)")
with open(csv, "w") as out:
    out.write("behaviours,ours_ms_per_frame,ours_fps,ours_cpu_ms_per_frame,godot_ms_per_frame,godot_fps,"
              "godot_cpu_ms_per_frame,ratio,cpu_ratio,goal\n")
    out.write(f"{nodes},{ours_wall:.4f},{1000 / ours_wall:.1f},{ours_cpu:.4f},{godot_wall:.4f},{1000 / godot_wall:.1f},"
              f"{godot_cpu:.4f},{ratio:.2f},{cpu_ratio:.2f},3\n")
PY

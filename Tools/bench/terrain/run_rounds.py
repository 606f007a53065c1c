"""Runs the interleaved rounds of Tools/bench/terrain-vs-godot.sh and prints the figures.

Arguments: rounds, scratch folder (with Godot's project and the data our program wrote for
it), our program, the flight's frames (0: the 20 s flight), the figure file's header
(figure-header's lines), Godot's version, and the CSV to write.

Every run's peak resident memory is its own (the kernel's high-water mark of the process,
read when it ends), taken the same way for both sides.
"""
import os
import statistics
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import fmt, run_rounds, spread, write_csv

# A 20 s flight with Godot's start (reading 130 000 grass quads in GDScript) and ours.
RUN_LIMIT = 600
DRIVERS = ("GLES3", "GLES2")
PARTS = ("patches_ms", "details_ms", "trees_ms", "imposters_ms", "drawing_ms")

rounds, work, program, frames, figure_header, godot_version, csv_path = (
    int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6], sys.argv[7])
runs = 0


def measure(command, environment, names):
    """The run's figures (its output lines "<name> <value>" for names) and its peak resident
    kilobytes; a run that outlives RUN_LIMIT, fails or misses a figure ends the script."""
    global runs
    runs += 1
    config = f"{work}/config-{runs}"
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, vblank_mode="0", XDG_CONFIG_HOME=config, **environment)
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               env=env)
    timer = threading.Timer(RUN_LIMIT, process.kill)
    timer.start()
    output = process.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(process.pid, 0)
    timed_out = not timer.is_alive()
    timer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    if timed_out:
        sys.exit(f"{' '.join(command)} did not end within {RUN_LIMIT} s")
    figures = {}
    for line in output.splitlines():
        words = line.split()
        if len(words) == 2 and words[0] in names:
            figures[words[0]] = float(words[1])
    if process.returncode != 0 or len(figures) != len(names):
        sys.exit(f"{' '.join(command)} ended with {process.returncode} without {', '.join(names)}:\n{output}")
    figures["peak_mb"] = usage.ru_maxrss / 1024.0
    return figures


flight = ["--frames", str(frames)] if frames > 0 else []
ours_names = ("frames_per_second", "frames", "detail_meshes_per_second") + PARTS
godot_names = ("frames_per_second", "frames")
godot_environment = {"TERRAIN_DATA": f"{work}/data", "TERRAIN_FRAMES": str(frames) if frames > 0 else ""}


def godot(driver):
    command = ["godot3-runner", "--audio-driver", "Dummy", "--video-driver", driver, "--resolution", "800x600",
               "--path", f"{work}/godot-terrain"]
    return lambda: measure(command, godot_environment, godot_names)


OURS, MESHES = "ours", "ours, every tree a mesh"
kinds = [(OURS, lambda: measure([program] + flight, {}, ours_names)),
         (MESHES, lambda: measure([program, "--mesh-trees"] + flight, {}, ours_names))]
kinds += [(f"Godot {driver}", godot(driver)) for driver in DRIVERS]

results = run_rounds(kinds, rounds)


def values(kind, name):
    return [figures[name] for figures in results[kind]]


width = 28
rows = [f"{'frames per second':<{width}} {'first':>8} {'min':>8} {'median':>8} {'max':>8} {'frames':>8} {'peak MB':>8}"]
for kind in results:
    fps = values(kind, "frames_per_second")
    rows.append(f"{kind:<{width}} {fps[0]:8.2f} {min(fps):8.2f} {statistics.median(fps):8.2f} {max(fps):8.2f} "
                f"{statistics.median(values(kind, 'frames')):8.0f} {statistics.median(values(kind, 'peak_mb')):8.1f}")
faster = max((f"Godot {d}" for d in DRIVERS), key=lambda kind: statistics.median(values(kind, "frames_per_second")))
godot_fps = values(faster, "frames_per_second")
csv_rows = []
for kind, figure, goal in ((OURS, "fps", 1.5), (MESHES, "fps_mesh_trees", "")):
    ratios = [o / g for o, g in zip(values(kind, "frames_per_second"), godot_fps)]
    rows.append(f"  {kind} / {faster} (the faster): {fmt(spread(ratios))} (first round {ratios[0]:.2f})"
                + (f"; goal: at least {goal}" if goal else "; Godot's equal work, no goal"))
    csv_rows.append([figure, f"godot3-runner {faster[6:]}", statistics.median(values(kind, "frames_per_second")),
                     statistics.median(godot_fps), statistics.median(ratios), ratios[0], goal])
memory = [o / g for o, g in zip(values(OURS, "peak_mb"), values(faster, "peak_mb"))]
rows.append(f"  peak memory, ours / {faster}: {fmt(spread(memory))} (no goal)")
csv_rows.append(["peak_mb", f"godot3-runner {faster[6:]}", statistics.median(values(OURS, "peak_mb")),
                 statistics.median(values(faster, "peak_mb")), statistics.median(memory), memory[0], ""])
notes = [f"{rounds} interleaved rounds; ratios are ours over Godot's faster driver, per round"]
for kind in (OURS, MESHES):
    split = ", ".join(f"{part[:-3]} {statistics.median(values(kind, part)):.2f}" for part in PARTS)
    meshes = statistics.median(values(kind, "detail_meshes_per_second"))
    rows.append(f"  {kind}: ms a frame (medians): {split}; detail meshes generated {meshes:.1f} a second")
    notes.append(f"{kind}: ms a frame {split}; detail meshes generated a second {meshes:.1f}")

flown = f"{frames} frames, one step a frame" if frames > 0 else "20 s of wall time"
print(figure_header.rstrip("\n"))
print(f"The whole terrain: 513 x 513 heights, 4 splat layers, 10 000 trees of two prototypes, grass over a quarter; "
      f"800x600 on one Xvfb, vsync off, Mesa llvmpipe with LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '')}; "
      f"one camera loop in {flown}, every frame timed; Godot 3 release runtime (godot3-runner {godot_version}): "
      f"one MeshInstance, a MultiMesh of trees a prototype, a MultiMesh of grass quads a detail patch")
print(f"{rounds} interleaved rounds")
print("\n".join(rows))
write_csv(csv_path, figure_header, notes,
          "figure,godot_side,ours_median,godot_median,ratio_median,first_round_ratio,goal", csv_rows)

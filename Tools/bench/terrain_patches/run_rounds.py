"""Runs the interleaved rounds of Tools/bench/terrain-patches-vs-godot.sh and prints the
figures.

Arguments: rounds, scratch folder (with Godot's project and the data our program wrote for
it), our program, the flight's frames, the figure file's header (figure-header's lines),
Godot's version, and the figure file to write (empty: print only).
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lit_cubes"))
import lit_cubes_runs
from comparison import run_rounds, show_figures
from lit_cubes_runs import Runs, frame_rate_rows

# A whole flight in Godot's slower driver takes minutes on llvmpipe.
lit_cubes_runs.RUN_LIMIT = 900

rounds, work, program, frames, figure_header, godot_version, figures = (
    int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6], sys.argv[7])
DRIVERS = ("GLES3", "GLES2")

runs = Runs(work)
data = {"TERRAIN_PATCHES_DATA": f"{work}/data"}


def godot(driver):
    command = ["godot3-runner", "--audio-driver", "Dummy", "--video-driver", driver, "--resolution", "800x600",
               "--path", f"{work}/godot-terrain_patches"]
    return runs.program(command, environment=data)


kinds = [("ours", runs.program([program, "--frames", str(frames)]))]
kinds += [(f"Godot {driver}", godot(driver)) for driver in DRIVERS]

results = run_rounds(kinds, rounds)

rows = frame_rate_rows(results)
best = max((f"Godot {d}" for d in DRIVERS), key=lambda name: statistics.median(results[name]))
ratio = statistics.median(results["ours"]) / statistics.median(results[best])
rows.append(f"  ours / {best} (the faster) median {ratio:.2f} (no goal for the patches alone)")

lines = [
    f"Terrain patches alone: 513 x 513 heights, 4 splat layers, 800x600 on one Xvfb, vsync off, "
    f"Mesa llvmpipe with LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '')}; a camera flight of {frames} "
    f"frames, all timed; Godot 3 release runtime (godot3-runner {godot_version}), one MeshInstance.",
    f"{rounds} interleaved rounds",
]
show_figures(figure_header, lines, rows, figures)

"""Runs the interleaved rounds of Tools/bench/lit-cubes-vs-godot.sh and prints the figures.

Arguments: rounds, scratch folder (with the games the script prepared), the plain OpenGL
program, the figure file's header (figure-header's lines), Godot's version, and the figure
file to write (empty: print only).
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import run_rounds, show_figures
from lit_cubes_runs import Runs, frame_rate_rows, ours_over_faster_godot

rounds, work, plain, figure_header, godot_version, figures = (
    int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6])
DRIVERS = ("GLES2", "GLES3")
SCENES = ("vertex", "pixel", "bumped")
GAMES = {"vertex": "LitCubesVertex", "pixel": "LitCubesPixel", "bumped": "LitCubesBumped"}

runs = Runs(work)


def godot(scene, driver):
    command = ["godot3-runner", "--audio-driver", "Dummy", "--video-driver", driver, "--resolution", "800x600",
               "--path", f"{work}/godot-lit_cubes"]
    return runs.program(command, scene)


kinds = [(f"ours {scene}", runs.ours(GAMES[scene])) for scene in SCENES]
kinds += [(f"Godot {driver} {scene}", godot(scene, driver)) for scene in SCENES for driver in DRIVERS]
kinds += [("plain GL vertex", runs.program([plain]))]

results = run_rounds(kinds, rounds)

rows = frame_rate_rows(results)
for scene in SCENES:
    best, ratio = ours_over_faster_godot(results, scene, DRIVERS)
    rows.append(f"  {scene}: ours / {best} (the faster) median {ratio:.2f} (goal: at least 1.1)")
ratio = statistics.median(results["ours vertex"]) / statistics.median(results["plain GL vertex"])
rows.append(f"  vertex: ours / plain GL median {ratio:.2f} (goal: at least 0.9)")

lines = [
    f"1 000 lit cubes, 800x600 on one Xvfb, vsync off, Mesa llvmpipe with LP_NUM_THREADS="
    f"{os.environ.get('LP_NUM_THREADS', '')}; Godot 3 release runtime (godot3-runner {godot_version}).",
    f"{rounds} interleaved rounds",
]
show_figures(figure_header, lines, rows, figures)

"""Runs the interleaved rounds of Tools/bench/draw-mesh-vs-renderers.sh and prints the figures.

Arguments: rounds, scratch folder (with the games the script prepared), the figure file's
header (figure-header's lines), and the figure file to write (empty: print only).
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import run_rounds, show_figures
from lit_cubes_runs import Runs, frame_rate_rows

rounds, work, figure_header, figures = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
GAMES = {"renderers": "LitCubesVertex", "Graphics.DrawMesh": "LitCubesDrawMesh"}

runs = Runs(work)
results = run_rounds([(name, runs.ours(game)) for name, game in GAMES.items()], rounds)

rows = frame_rate_rows(results)
ratio = statistics.median(results["Graphics.DrawMesh"]) / statistics.median(results["renderers"])
rows.append(f"  Graphics.DrawMesh / renderers median {ratio:.2f} (goal: at least 0.8)")

lines = [
    "1 000 lit cubes (every light at the vertices), 800x600 on one Xvfb, vsync off, Mesa llvmpipe with "
    f"LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '')}: 1 000 mesh renderers against 1 000 "
    "Graphics.DrawMesh calls a frame.",
    f"{rounds} interleaved rounds",
]
show_figures(figure_header, lines, rows, figures)

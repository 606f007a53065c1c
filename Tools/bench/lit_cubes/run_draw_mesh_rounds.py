"""Runs the interleaved rounds of Tools/bench/draw-mesh-vs-renderers.sh and prints the figures.

Arguments: rounds, scratch folder (with the games the script prepared), the figure file's
header (figure-header's lines), and the figure file to write (empty: print only).
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import show_figures, turning_order
from lit_cubes_runs import frames_per_second

rounds, work, figure_header, figures = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
GAMES = {"renderers": "LitCubesVertex", "Graphics.DrawMesh": "LitCubesDrawMesh"}

counter = [0]


def config():
    counter[0] += 1
    return f"{work}/config-{counter[0]}"


def ours(game):
    return lambda: frames_per_second([f"{work}/ours-{game}/QuarnPlayer", "-nolog"], config())


kinds = [(name, ours(game)) for name, game in GAMES.items()]
results = {name: [] for name, _ in kinds}
for round_index in range(rounds):
    for name, measure in turning_order(kinds, round_index):
        results[name].append(measure())
        print(f"round {round_index + 1}: {name} {results[name][-1]}", file=sys.stderr)

rows = [f"{'frames per second':<28} {'first':>8} {'min':>8} {'median':>8} {'max':>8}"]
for name, values in results.items():
    rows.append(f"{name:<28} {values[0]:8.2f} {min(values):8.2f} {statistics.median(values):8.2f} {max(values):8.2f}")
ratio = statistics.median(results["Graphics.DrawMesh"]) / statistics.median(results["renderers"])
rows.append(f"  Graphics.DrawMesh / renderers median {ratio:.2f} (goal: at least 0.8)")

lines = [
    "1 000 lit cubes (every light at the vertices), 800x600 on one Xvfb, vsync off, Mesa llvmpipe with "
    f"LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '')}: 1 000 mesh renderers against 1 000 "
    "Graphics.DrawMesh calls a frame.",
    f"{rounds} interleaved rounds",
]
show_figures(figure_header, lines, rows, figures)

"""Runs the interleaved rounds of Tools/bench/image-filter-chain.sh and prints the figures.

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
GAMES = {"no filter": "LitCubesVertex", "one filter": "LitCubesFilterOne", "three filters": "LitCubesFilterThree"}
PATHS = {"pixel buffers": None, "framebuffer objects": "yes"}

counter = [0]


def config():
    counter[0] += 1
    return f"{work}/config-{counter[0]}"


def ours(game, workarounds_off):
    def measure():
        if workarounds_off:
            os.environ["QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS"] = workarounds_off
        else:
            os.environ.pop("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", None)
        return frames_per_second([f"{work}/ours-{game}/QuarnPlayer", "-nolog"], config())
    return measure


kinds = [(f"{path}: {name}", ours(game, switch)) for path, switch in PATHS.items() for name, game in GAMES.items()]
results = {name: [] for name, _ in kinds}
for round_index in range(rounds):
    for name, measure in turning_order(kinds, round_index):
        results[name].append(measure())
        print(f"round {round_index + 1}: {name} {results[name][-1]}", file=sys.stderr)

rows = [f"{'frames per second':<36} {'first':>8} {'min':>8} {'median':>8} {'max':>8}"]
for name, values in results.items():
    rows.append(f"{name:<36} {values[0]:8.2f} {min(values):8.2f} {statistics.median(values):8.2f} {max(values):8.2f}")
for path in PATHS:
    plain = 1000.0 / statistics.median(results[f"{path}: no filter"])
    for name in ("one filter", "three filters"):
        added = 1000.0 / statistics.median(results[f"{path}: {name}"]) - plain
        rows.append(f"  {path}: {name} adds {added:.2f} ms a frame (median frame times)")

lines = [
    "1 000 lit cubes (every light at the vertices), 800x600 on one Xvfb, vsync off, Mesa llvmpipe with "
    f"LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '')}, through 0, 1 and 3 colour-matrix image filters "
    "on each render-texture path.",
    f"{rounds} interleaved rounds",
]
show_figures(figure_header, lines, rows, figures)

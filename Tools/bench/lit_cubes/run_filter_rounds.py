"""Runs the interleaved rounds of Tools/bench/image-filter-chain.sh and prints the figures.

Arguments: rounds, scratch folder (with the games the script prepared), the plain OpenGL
program, the figure file's header (figure-header's lines), and the figure file to write
(empty: print only).

Each run switches its filters on and off every half second and gives the frames a second
with them and without them; what the chain adds to a frame is the difference of the two
frame times within that run, so a machine whose pace drifts between runs weighs on both.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import run_rounds, show_figures

from lit_cubes_runs import Runs

rounds, work, plain, figure_header, figures = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
FILTERS = {"one filter": ("LitCubesFilterOne", "1"), "three filters": ("LitCubesFilterThree", "3")}
# Each path: our player's driver rules switch, and the plain program's path.
PATHS = {"pixel buffers": (None, "pbuffer"), "framebuffer objects": ("yes", "fbo")}
PAIRED = ("frames_per_second_with", "frames_per_second_without")
SIDES = ("ours", "plain GL")

runs = Runs(work)
kinds = []
for path, (switch, plain_path) in PATHS.items():
    for name, (game, count) in FILTERS.items():
        kinds.append((f"ours {path}: {name}",
                      runs.ours(game, {"QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS": switch}, PAIRED)))
        kinds.append((f"plain GL {path}: {name}", runs.program([plain, plain_path, count], names=PAIRED)))

results = run_rounds(kinds, rounds)


def added(pair):
    """The frame time in ms the chain adds within one run."""
    with_filters, without = pair
    return 1000.0 / with_filters - 1000.0 / without


def spread_text(values):
    return f"{values[0]:8.2f} {min(values):8.2f} {statistics.median(values):8.2f} {max(values):8.2f}"


width = 44
rows = [f"{'frames per second with / without the filters':<{width}} {'first':>8} {'min':>8} {'median':>8} {'max':>8}"]
for key, pairs in results.items():
    rows.append(f"{key + ' with':<{width}} {spread_text([p[0] for p in pairs])}")
    rows.append(f"{key + ' without':<{width}} {spread_text([p[1] for p in pairs])}")
rows.append(f"{'added frame time, ms (with - without)':<{width}} {'first':>8} {'min':>8} {'median':>8} {'max':>8}")
for key, pairs in results.items():
    rows.append(f"{key:<{width}} {spread_text([added(p) for p in pairs])}")
rows.append("ours / plain GL, added frame time: per round's pair (first round); of the medians")
for path in PATHS:
    for name in FILTERS:
        ours = [added(p) for p in results[f"ours {path}: {name}"]]
        theirs = [added(p) for p in results[f"plain GL {path}: {name}"]]
        goal = " (goal: at most 1.1)" if name == "one filter" else ""
        if min(theirs) <= 0 or statistics.median(theirs) <= 0:
            rows.append(f"  {path}, {name}: no ratio (the plain program's chain added nothing in a round){goal}")
            continue
        ratios = [o / t for o, t in zip(ours, theirs)]
        rows.append(f"  {path}, {name}: {min(ratios):.2f}/{statistics.median(ratios):.2f}/{max(ratios):.2f} "
                    f"({ratios[0]:.2f}); {statistics.median(ours) / statistics.median(theirs):.2f}{goal}")

lines = [
    "1 000 lit cubes (every light at the vertices), 800x600 on one Xvfb, vsync off, Mesa llvmpipe with "
    f"LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '')}, through 1 and 3 colour-matrix image filters "
    "on each render-texture path, ours against a plain OpenGL program taking the same steps; each run "
    "switches its filters on and off every half second (8 s, the 2 frames after a switch left out).",
    f"{rounds} interleaved rounds",
]
show_figures(figure_header, lines, rows, figures)

"""Runs the interleaved rounds of Tools/bench/image-filter-chain.sh and prints the figures.

Arguments: rounds, scratch folder (with the games the script prepared), the plain OpenGL
program, the figure file's header (figure-header's lines), and the figure file to write
(empty: print only).
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import run_rounds, show_figures
from lit_cubes_runs import Runs, frame_rate_rows

rounds, work, plain, figure_header, figures = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
FILTERS = {"no filter": ("LitCubesVertex", "0"), "one filter": ("LitCubesFilterOne", "1"),
           "three filters": ("LitCubesFilterThree", "3")}
# Each path: our player's driver rules switch, and the plain program's path.
PATHS = {"pixel buffers": (None, "pbuffer"), "framebuffer objects": ("yes", "fbo")}

runs = Runs(work)
kinds = []
for path, (switch, plain_path) in PATHS.items():
    for name, (game, count) in FILTERS.items():
        kinds.append((f"ours {path}: {name}",
                      runs.ours(game, {"QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS": switch})))
        kinds.append((f"plain GL {path}: {name}", runs.program([plain, plain_path, count])))

results = run_rounds(kinds, rounds)


def added(side, path, name, pick):
    """The frame time in ms the chain adds: pick (the median, or the first round) of the
    frames a second with the chain against the same without."""
    return 1000.0 / pick(results[f"{side} {path}: {name}"]) - 1000.0 / pick(results[f"{side} {path}: no filter"])


def first(values):
    return values[0]


rows = frame_rate_rows(results, 44)
rows.append("added frame time, ms (with the filters - without): median (first round)")
for path in PATHS:
    for name in ("one filter", "three filters"):
        ours, theirs = added("ours", path, name, statistics.median), added("plain GL", path, name, statistics.median)
        ours_first, theirs_first = added("ours", path, name, first), added("plain GL", path, name, first)
        # A ratio says something only when both chains cost time; the difference always does.
        ratio = f"ours / plain GL {ours / theirs:.2f}" if ours > 0 and theirs > 0 else "no ratio (one adds nothing)"
        goal = " (goal: ours at most 1.1x the plain program's)" if name == "one filter" else ""
        rows.append(f"  {path}, {name}: ours {ours:.2f} ({ours_first:.2f}), plain GL {theirs:.2f} "
                    f"({theirs_first:.2f}); ours - plain GL {ours - theirs:.2f}; {ratio}{goal}")

lines = [
    "1 000 lit cubes (every light at the vertices), 800x600 on one Xvfb, vsync off, Mesa llvmpipe with "
    f"LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '')}, through 0, 1 and 3 colour-matrix image filters "
    "on each render-texture path, ours against a plain OpenGL program taking the same steps.",
    f"{rounds} interleaved rounds",
]
show_figures(figure_header, lines, rows, figures)

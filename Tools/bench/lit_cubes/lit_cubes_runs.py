"""One measured run of the lit cubes' benchmarks (lit-cubes-vs-godot.sh, shadow-cubes-vs-godot.sh), and
the rows their summaries share."""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import run_for_figure

RUN_LIMIT = 180  # seconds any one run may take before it is killed


def frames_per_second(command, config, lighting=""):
    """The figure of the run's "frames_per_second" line; the run must end cleanly in time."""
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, vblank_mode="0", XDG_CONFIG_HOME=config, LIT_CUBES_LIGHTING=lighting)
    return run_for_figure(command, env, "frames_per_second", RUN_LIMIT)


def frame_rate_rows(results):
    """A table of every kind's frames a second over the rounds: the first round, the
    minimum, the median and the maximum."""
    rows = [f"{'frames per second':<28} {'first':>8} {'min':>8} {'median':>8} {'max':>8}"]
    for name, values in results.items():
        rows.append(f"{name:<28} {values[0]:8.2f} {min(values):8.2f} {statistics.median(values):8.2f} "
                    f"{max(values):8.2f}")
    return rows


def ours_over_faster_godot(results, scene, drivers):
    """The Godot driver of the higher median on the scene, and our median over its."""
    best = max((f"Godot {d} {scene}" for d in drivers), key=lambda name: statistics.median(results[name]))
    return best, statistics.median(results[f"ours {scene}"]) / statistics.median(results[best])

"""One measured run of the lit cubes' benchmarks (lit-cubes-vs-godot.sh, shadow-cubes-vs-godot.sh,
image-filter-chain.sh, draw-mesh-vs-renderers.sh), and the rows their summaries share."""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import run_for_figures

RUN_LIMIT = 180  # seconds any one run may take before it is killed


def frames_per_second(command, config, lighting="", environment=None, names=("frames_per_second",)):
    """The figure of the run's "frames_per_second" line (a tuple of the figures of the lines
    names when given); the run must end cleanly in time. environment's variables are set for
    the run (those of value None unset)."""
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, vblank_mode="0", XDG_CONFIG_HOME=config, LIT_CUBES_LIGHTING=lighting)
    for name, value in (environment or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    figures = run_for_figures(command, env, list(names), RUN_LIMIT)
    return figures[0] if names == ("frames_per_second",) else figures


class Runs:
    """The runs of one benchmark script: each in a fresh settings folder under work."""

    def __init__(self, work, prefix="config"):
        self.work, self.prefix, self.count = work, prefix, 0

    def config(self):
        self.count += 1
        return f"{self.work}/{self.prefix}-{self.count}"

    def program(self, command, lighting="", environment=None, names=("frames_per_second",)):
        """A measure of command's frames a second (of each of its lines names)."""
        return lambda: frames_per_second(command, self.config(), lighting, environment, names)

    def ours(self, game, environment=None, names=("frames_per_second",)):
        """A measure of our player with game (laid out by lit_cubes_games)."""
        return self.program([f"{self.work}/ours-{game}/QuarnPlayer", "-nolog"], environment=environment, names=names)


def frame_rate_rows(results, width=28):
    """A table of every kind's frames a second over the rounds: the first round, the
    minimum, the median and the maximum."""
    rows = [f"{'frames per second':<{width}} {'first':>8} {'min':>8} {'median':>8} {'max':>8}"]
    for name, values in results.items():
        rows.append(f"{name:<{width}} {values[0]:8.2f} {min(values):8.2f} {statistics.median(values):8.2f} "
                    f"{max(values):8.2f}")
    return rows


def ours_over_faster_godot(results, scene, drivers, ours="ours"):
    """The Godot driver of the higher median on the scene, and the median of our kind
    named ours over its."""
    best = max((f"Godot {d} {scene}" for d in drivers), key=lambda name: statistics.median(results[name]))
    return best, statistics.median(results[f"{ours} {scene}"]) / statistics.median(results[best])

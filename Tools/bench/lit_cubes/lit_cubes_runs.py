"""One measured run of the lit cubes' benchmarks (lit-cubes-vs-godot.sh, shadow-cubes-vs-godot.sh)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import run_for_figure

RUN_LIMIT = 180  # seconds any one run may take before it is killed


def frames_per_second(command, config, lighting=""):
    """The figure of the run's "frames_per_second" line; the run must end cleanly in time."""
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, vblank_mode="0", XDG_CONFIG_HOME=config, LIT_CUBES_LIGHTING=lighting)
    return run_for_figure(command, env, "frames_per_second", RUN_LIMIT)

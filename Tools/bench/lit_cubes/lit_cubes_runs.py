"""One measured run of the lit cubes' benchmarks (lit-cubes-vs-godot.sh, shadow-cubes-vs-godot.sh)."""
import os
import subprocess
import sys

RUN_LIMIT = 180  # seconds any one run may take before it is killed


def frames_per_second(command, config, lighting=""):
    """The figure of the run's "frames_per_second" line; the run must end cleanly in time."""
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, vblank_mode="0", XDG_CONFIG_HOME=config, LIT_CUBES_LIGHTING=lighting)
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                              env=env, timeout=RUN_LIMIT)
    except subprocess.TimeoutExpired:
        sys.exit(f"{' '.join(command)} did not end within {RUN_LIMIT} s")
    output = done.stdout.decode(errors="replace")
    for line in output.splitlines():
        if line.startswith("frames_per_second "):
            if done.returncode != 0:
                break
            return float(line.split()[1])
    sys.exit(f"{' '.join(command)} ended with {done.returncode} without a figure:\n{output}")

"""Runs the interleaved rounds of Tools/bench/gui-vs-godot.sh and prints the figures.

Arguments: rounds, scratch folder (with the games the script prepared), the figure file's
header (figure-header's lines), Godot's version, and the figure file to write (empty: print
only). After the rounds, one more run of each side under apitrace counts its glDraw* calls,
divided by the frames the run reports.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import run_output, run_rounds, show_figures
from draw_calls import draw_calls_per_frame

RUN_LIMIT = 180  # seconds any one run may take before it is killed

rounds, work, figure_header, godot_version, figures = (
    int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
DRIVERS = ("GLES2", "GLES3")

counter = [0]


def config():
    counter[0] += 1
    folder = f"{work}/config-{counter[0]}"
    os.makedirs(folder, exist_ok=True)
    return folder


def environment():
    return dict(os.environ, vblank_mode="0", XDG_CONFIG_HOME=config())


def run(command):
    """The run's standard output; it must end cleanly in time."""
    code, output = run_output(command, environment(), RUN_LIMIT)
    if code != 0:
        sys.exit(f"{' '.join(command)} ended with {code}:\n{output}")
    return output


def frames_per_second(command):
    for line in run(command).splitlines():
        if line.startswith("frames_per_second "):
            return float(line.split()[1])
    sys.exit(f"{' '.join(command)} printed no figure")


ours = [f"{work}/ours/QuarnPlayer", "-nolog"]


def godot(driver):
    return ["godot3-runner", "--audio-driver", "Dummy", "--video-driver", driver, "--resolution", "1024x768",
            "--path", f"{work}/godot-gui"]


kinds = [("ours", ours)] + [(f"Godot {driver}", godot(driver)) for driver in DRIVERS]
results = run_rounds([(name, lambda c=command: frames_per_second(c)) for name, command in kinds], rounds)
# Our player draws through EGL, Godot's runtime through GLX.
calls = {name: draw_calls_per_frame(command, environment(), f"{work}/{name.replace(' ', '-')}.trace",
                                    "egl" if name == "ours" else "gl", RUN_LIMIT)
         for name, command in kinds}

rows = [f"{'frames per second':<20} {'first':>8} {'min':>8} {'median':>8} {'max':>8} {'draw calls a frame':>20}"]
for name, values in results.items():
    rows.append(f"{name:<20} {values[0]:8.2f} {min(values):8.2f} {statistics.median(values):8.2f} "
                f"{max(values):8.2f} {calls[name]:20.1f}")
best = max((f"Godot {d}" for d in DRIVERS), key=lambda name: statistics.median(results[name]))
ratio = statistics.median(results["ours"]) / statistics.median(results[best])
rows.append(f"  ours / {best} (the faster) median {ratio:.2f} (goal: at least 1.0)")

lines = [
    f"Retained GUI: 1 000 pixel-correct texts of 20 characters and 100 textures (Godot: Labels in a DynamicFont "
    f"of the same face and size, TextureRects), 1024x768 on one Xvfb, vsync off, Mesa llvmpipe with "
    f"LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '')}; Godot 3 release runtime (godot3-runner {godot_version}).",
    f"{rounds} interleaved rounds; draw calls counted under apitrace in one more run of each side",
]
show_figures(figure_header, lines, rows, figures)

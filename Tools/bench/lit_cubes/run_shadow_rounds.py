"""Runs the interleaved rounds of Tools/bench/shadow-cubes-vs-godot.sh and prints the figures.

Arguments: rounds, scratch folder (with the games and projects the script prepared), the
figure file's header (figure-header's lines), Godot's version, our shadow map's side, and
the figure file to write (empty: print only).
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import run_rounds, show_figures
from lit_cubes_runs import Runs, frame_rate_rows, ours_over_faster_godot

rounds, work, figure_header, godot_version, map_size, figures = (
    int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6])

DRIVERS = ("GLES2", "GLES3")
SCENES = ("none", "hard", "good", "four")
GAMES = {"none": "LitCubesSunPixel", "hard": "LitCubesShadowHard", "good": "LitCubesShadowGood",
         "four": "LitCubesShadowFour"}

runs = Runs(work, "shadow-config")


def godot(scene, driver):
    project = f"{work}/godot-shadows-filter{0 if scene in ('none', 'hard') else 1}"
    command = ["godot3-runner", "--audio-driver", "Dummy", "--video-driver", driver, "--resolution", "800x600",
               "--path", project]
    return runs.program(command, "pixel", {"LIT_CUBES_SHADOWS": scene})


# Our player on each render-texture path: "ours" through pixel buffers copied into their
# textures (the default driver rules), "ours fbo" through framebuffer objects.
PATHS = {"ours": None, "ours fbo": "yes"}

kinds = [(f"{ours} {scene}", runs.ours(GAMES[scene], {"QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS": switch}))
         for ours, switch in PATHS.items() for scene in SCENES]
kinds += [(f"Godot {driver} {scene}", godot(scene, driver)) for scene in SCENES for driver in DRIVERS]

results = run_rounds(kinds, rounds)

rows = frame_rate_rows(results)
for ours in PATHS:
    for scene in SCENES:
        best, ratio = ours_over_faster_godot(results, scene, DRIVERS, ours)
        goal = " (goal: at least 1.1)" if scene in ("hard", "good") else ""
        rows.append(f"  {scene}: {ours} / {best} (the faster) median {ratio:.2f}{goal}")
    for scene in ("hard", "good", "four"):
        ratio = statistics.median(results[f"{ours} {scene}"]) / statistics.median(results[f"{ours} none"])
        rows.append(f"  {ours} {scene} / {ours} without shadows median {ratio:.2f}")

lines = [
    f"1 000 lit cubes on a 40 x 40 ground, the sun per pixel with shadows (distance 100), 800x600 on one Xvfb, "
    f"vsync off, Mesa llvmpipe with LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '')}; our map side "
    f"{map_size}, \"ours\" through pixel buffers (the default driver rules), \"ours fbo\" through framebuffer "
    f"objects (QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS=yes); Godot 3 release runtime (godot3-runner {godot_version}), its directional "
    f"atlas {map_size}, filter off for hard shadows and PCF5 for soft ones.",
    f"{rounds} interleaved rounds",
]
show_figures(figure_header, lines, rows, figures)

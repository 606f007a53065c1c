"""Runs the interleaved rounds of Tools/bench/skinning-vs-godot.sh and prints the figures.

Arguments: rounds, meshes, scratch folder (with our game and the Godot project the script
prepared), the figure file's header (figure-header's lines), Godot's version, the CSV to
write. Every round is timed, the first (cold) one included, and shown apart too.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import fmt, run_for_figure, run_rounds, spread, write_csv

RUN_LIMIT = 300  # seconds any one run may take before it is killed
GODOT_DRIVERS = ("GLES3", "GLES2")

rounds, meshes, work, figure_header, godot_version, csv_path = (
    int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6])


def frames_per_second(command, side):
    """The run's frames a second; its settings in a folder of its side's own."""
    config = f"{work}/config-{side.replace(' ', '-')}"
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, vblank_mode="0", XDG_CONFIG_HOME=config, SKINNING_MESHES=str(meshes))
    return run_for_figure(command, env, "frames_per_second", RUN_LIMIT)


kinds = [("ours", lambda: frames_per_second([f"{work}/ours/QuarnPlayer", "-nolog"], "ours"))]
for driver in GODOT_DRIVERS:
    command = ["godot3-runner", "--audio-driver", "Dummy", "--video-driver", driver, "--resolution", "800x600",
               "--path", f"{work}/godot-skinning"]
    kinds.append((f"godot3-runner {driver}", lambda c=command, d=driver: frames_per_second(c, d)))

results = run_rounds(kinds, rounds)

print(figure_header.rstrip("\n"))
print(f"{meshes} skinned meshes of 2 000 vertices (16 bones, 4 weights a vertex, one looping clip, one vertex-lit "
      f"material), 800x600 on one Xvfb, vsync off, Mesa llvmpipe with LP_NUM_THREADS="
      f"{os.environ.get('LP_NUM_THREADS', '')}; Godot 3 (godot3-runner {godot_version}) skins in the vertex shader "
      f"on both drivers, which llvmpipe runs on the processor; {rounds} interleaved rounds, min/median/max "
      f"(first round)")
for side, values in results.items():
    print(f"  frames a second, {side}: {fmt(spread(values))} ({values[0]:.2f})")
faster = max((f"godot3-runner {d}" for d in GODOT_DRIVERS), key=lambda side: statistics.median(results[side]))
ratios = [o / g for o, g in zip(results["ours"], results[faster])]
print(f"    ours / {faster} (the faster): {fmt(spread(ratios))} (goal: at least 1.5)")
rows = [["fps", meshes, side, statistics.median(results["ours"]), statistics.median(results[side]),
         statistics.median([o / g for o, g in zip(results["ours"], results[side])]),
         results["ours"][0] / results[side][0], 1.5 if side == faster else ""]
        for side in (f"godot3-runner {d}" for d in GODOT_DRIVERS)]
write_csv(csv_path, figure_header,
          [f"{rounds} interleaved rounds; ratios are ours over Godot's frames a second; the goal is against the "
           "faster Godot driver",
           "Godot 3.2 has no software skinning: both its drivers skin in the vertex shader, on the processor here"],
          "figure,meshes,godot_side,ours_median,godot_median,ratio_median,first_round_ratio,goal", rows)

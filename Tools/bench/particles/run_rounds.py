"""Runs the interleaved rounds of Tools/bench/particles-vs-godot.sh and prints the figures.

Arguments: rounds, scratch folder (with the games and the Godot project the script
prepared), the figure file's header (figure-header's lines), Godot's version, the CSV to
write. Every round is timed, the first (cold) one included, and shown apart too.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import fmt, run_for_figure, run_rounds, spread, write_csv

RUN_LIMIT = 300  # seconds any one run may take before it is killed
SIZES = {1: "10 000", 10: "100 000"}

rounds, work, figure_header, godot_version, csv_path = (
    int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])


def figure(command, mode, systems, name):
    """The value of the run's line "<name> <value>"; the run must end cleanly in time."""
    config = f"{work}/config-{mode}-{systems}"
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, vblank_mode="0", XDG_CONFIG_HOME=config, PARTICLES_BENCH_MODE=mode,
               PARTICLES_SYSTEMS=str(systems))
    return run_for_figure(command, env, name, RUN_LIMIT)


def ours(systems, batch=False):
    return [f"{work}/ours-{systems}/QuarnPlayer", "-nolog"] + (["-batchmode"] if batch else [])


def godot(driver):
    return ["godot3-runner", "--audio-driver", "Dummy", "--video-driver", driver, "--resolution", "800x600",
            "--path", f"{work}/godot-particles"]


GODOT_SERVER = ["godot3-server", "--no-window", "--path", f"{work}/godot-particles"]

kinds = []
for systems in SIZES:
    kinds.append((("fps", "ours", systems), lambda s=systems: figure(ours(s), "fps", s, "frames_per_second")))
    for driver in ("GLES3", "GLES2"):
        kinds.append((("fps", f"godot3-runner {driver}", systems),
                      lambda s=systems, d=driver: figure(godot(d), "fps", s, "frames_per_second")))
    kinds.append((("cpu", "ours", systems), lambda s=systems: figure(ours(s, True), "cpu", s, "cpu_us_per_frame")))
    kinds.append((("cpu", "godot3-server", systems),
                  lambda s=systems: figure(GODOT_SERVER, "cpu", s, "cpu_us_per_frame")))
# Resident bytes a live particle: the resident size with the 100 000 particles less that
# of the same game without systems, each side measured the same way.
kinds.append((("memory", "ours", 10), lambda: figure(ours(10, True), "memory", 10, "resident_kb")))
kinds.append((("memory", "ours", 0), lambda: figure(ours(0, True), "memory", 0, "resident_kb")))
kinds.append((("memory", "godot3-server", 10), lambda: figure(GODOT_SERVER, "memory", 10, "resident_kb")))
kinds.append((("memory", "godot3-server", 0), lambda: figure(GODOT_SERVER, "memory", 0, "resident_kb")))

results = run_rounds(kinds, rounds)

print(figure_header.rstrip("\n"))
print(f"CPU particles, 800x600 on one Xvfb, vsync off, Mesa llvmpipe with LP_NUM_THREADS="
      f"{os.environ.get('LP_NUM_THREADS', '')}; Godot 3 (godot3-runner and godot3-server {godot_version}); "
      f"{rounds} interleaved rounds, min/median/max (first round)")
rows = []
for systems, size in SIZES.items():
    fps = {side: results[("fps", side, systems)] for side in ("ours", "godot3-runner GLES3", "godot3-runner GLES2")}
    for side, values in fps.items():
        print(f"  {size} particles, frames a second, {side}: {fmt(spread(values))} ({values[0]:.2f})")
    faster = max(("godot3-runner GLES3", "godot3-runner GLES2"), key=lambda side: statistics.median(fps[side]))
    ratios = [o / g for o, g in zip(fps["ours"], fps[faster])]
    print(f"    ours / {faster} (the faster): {fmt(spread(ratios))} (goal: at least 1.5)")
    rows.append(f"fps,{systems * 10000},{faster},{statistics.median(fps['ours']):.4f},"
                f"{statistics.median(fps[faster]):.4f},{statistics.median(ratios):.4f},{ratios[0]:.4f},1.5")
    cpu_ours, cpu_godot = results[("cpu", "ours", systems)], results[("cpu", "godot3-server", systems)]
    print(f"  {size} particles, processor us a frame, ours batch mode: {fmt(spread(cpu_ours), 1)}, "
          f"godot3-server: {fmt(spread(cpu_godot), 1)}")
    ratios = [g / o for o, g in zip(cpu_ours, cpu_godot) if o > 0]
    print(f"    godot3-server / ours: {fmt(spread(ratios))} (goal: at least 2)")
    rows.append(f"cpu_us,{systems * 10000},godot3-server,{statistics.median(cpu_ours):.4f},"
                f"{statistics.median(cpu_godot):.4f},{statistics.median(ratios):.4f},{ratios[0]:.4f},2")
per_particle = {}
for side in ("ours", "godot3-server"):
    added = [(w - wo) * 1024 / 100000 for w, wo in zip(results[("memory", side, 10)], results[("memory", side, 0)])]
    per_particle[side] = statistics.median(added)
    print(f"  resident bytes a live particle at 100 000, {side}: {fmt(spread(added), 1)}")
ratio = per_particle["ours"] / per_particle["godot3-server"] if per_particle["godot3-server"] > 0 else 0.0
print(f"    ours / godot3-server: {ratio:.2f} (goal: at most 1)")
rows.append(f"resident_bytes,100000,godot3-server,{per_particle['ours']:.4f},{per_particle['godot3-server']:.4f},"
            f"{ratio:.4f},,1")
write_csv(csv_path, figure_header, [f"{rounds} interleaved rounds; ratios are ours over Godot's for frames a "
                                    "second and memory, Godot's over ours for processor time"],
          "figure,particles,godot_side,ours_median,godot_median,ratio_median,first_round_ratio,goal",
          [row.split(",") for row in rows])

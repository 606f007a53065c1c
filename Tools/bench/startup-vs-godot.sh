#!/usr/bin/env bash
# Start-up of our player in batch mode beside headless Godot 3 (godot3-server, Godot's
# editor build without a window), each on a one-object game whose script ends the game in
# its first frame (Tools/bench/quit-at-once): the time from starting the process to the
# first script Update (Godot: the first _process), the wall time of the whole run, and
# the peak resident memory. The runs alternate between the two, round after round; the
# first run of each kind is shown on its own as well, since it may find less in the page
# cache. Prints the first, minimum, median and maximum of each side and the ratios of
# ours to Godot's (goals: times at most 0.8, memory at most 0.6), and the processor time
# of the whole run (all threads), which a loaded machine distorts less than wall time.
# Our quitting runs also report where their time went (QUARN_STARTUP_PHASES): the median
# of each step of the start-up sequence, from starting the process to its end.
#
#   bash Tools/bench/startup-vs-godot.sh [--rounds N] [--record] [--force]
#
# --rounds N   rounds of the four runs (default 7; at least 5 with --record)
# --record     also writes the figures, the machine and the commit to
#              Benchmarks/PlatformDependent/WinPlayer/Player/StartupVsGodot.txt
# --force      with --record, record even on busy cores (the figure file says so)
#
# Our player comes from the optimised build tree build/bench (BUILD_DIR overrides it).
# Godot is a benchmark tool here only: godot3-server is installed when missing.
set -euo pipefail
source "$(dirname "$0")/godot-setup.sh"
rounds=7
godot_parse_options "$@"
build=${BUILD_DIR:-build/bench}
here=Tools/bench/quit-at-once

godot_setup "$build" QuarnPlayer
cmake --build "$build" --target WriteDataFolder -j "${JOBS:-4}" >/dev/null

# Our two games: the same scene, the script built with and without the first-frame report.
for game in first quit; do
  defines=()
  [ "$game" = first ] && defines=(-define:REPORT_FIRST_UPDATE)
  godot_our_game "$work/ours-$game" "$here/QuitScene.json" QuitScripts.dll "$here/QuitAtOnce.cs" "${defines[@]}"
done
# Godot's two projects: one node with the script, as the main scene.
for game in first quit; do
  project="$work/godot-$game"
  mkdir -p "$project"
  cp "$here/godot/quit_at_once.gd" "$here/godot/quit_at_once.tscn" "$project/"
  report=false
  [ "$game" = first ] && report=true
  printf 'config_version=4\n\n[application]\n\nrun/main_scene="res://quit_at_once.tscn"\n\n[quarn_bench]\n\nreport_first_frame=%s\n' \
    "$report" > "$project/project.godot"
done

figures="$root/Benchmarks/PlatformDependent/WinPlayer/Player/StartupVsGodot.txt"
[ "$record" = 1 ] || figures=""
godot_figure_header

python3 - "$rounds" "$work" "$figure_header" "$figures" <<'PY'
import os, statistics, subprocess, sys, threading, time

sys.path.insert(0, "Tools/bench")
from comparison import show_figures, turning_order

rounds, work, figure_header, figures = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
ours = lambda game: [f"{work}/ours-{game}/QuarnPlayer", "-batchmode", "-nolog"]
godot = lambda game: ["godot3-server", "--no-window", "--path", f"{work}/godot-{game}"]
kinds = [("ours", "first", ours("first")), ("godot", "first", godot("first")),
         ("ours", "quit", ours("quit")), ("godot", "quit", godot("quit"))]
# The player's start-up steps as it marks their ends, in order, with what each holds.
phase_texts = [
    ("main", "process start, dynamic linking, static initialisers"),
    ("script_runtime", "log, crash handler, script runtime and root domain"),
    ("engine", "engine start, global managers preloaded"),
    ("graphics_device", "graphics device (null) and batch window"),
    ("script_domain", "engine graphics, global managers up to the script domain"),
    ("assemblies", "assembly loading and checks"),
    ("garbage_collection", "garbage collection after loading"),
    ("global_managers", "class tables, remaining global managers"),
    ("first_level", "first level"),
    ("cleanup", "frames up to the quit"),
    ("shutdown", "quitting: clean-up, script runtime stop"),
    ("exit", "process exit"),
]
phases = {name: [] for name, _ in phase_texts}

def run(command, side, game):
    """Wall seconds, first-frame seconds (or None), peak resident kilobytes and processor
    seconds (all threads, user and system) of one run. Our quitting runs add the seconds
    of each start-up step to phases."""
    env = dict(os.environ)
    marked = side == "ours" and game == "quit"
    if marked:
        env["QUARN_STARTUP_PHASES"] = "1"
    start = time.time_ns()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               env=env)
    killer = threading.Timer(120, process.kill)
    killer.start()
    output = process.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(process.pid, 0)
    end = time.time_ns()
    killer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{' '.join(command)} ended with {process.returncode}:\n{output}")
    first = None
    marks = {}
    for line in output.splitlines():
        if line.startswith("first_frame_unix_us "):
            first = (int(line.split()[1]) * 1000 - start) / 1e9
        elif line.startswith("startup_phase "):
            _, name, unix_us = line.split()
            marks[name] = int(unix_us) * 1000
    if marked:
        marks["exit"] = end
        missing = [name for name, _ in phase_texts if name not in marks]
        if missing:
            sys.exit(f"{' '.join(command)} marked no start-up step {', '.join(missing)}")
        previous = start
        for name, _ in phase_texts:
            phases[name].append((marks[name] - previous) / 1e9)
            previous = marks[name]
    return (end - start) / 1e9, first, usage.ru_maxrss, usage.ru_utime + usage.ru_stime

results = {(side, game): [] for side, game, _ in kinds}
for round in range(rounds):
    for side, game, command in turning_order(kinds, round):
        results[(side, game)].append(run(command, side, game))

def series(side, game, index):
    values = [r[index] for r in results[(side, game)]]
    if any(v is None for v in values):
        sys.exit(f"{side}: a run of the {game} game printed no first-frame time")
    return values

rows = []
def row(name, unit, scale, ours_values, godot_values, goal):
    o = sorted(ours_values); g = sorted(godot_values)
    fmt = lambda vs: f"{vs[0] * scale:8.1f} {min(vs) * scale:8.1f} {statistics.median(vs) * scale:8.1f} {max(vs) * scale:8.1f}"
    rows.append(f"{name:<26} {unit:<3} ours  {fmt(ours_values)}")
    rows.append(f"{'':<26} {'':<3} Godot {fmt(godot_values)}")
    goal_text = f" (goal: at most {goal})" if goal else ""
    rows.append(f"{'':<26} {'':<3} ratio ours/Godot: median {statistics.median(o) / statistics.median(g):.2f}, "
                f"minimum {o[0] / g[0]:.2f}{goal_text}")

row("start to first frame", "ms", 1e3, series("ours", "first", 1), series("godot", "first", 1), 0.8)
row("whole run, quit at once", "ms", 1e3, series("ours", "quit", 0), series("godot", "quit", 0), 0.8)
row("processor time, quit", "ms", 1e3, series("ours", "quit", 3), series("godot", "quit", 3), None)
row("peak resident memory", "MB", 1 / 1024, series("ours", "quit", 2), series("godot", "quit", 2), 0.6)
rows.append("")
rows.append("where our quitting run's time goes (median of each step, ms; the medians need not add up to the run's):")
for name, text in phase_texts:
    rows.append(f"  {text:<58} {statistics.median(phases[name]) * 1e3:8.1f}")
rows.append(f"  {'sum of the medians':<58} {sum(statistics.median(v) for v in phases.values()) * 1e3:8.1f}")

godot_version = subprocess.run(["godot3-server", "--version"], capture_output=True, text=True).stdout.strip()
lines = [
    "Start-up in batch mode: our player beside headless Godot 3 (godot3-server "
    f"{godot_version}, the editor build without a window), one-object game quitting in its first frame.",
    f"{rounds} interleaved rounds",
    f"{'':<26} {'':<3}       {'first':>8} {'min':>8} {'median':>8} {'max':>8}",
]
show_figures(figure_header, lines, rows, figures)
PY

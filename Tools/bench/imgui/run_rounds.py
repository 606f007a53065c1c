"""Runs the interleaved rounds of Tools/bench/imgui-vs-godot.sh and prints the figures.

Arguments: rounds, scratch folder (with our game and the Godot project the script
prepared), the figure file's header, Godot's version, the CSV to write. Every round is
timed, the first (cold) one included, and shown apart too. The draw calls a frame of each
side are counted once, outside the timed rounds, in a run of 100 frames under apitrace.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import fmt, run_output, run_rounds, spread, write_csv
from draw_calls import draw_calls_per_frame

RUN_LIMIT = 600  # seconds any one timed or traced run may take before it is killed
# A memory run draws 10 000 frames: Godot's GLES3 side at about 8 frames a second on llvmpipe
# needs over 20 minutes, so these runs are bounded far above that.
MEMORY_RUN_LIMIT = 3600

rounds, work, figure_header, godot_version, csv_path = (
    int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])


# glibc raises its mmap threshold each time it frees a mapped block, so a block of a megabyte
# that the OpenGL driver replaces every thousand frames or so lands sometimes in a mapping of
# its own and sometimes in the heap, where the hole it leaves stays resident: the resident size
# then jumps by a megabyte by chance between two samples (the same build measured +160 kB and
# +1 420 kB). The memory runs of both sides hold the threshold at glibc's default, so every
# large block is mapped alone and given back when freed.
MEMORY_RUN_TUNABLES = "glibc.malloc.mmap_threshold=131072"


def environment(mode, changing, retained):
    config = f"{work}/config-{mode}-{changing}-{retained}"
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, vblank_mode="0", XDG_CONFIG_HOME=config, GUI_BENCH_MODE=mode,
               GUI_BENCH_CHANGING="1" if changing else "0", GUI_BENCH_RETAINED="1" if retained else "0")
    if mode == "memory":
        env["GLIBC_TUNABLES"] = MEMORY_RUN_TUNABLES
    return env


def run(command, mode, changing, retained=False):
    """The run's lines "<name> <value>" as a dict; the run must end cleanly in time."""
    limit = MEMORY_RUN_LIMIT if mode == "memory" else RUN_LIMIT
    code, output = run_output(command, environment(mode, changing, retained), limit)
    values = {}
    for line in output.splitlines():
        words = line.split()
        if len(words) == 2:
            try:
                values[words[0]] = float(words[1])
            except ValueError:
                pass
    if code != 0 or not values:
        sys.exit(f"{' '.join(command)} ({mode}) ended with {code} without figures")
    return values


OURS = [f"{work}/ours/QuarnPlayer", "-nolog"]


def godot(driver):
    return ["godot3-runner", "--audio-driver", "Dummy", "--video-driver", driver, "--resolution", "1024x768",
            "--path", f"{work}/godot-imgui"]


kinds = []
for changing in (False, True):
    kinds.append((("fps", "ours", changing), lambda c=changing: run(OURS, "fps", c)["frames_per_second"]))
    for driver in ("GLES3", "GLES2"):
        kinds.append((("fps", f"godot3-runner {driver}", changing),
                      lambda c=changing, d=driver: run(godot(d), "fps", c)["frames_per_second"]))
        kinds.append((("fps", f"godot3-runner {driver} retained", changing),
                      lambda c=changing, d=driver: run(godot(d), "fps", c, True)["frames_per_second"]))
# The memory runs take 10 000 frames each (a quarter of an hour for Godot's GLES3 side); what
# they measure does not depend on the machine's pace, so they run once, after the timed rounds.
# IMGUI_BENCH_SKIP_MEMORY=1 leaves them out for a quick look at the frame rates (the CSV then
# holds those rows only).
measure_memory = os.environ.get("IMGUI_BENCH_SKIP_MEMORY", "0") != "1"
memory_kinds = []
if measure_memory:
    memory_kinds.append((("memory", "ours", True), lambda: run(OURS, "memory", True)))
    memory_kinds.append((("memory", "ours", False), lambda: run(OURS, "memory", False)))
    memory_kinds.append((("memory", "godot3-runner GLES3", False), lambda: run(godot("GLES3"), "memory", False)))

results = run_rounds(kinds, rounds)
if memory_kinds:
    results.update(run_rounds(memory_kinds, 1))

SIDES = ["ours", "godot3-runner GLES3", "godot3-runner GLES2", "godot3-runner GLES3 retained",
         "godot3-runner GLES2 retained"]


def traced_command(side):
    """The command, the API it draws through (ours EGL, Godot's runtime GLX) and whether it
    builds Godot's retained nodes."""
    if side == "ours":
        return OURS, "egl", False
    return godot(side.split()[1]), "gl", side.endswith("retained")


# Counted once, after the timed rounds: tracing slows a run, and the count does not depend on
# the machine's pace.
draw_calls = {}
for changing in (False, True):
    for side in SIDES:
        command, api, retained = traced_command(side)
        trace = f"{work}/{side.replace(' ', '-')}-{int(changing)}.trace"
        draw_calls[(side, changing)] = draw_calls_per_frame(
            command, environment("draw_calls", changing, retained), trace, api, RUN_LIMIT)

print(figure_header.rstrip("\n"))
print(f"Immediate-mode GUI, 1 000 labels and 100 buttons, 1024x768 on one Xvfb, vsync off, Mesa llvmpipe with "
      f"LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '')}; Godot 3 (godot3-runner {godot_version}); "
      f"{rounds} interleaved rounds, min/median/max (first round); the memory runs once after them")
rows = []
for changing in (False, True):
    what = "100 labels changing every frame" if changing else "fixed texts"
    for side in SIDES:
        values = results[("fps", side, changing)]
        print(f"  {what}, frames a second, {side}: {fmt(spread(values))} ({values[0]:.2f}); "
              f"draw calls a frame {draw_calls[(side, changing)]:.1f}")
    faster = max(("godot3-runner GLES3", "godot3-runner GLES2"),
                 key=lambda side: statistics.median(results[("fps", side, changing)]))
    ratios = [o / g for o, g in zip(results[("fps", "ours", changing)], results[("fps", faster, changing)])]
    print(f"    ours / {faster} (the faster, _draw): {fmt(spread(ratios))} (goal: at least 1)")
    rows.append(["fps", "changing" if changing else "fixed", faster,
                 f"{statistics.median(results[('fps', 'ours', changing)]):.4f}",
                 f"{statistics.median(results[('fps', faster, changing)]):.4f}",
                 f"{statistics.median(ratios):.4f}", f"{ratios[0]:.4f}", "1"])
    # Draw calls a frame are reported, with no goal: ours beside each of Godot's forms.
    ours_calls = draw_calls[("ours", changing)]
    for side in SIDES[1:]:
        theirs = draw_calls[(side, changing)]
        rows.append(["draw_calls", "changing" if changing else "fixed", side, f"{ours_calls:.1f}", f"{theirs:.1f}",
                     f"{ours_calls / theirs:.4f}" if theirs > 0 else "", "", ""])
if measure_memory:
    ours_peak = [r["peak_kb"] for r in results[("memory", "ours", False)]]
    godot_peak = [r["peak_kb"] for r in results[("memory", "godot3-runner GLES3", False)]]
    print(f"  peak resident kB, ours: {fmt(spread(ours_peak), 0)}, godot3-runner: {fmt(spread(godot_peak), 0)}")
    ratio = statistics.median(ours_peak) / statistics.median(godot_peak)
    print(f"    ours / godot3-runner: {ratio:.2f} (goal: at most 1)")
    rows.append(["peak_kb", "fixed", "godot3-runner GLES3", f"{statistics.median(ours_peak):.0f}",
                 f"{statistics.median(godot_peak):.0f}", f"{ratio:.4f}", "", "1"])
    growth = [r["resident_kb"] - r["resident_kb_1000"] for r in results[("memory", "ours", True)]]
    print(f"  ours with changing texts, resident kB after 10 000 frames less after 1 000: {fmt(spread(growth), 0)} "
          f"(goal: at most 1024)")
    rows.append(["growth_kb", "changing", "", f"{statistics.median(growth):.0f}", "", "", "", "1024"])
write_csv(csv_path, figure_header, [f"{rounds} interleaved rounds, the memory runs once after them; ratios are ours over Godot's",
                                    "draw_calls: glDraw* calls a frame over 100 frames under apitrace, counted once after the rounds"],
          "figure,texts,godot_side,ours_median,godot_median,ratio_median,first_round_ratio,goal", rows)

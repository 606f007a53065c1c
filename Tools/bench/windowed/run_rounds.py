"""Runs the interleaved rounds of Tools/bench/windowed-vs-godot.sh and prints the figures.

Arguments: rounds, scratch folder (with the games the script prepared), the figure file's
header (figure-header's lines), Godot's version, and the figure file to write (empty: print
only).
"""
import os
import queue
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from comparison import run_rounds, show_figures

RUN_LIMIT = 120  # seconds any one run may take before it is killed
IDLE_SECONDS = 10

rounds, work, figure_header, godot_version, figures = (
    int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
DRIVERS = ("GLES2", "GLES3")


def environment(config_folder):
    env = dict(os.environ, vblank_mode="0", XDG_CONFIG_HOME=config_folder)
    return env


class Run:
    """One process whose standard output lines are read by a thread, so that every wait
    for a line is bounded."""

    def __init__(self, command, config_folder):
        os.makedirs(config_folder, exist_ok=True)
        self.start = time.time_ns()
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        stdin=subprocess.DEVNULL, env=environment(config_folder))
        self.lines = queue.Queue()
        self.output = []
        threading.Thread(target=self._read, daemon=True).start()
        self.killer = threading.Timer(RUN_LIMIT, self.process.kill)
        self.killer.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            self.output.append(line)
            self.lines.put(line)
        self.lines.put(None)

    def wait_for(self, prefix, seconds):
        """The first line starting with prefix, or None if the process ended or the time ran out."""
        deadline = time.monotonic() + seconds
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            try:
                line = self.lines.get(timeout=remaining)
            except queue.Empty:
                return None
            if line is None:
                return None
            if line.startswith(prefix):
                return line

    def finish(self):
        """Waits for the end (bounded by the kill timer) and fails on an unclean one."""
        code = self.process.wait()
        self.killer.cancel()
        if code != 0:
            sys.exit(f"{' '.join(self.process.args)} ended with {code}:\n" + "\n".join(self.output))

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.killer.cancel()


def ours(game):
    return [f"{work}/ours-{game}/QuarnPlayer", "-nolog"]


def godot(project, driver):
    return ["godot3-runner", "--audio-driver", "Dummy", "--video-driver", driver, "--resolution", "640x480",
            "--path", f"{work}/godot-{project}"]


def value_of(run, prefix):
    line = run.wait_for(prefix, RUN_LIMIT)
    if line is None:
        sys.exit(f"{' '.join(run.process.args)} printed no '{prefix}' line:\n" + "\n".join(run.output))
    return line.split()[1:]


counter = [0]


def fresh_config():
    counter[0] += 1
    return f"{work}/config-{counter[0]}"


def frames_per_second(command):
    run = Run(command, fresh_config())
    fps = float(value_of(run, "frames_per_second")[0])
    run.finish()
    return fps


def first_frame_seconds(command):
    run = Run(command, fresh_config())
    unix_us = int(value_of(run, "first_frame_unix_us")[0])
    run.finish()
    return (unix_us * 1000 - run.start) / 1e9


def window_of(pid):
    """The visible X window of a process, found by its _NET_WM_PID; None when there is none yet."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                            text=True, timeout=10)
    windows = result.stdout.split()
    return windows[-1] if windows else None


def processor_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15 of the whole line, in clock ticks.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def pacing_and_idle():
    """(mean ms, deviation ms, min ms, max ms, idle percent of one core)."""
    run = Run(ours("Pacer"), fresh_config())
    try:
        window = None
        for _ in range(100):
            window = window_of(run.process.pid)
            if window:
                break
            time.sleep(0.1)
        if window is None:
            sys.exit("the pacer's window did not appear")
        # There is no window manager: the focus is given to the window, then to the root.
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10, check=True)
        pacing = [float(v) for v in value_of(run, "pacing")[1:]]
        root = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, timeout=10, check=True)
        root_window = root.stdout.split("Window id:", 1)[1].split()[0]
        subprocess.run(["xdotool", "windowfocus", str(int(root_window, 16))], timeout=10, check=True)
        if run.wait_for("paused", 20) is None:
            sys.exit("the pacer did not pause when its window lost the focus:\n" + "\n".join(run.output))
        time.sleep(1)
        before = processor_seconds(run.process.pid)
        time.sleep(IDLE_SECONDS)
        idle = (processor_seconds(run.process.pid) - before) / IDLE_SECONDS * 100
    finally:
        run.stop()
    return pacing + [idle]


kinds = [("ours", "quads", lambda: frames_per_second(ours("QuadStorm")))]
kinds += [(f"Godot {d}", "quads", lambda d=d: frames_per_second(godot("quad_storm", d))) for d in DRIVERS]
kinds += [("ours", "first", lambda: first_frame_seconds(ours("FirstFrame")))]
kinds += [(f"Godot {d}", "first", lambda d=d: first_frame_seconds(godot("first_frame", d))) for d in DRIVERS]
kinds += [("ours", "pacing", pacing_and_idle)]

results = run_rounds([((side, figure), measure) for side, figure, measure in kinds], rounds)


def cells(values, scale=1.0):
    return (f"{values[0] * scale:9.1f} {min(values) * scale:9.1f} {statistics.median(values) * scale:9.1f} "
            f"{max(values) * scale:9.1f}")


rows = [f"{'':<34} {'first':>9} {'min':>9} {'median':>9} {'max':>9}"]
quads = {side: results[(side, "quads")] for side in ["ours"] + [f"Godot {d}" for d in DRIVERS]}
for side, values in quads.items():
    rows.append(f"{'2000 GL quads, frames/s, ' + side:<34} {cells(values)}")
best_quads = max((f"Godot {d}" for d in DRIVERS), key=lambda side: statistics.median(quads[side]))
rows.append(f"  ratio ours/{best_quads} (the faster): median "
            f"{statistics.median(quads['ours']) / statistics.median(quads[best_quads]):.2f} (goal: at least 1.5)")

first = {side: results[(side, "first")] for side in ["ours"] + [f"Godot {d}" for d in DRIVERS]}
for side, values in first.items():
    rows.append(f"{'start to first frame, ms, ' + side:<34} {cells(values, 1e3)}")
best_first = min((f"Godot {d}" for d in DRIVERS), key=lambda side: statistics.median(first[side]))
warm = lambda values: values[1:] if len(values) > 1 else values
rows.append(f"  ratio ours/{best_first} (the faster): median {statistics.median(first['ours']) / statistics.median(first[best_first]):.2f}, "
            f"first run {first['ours'][0] / first[best_first][0]:.2f}, warm median "
            f"{statistics.median(warm(first['ours'])) / statistics.median(warm(first[best_first])):.2f} (goal: at most 0.8)")

pacing = results[("ours", "pacing")]
names = ["mean period, ms", "deviation, ms", "shortest period, ms", "longest period, ms", "idle, % of a core"]
for index, name in enumerate(names):
    rows.append(f"{'pacing at 60, ours, ' + name:<34} {cells([p[index] for p in pacing])}")
rows.append(f"  goals: mean between {1000 / 60 - 1:.3f} and {1000 / 60 + 0.5:.3f} ms; "
            f"idle below 1 % of one core over {IDLE_SECONDS} s")

lines = [
    f"The windowed player beside Godot 3 (godot3-runner {godot_version}), 640x480 windows on one Xvfb, "
    "vsync off, Mesa llvmpipe.",
    f"{rounds} interleaved rounds",
]
show_figures(figure_header, lines, rows, figures)

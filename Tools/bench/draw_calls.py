"""Draw calls a frame of a GUI comparison's run, counted under apitrace: the run's glDraw*
calls divided by the frames it reports on a line "frames <count>" (every frame since its
start). Our player draws through EGL, Godot's runtime through GLX: the caller names the API."""
import os
import re
import subprocess
import sys

from comparison import run_output

DRAW = re.compile(r"\bgl(Multi)?Draw[A-Za-z]*\(")


def draw_calls_per_frame(command, env, trace, api, limit):
    """Runs command under apitrace into the file trace (removed afterwards); the run must end
    cleanly within limit seconds and report its frames."""
    traced = ["apitrace", "trace", "--api", api, "-o", trace] + command
    code, output = run_output(traced, env, limit)
    if code != 0:
        sys.exit(f"{' '.join(traced)} ended with {code}:\n{output}")
    frames = 0
    for line in output.splitlines():
        # The player's log shares standard output: a line may start after its indentation.
        words = line.split()
        if len(words) == 2 and words[0] == "frames":
            frames = int(words[1])
    try:
        dump = subprocess.run(["apitrace", "dump", trace], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=limit).stdout.decode(errors="replace")
    finally:
        os.remove(trace)
    if frames <= 0:
        sys.exit(f"the traced run {' '.join(command)} reported no frames")
    return sum(1 for line in dump.splitlines() if DRAW.search(line)) / frames

"""Runs the RPC bench's rounds and writes its figure file.

Three sides, each a server and a client process on loopback polling back to back without
frames, started anew every run, in interleaved rounds whose order turns each round (so the
first round's runs are first runs, timed as the others): ours (RPCRoundTrip, script
RPCs through the network manager), Godot 3's rpc_id (rpc_bench.gd under godot3-server at
both ends) and plain ENet's 64-byte reliable ping-pong (ENetPingPong), the floor. Each run
gives the round trip's p50, p99 and mean over RPC_ROUND_TRIPS (20 000) after RPC_WARM_UP
(2 000), and calls (packets) a second one way over RPC_ONE_WAY (200 000).

Arguments: rounds, the work folder (with ours/QuarnPlayer_Data and godot/project.godot),
the build folder, the figure header, the CSV path.
"""
import os
import select
import socket
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import comparison  # noqa: E402

rounds, work, build, header, csv_path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
round_trips = int(os.environ.get("RPC_ROUND_TRIPS", "20000"))
warm_up = int(os.environ.get("RPC_WARM_UP", "2000"))
one_way = int(os.environ.get("RPC_ONE_WAY", "200000"))
limit = 600
names = ["p50_us", "p99_us", "mean_us", "rpcs_per_s"]
sides = ["ours", "godot3-server", "enet"]


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def command(side, role, port):
    counts = [f"--round-trips={round_trips}", f"--warm-up={warm_up}", f"--one-way={one_way}"]
    if side == "ours":
        return [os.path.join(build, "Benchmarks/Runtime/Network/RPCRoundTrip"),
                f"--data={os.path.join(work, 'ours', 'QuarnPlayer_Data')}", f"--role={role}", f"--port={port}"] + counts
    if side == "enet":
        return [os.path.join(build, "Benchmarks/Runtime/Network/ENetPingPong"), f"--role={role}",
                f"--port={port}"] + counts
    return ["godot3-server", "--no-window", "--path", os.path.join(work, "godot"), "-s", "rpc_bench.gd"]


def environment(role, port):
    return dict(os.environ, RPC_ROLE=role, RPC_PORT=str(port), RPC_HOST="127.0.0.1", RPC_ROUND_TRIPS=str(round_trips),
                RPC_WARM_UP=str(warm_up), RPC_ONE_WAY=str(one_way))


def wait_ready(server, side):
    """Reads the server's output until its "ready" line; a server that ends or stays silent
    for 60 s ends the script."""
    deadline = time.monotonic() + 60
    output = b""
    # Raw reads: a buffered readline could keep the "ready" line in its buffer while select
    # waits on the pipe.
    while time.monotonic() < deadline:
        readable, _, _ = select.select([server.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not readable:
            break
        chunk = os.read(server.stdout.fileno(), 4096)
        if not chunk:
            break
        output += chunk
        if b"ready" in (line.strip() for line in output.split(b"\n")):
            return
    server.kill()
    server.wait()
    sys.exit(f"{side}: the server did not get ready")


def measure(side):
    port = free_port()
    server = subprocess.Popen(command(side, "server", port), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, env=environment("server", port))
    try:
        wait_ready(server, side)
        figures = comparison.run_for_figures(command(side, "client", port), environment("client", port), names, limit)
        # The server ends once its client left.
        server.wait(timeout=30)
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
    return figures


results = comparison.run_rounds([(side, lambda side=side: measure(side)) for side in sides], rounds)


def ratios(top, bottom, column):
    return [t[column] / b[column] for t, b in zip(results[top], results[bottom]) if b[column] > 0]


def ratio_line(name, values, goal=""):
    low, median, high = comparison.spread(values)
    return f"{name}: median {median:.2f} (rounds {low:.2f}-{high:.2f}, first round {values[0]:.2f}){goal}"


lines = [
    f"{round_trips} round trips after {warm_up} untimed, then {one_way} calls one way; server and client processes "
    "on loopback, each polling back to back without frames",
    "ours: a script RPC of an int and a Vector3 answered by one (RPCRoundTrip); godot3-server: rpc_id of "
    "the same (multiplayer_poll off, multiplayer.poll() in a loop); enet: 64-byte reliable packets",
    "medians over the rounds; first_* are the first round's run (each run is a fresh pair of processes)",
    ratio_line("round-trip p50, ours / godot3-server", ratios("ours", "godot3-server", 0), " (goal: at most 2)"),
    ratio_line("round-trip p50, ours / enet", ratios("ours", "enet", 0)),
    ratio_line("round-trip p99, ours / godot3-server", ratios("ours", "godot3-server", 1)),
    ratio_line("calls a second one way, ours / godot3-server", ratios("ours", "godot3-server", 3)),
    ratio_line("calls a second one way, ours / enet", ratios("ours", "enet", 3)),
]
for line in lines[3:]:
    print(line)
rows = []
for side in sides:
    columns = list(zip(*results[side]))
    first = results[side][0]
    rows.append([side, rounds] + [statistics.median(c) for c in columns] + [first[0], first[1], first[3]])
comparison.write_csv(csv_path, header, lines,
                     "side,rounds,p50_us,p99_us,mean_us,rpcs_per_s,first_p50_us,first_p99_us,first_rpcs_per_s", rows)
for row in rows:
    print(f"{row[0]}: p50 {row[2]:.1f} us, p99 {row[3]:.1f} us, mean {row[4]:.1f} us, {row[5]:.0f} calls a second "
          f"one way (first round: p50 {row[6]:.1f} us, p99 {row[7]:.1f} us, {row[8]:.0f} a second)")

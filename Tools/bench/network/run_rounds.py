"""Runs the network bench's rounds and writes its figure file.

Two runs, each in interleaved rounds (ours with unreliable state, ours with delta-compressed
state, Godot's godot3-server, the order turning each round), every process started anew:
  - pair: one server and one client process, 100 views (and an idle run with none), 60
    frames a second, NET_SECONDS (10) of moving views; datagram bytes a second both ways
    through the counting relay, and processor time a view a second above the idle run for
    each end;
  - crowd: one server and 32 batch clients, the same 100 views; the server's processor time
    and bytes out a second, each client's received updates, and how many joined.

Arguments: rounds, the work folder (with ours-<views>-<mode>/QuarnPlayer and
godot/project.godot), the figure header, the CSV path.
"""
import os
import socket
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import comparison  # noqa: E402

rounds, work, header, csv_path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
here = os.path.dirname(os.path.abspath(__file__))
cpu_time = os.path.join(here, "..", "cpu-time.py")
seconds = float(os.environ.get("NET_SECONDS", "10"))
views = 100
crowd = int(os.environ.get("NET_CROWD", "32"))
limit = 120 + seconds


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def command(side, count):
    if side == "godot":
        return ["godot3-server", "--path", os.path.join(work, "godot"), "-s", "net_bench.gd"]
    mode = 1 if side == "ours-delta" else 2
    return [os.path.join(work, f"ours-{count}-{mode}", "QuarnPlayer"), "-batchmode", "-nolog"]


def figures(text):
    values = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) == 2 and words[0] in ("cpu_ms", "frames", "updates", "joined", "bytes_to_server",
                                             "bytes_to_clients"):
            values[words[0]] = float(words[1])
    return values


def run(side, count, clients):
    """One server with `clients` clients through the relay: the server's figures, each
    client's, and the relay's."""
    server_port, relay_port = free_port(), free_port()
    base = dict(os.environ, NET_PORT=str(server_port), NET_VIEWS=str(count), NET_CLIENTS=str(clients),
                NET_SECONDS=str(seconds), NET_HOST="127.0.0.1")
    relay = subprocess.Popen([sys.executable, os.path.join(here, "relay.py"), str(relay_port), str(server_port)],
                             stdout=subprocess.PIPE, text=True)
    relay.stdout.readline()
    server = subprocess.Popen([sys.executable, cpu_time] + command(side, count), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, env=dict(base, NET_ROLE="server"))
    time.sleep(1.0)
    client_env = dict(base, NET_ROLE="client", NET_PORT=str(relay_port))
    members = [subprocess.Popen([sys.executable, cpu_time] + command(side, count), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, env=client_env) for _ in range(clients)]
    server_out = server.communicate(timeout=limit)[0]
    client_outs = [member.communicate(timeout=limit)[0] for member in members]
    relay.terminate()
    relay_out = relay.communicate(timeout=10)[0]
    return figures(server_out), [figures(text) for text in client_outs], figures(relay_out)


def sides_in_turn(round_):
    sides = ["ours", "ours-delta", "godot"]
    shift = round_ % len(sides)
    return sides[shift:] + sides[:shift]


pair = {}
crowds = {}
for round_ in range(1, rounds + 1):
    for side in sides_in_turn(round_):
        idle_server, idle_clients, _ = run(side, 0, 1)
        server, clients, relay = run(side, views, 1)
        bytes_per_second = (relay.get("bytes_to_server", 0) + relay.get("bytes_to_clients", 0)) / seconds
        server_cpu = (server["cpu_ms"] - idle_server["cpu_ms"]) / views / seconds
        client_cpu = (clients[0]["cpu_ms"] - idle_clients[0]["cpu_ms"]) / views / seconds
        pair.setdefault(side, []).append((bytes_per_second, server_cpu, client_cpu, clients[0].get("updates", 0)))
        print(f"round {round_}, {side}, pair: {bytes_per_second:.0f} B/s, processor ms a view a second: server "
              f"{server_cpu:.4f}, client {client_cpu:.4f}; client updates {clients[0].get('updates', 0):.0f}",
              flush=True)
        server, clients, relay = run(side, views, crowd)
        joined = server.get("joined", 0)
        received = [c.get("updates", 0) for c in clients]
        crowds.setdefault(side, []).append((server["cpu_ms"] / seconds, relay.get("bytes_to_clients", 0) / seconds,
                                            min(received), statistics.median(received), joined))
        print(f"round {round_}, {side}, crowd of {crowd}: server {server['cpu_ms'] / seconds:.1f} processor ms a "
              f"second, {relay.get('bytes_to_clients', 0) / seconds:.0f} B/s out, client updates min "
              f"{min(received):.0f} median {statistics.median(received):.0f}, {joined:.0f} joined", flush=True)

rows = []
for side in ["ours", "ours-delta", "godot"]:
    columns = list(zip(*pair[side]))
    crowd_columns = list(zip(*crowds[side]))
    rows.append([side, rounds] + [statistics.median(c) for c in columns] + [statistics.median(c) for c in crowd_columns])
ours, godot = pair["ours"], pair["godot"]
ratios = [
    f"bytes a second, Godot / ours: {statistics.median([g[0] / o[0] for o, g in zip(ours, godot) if o[0] > 0]):.2f}",
    "processor time a view a second (both ends), Godot / ours: "
    f"{statistics.median([(g[1] + g[2]) / (o[1] + o[2]) for o, g in zip(ours, godot) if o[1] + o[2] > 0]):.2f}",
]
for line in ratios:
    print(line)
comparison.write_csv(csv_path, header, [f"{seconds:.0f} s of moving views, 60 frames a second, 15 sends a second",
                                         "medians over the rounds; processor ms a view a second above an idle run"]
                     + ratios,
                     "side,rounds,pair_bytes_per_s,pair_server_cpu_ms_per_view_s,pair_client_cpu_ms_per_view_s,"
                     "pair_client_updates,crowd_server_cpu_ms_per_s,crowd_bytes_out_per_s,crowd_min_client_updates,"
                     "crowd_median_client_updates,crowd_joined", rows)

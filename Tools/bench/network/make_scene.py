"""Writes the description of our network bench game: VIEWS server-owned scene views, each a
game object whose transform a network view of MODE (1 reliable delta-compressed, 2
unreliable) observes, laid on a grid, and the bench behaviour (NetBench.cs), whose role
(server or client) and figures come from its environment.

Arguments: views, mode, the output path.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_game import game_object, game_settings, pointer

views, mode, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]

objects = game_settings("Network Bench", "NetBench", "Network")

game_object(objects, 100, "Bench", (0, 0, 0), [(114, "MonoBehaviour", {"m_Enabled": 1, "m_Script": pointer(50)})])
for i in range(views):
    base = 1000 + 10 * i
    game_object(objects, base, f"View {i}", (i % 10, 0, i // 10), [
        (148, "NetworkView", {"m_Enabled": 1, "m_StateSynchronization": mode, "m_Observed": pointer(base + 1),
                              "m_ViewID": {"m_ID": i + 1, "m_Type": 1}})])

with open(path, "w") as out:
    json.dump({"files": {"mainData": {"objects": objects}}}, out)

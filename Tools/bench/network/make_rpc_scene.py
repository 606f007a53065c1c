"""Writes the description of our RPC bench game: one game object "RPC" with a network view
(scene view ID 1, no state synchronisation) and the bench behaviour RpcBench.cs, whose
methods send and answer the calls.

Arguments: the output path.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_game import game_object, game_settings, pointer

objects = game_settings("RPC Bench", "RpcBench", "Network")
game_object(objects, 100, "RPC", (0, 0, 0), [
    (148, "NetworkView", {"m_Enabled": 1, "m_StateSynchronization": 0, "m_Observed": pointer(0),
                          "m_ViewID": {"m_ID": 1, "m_Type": 1}}),
    (114, "MonoBehaviour", {"m_Enabled": 1, "m_Script": pointer(50)})])

with open(sys.argv[1], "w") as out:
    json.dump({"files": {"mainData": {"objects": objects}}}, out)

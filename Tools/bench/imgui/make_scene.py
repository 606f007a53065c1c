"""Writes the description of our immediate-mode GUI bench game: 1024 x 768, no camera, and
the bench behaviour whose "OnGUI" draws the controls. The player starts in the main data
file's scene, so the bench's game object lies there. Argument: the output path."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_game import game_settings, pointer

path = sys.argv[1]

objects = game_settings("GUI Bench", "GUIBench", None, screen=(1024, 768))
scene = [
    {"pathID": 100, "class": "GameObject",
     "values": {"m_Name": "Bench", "m_IsActive": 1,
                "m_Component": {"Array": [{"first": 4, "second": pointer(101)},
                                          {"first": 114, "second": pointer(102)}]}}},
    {"pathID": 101, "class": "Transform", "values": {"m_GameObject": pointer(100)}},
    {"pathID": 102, "class": "MonoBehaviour",
     "values": {"m_GameObject": pointer(100), "m_Enabled": 1, "m_Script": pointer(50)}},
]
with open(path, "w") as out:
    json.dump({"files": {"mainData": {"objects": objects + scene}}}, out, indent=1)

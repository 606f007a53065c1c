"""Writes the description of our immediate-mode GUI bench game: 1024 x 768, no camera, and
the bench behaviour whose "OnGUI" draws the controls. The player starts in the main data
file's scene, so the bench's game object lies there. Argument: the output path."""
import json
import sys

path = sys.argv[1]


def pointer(path_id, file_id=0):
    return {"m_FileID": file_id, "m_PathID": path_id}


objects = [
    {"pathID": 1, "class": "PlayerSettings",
     "values": {"companyName": "Quarn", "productName": "GUI Bench", "runInBackground": True,
                "defaultScreenWidth": 1024, "defaultScreenHeight": 768, "defaultIsFullScreen": False,
                "displayResolutionDialog": 0}},
    {"pathID": 2, "class": "InputManager"},
    {"pathID": 6, "class": "MonoManager",
     "values": {"m_Scripts": {"Array": [pointer(50)]},
                "m_AssemblyNames": {"Array": ["", "", "Assemblies/GUIBench.dll"]},
                "m_AssemblyIdentifiers": {"Array": ["", "", "GUIBench"]}}},
    {"pathID": 7, "class": "RenderManager"},
    {"pathID": 8, "class": "TimeManager"},
    {"pathID": 12, "class": "BuildSettings", "values": {"m_Version": "1.6.0"}},
    {"pathID": 14, "class": "QualitySettings"},
    {"pathID": 50, "class": "MonoScript",
     "values": {"m_Name": "GUIBench", "m_ClassName": "GUIBench", "m_AssemblyIdentifier": "GUIBench"}},
]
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

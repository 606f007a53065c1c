"""Writes the description of our network bench game: VIEWS server-owned scene views, each a
game object whose transform a network view of MODE (1 reliable delta-compressed, 2
unreliable) observes, laid on a grid, and the bench behaviour (NetBench.cs), whose role
(server or client) and figures come from its environment.

Arguments: views, mode, the output path.
"""
import json
import sys

views, mode, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]


def pointer(path_id):
    return {"m_FileID": 0, "m_PathID": path_id}


objects = [
    {"pathID": 1, "class": "PlayerSettings",
     "values": {"companyName": "Quarn", "productName": "Network Bench", "runInBackground": True}},
    {"pathID": 2, "class": "InputManager"},
    {"pathID": 6, "class": "MonoManager",
     "values": {"m_Scripts": {"Array": [pointer(50)]},
                "m_AssemblyNames": {"Array": ["", "", "Assemblies/NetBench.dll"]},
                "m_AssemblyIdentifiers": {"Array": ["", "", "NetBench"]}}},
    {"pathID": 7, "class": "RenderManager"},
    {"pathID": 8, "class": "TimeManager"},
    {"pathID": 12, "class": "BuildSettings",
     "values": {"levels": {"Array": ["Assets/Scenes/Network.scene"]}, "m_Version": "1.6.0"}},
    {"pathID": 14, "class": "QualitySettings"},
    {"pathID": 50, "class": "MonoScript",
     "values": {"m_Name": "NetBench", "m_ClassName": "NetBench", "m_AssemblyIdentifier": "NetBench"}},
]


def game_object(path_id, name, position, components):
    """The game object at path_id, its transform at path_id + 1, its components after."""
    listed = [{"first": 4, "second": pointer(path_id + 1)}]
    for offset, (class_id, _, _) in enumerate(components, start=2):
        listed.append({"first": class_id, "second": pointer(path_id + offset)})
    objects.append({"pathID": path_id, "class": "GameObject",
                    "values": {"m_Name": name, "m_IsActive": 1, "m_Component": {"Array": listed}}})
    objects.append({"pathID": path_id + 1, "class": "Transform",
                    "values": {"m_GameObject": pointer(path_id),
                               "m_LocalPosition": {"x": position[0], "y": position[1], "z": position[2]}}})
    for offset, (_, class_name, values) in enumerate(components, start=2):
        objects.append({"pathID": path_id + offset, "class": class_name,
                        "values": dict(values, m_GameObject=pointer(path_id))})


game_object(100, "Bench", (0, 0, 0), [(114, "MonoBehaviour", {"m_Enabled": 1, "m_Script": pointer(50)})])
for i in range(views):
    base = 1000 + 10 * i
    game_object(base, f"View {i}", (i % 10, 0, i // 10), [
        (148, "NetworkView", {"m_Enabled": 1, "m_StateSynchronization": mode, "m_Observed": pointer(base + 1),
                              "m_ViewID": {"m_ID": i + 1, "m_Type": 1}})])

with open(path, "w") as out:
    json.dump({"files": {"mainData": {"objects": objects}}}, out)

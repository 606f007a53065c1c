"""Writes the description of our skinning bench game: MESHES skinned meshes (100 for the
figures) of 2 000 vertices each, a tube of 100 rings of 20 sides along y skinned to a chain
of 16 bones with four weights a vertex, each chain bent by the same looping clip (a wave
of rotations about z travelling up the chain), one vertex-lit material (the built-in
"Normal-VertexLit" shader), a directional light, a camera 30 units back, 800 x 600, and
the bench behaviour. Tools/bench/skinning/godot/skinning.gd builds the same on Godot's side.

Arguments: meshes, the output path.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_game import game_settings, pointer

meshes, path = int(sys.argv[1]), sys.argv[2]

RINGS, SIDES, BONES = 100, 20, 16
BONE_LENGTH, RADIUS = 0.25, 0.2
LENGTH = BONE_LENGTH * BONES
PERIOD, AMPLITUDE, KEYS = 2.0, 10.0, 8
COLUMNS = 20


def influences(y):
    """The four bones nearest the height and their weights, falling off linearly with the
    distance from each bone's middle, summing to 1."""
    along = y / BONE_LENGTH
    first = min(max(int(math.floor(along)) - 1, 0), BONES - 4)
    bones = [first + k for k in range(4)]
    weights = [max(0.0, 1.5 - abs(along - (b + 0.5))) for b in bones]
    total = sum(weights)
    return [w / total for w in weights], bones


def tube():
    vertices, normals, weights, triangles = [], [], [], []
    for ring in range(RINGS):
        y = LENGTH * ring / (RINGS - 1)
        w, bones = influences(y)
        for side in range(SIDES):
            angle = 2 * math.pi * side / SIDES
            vertices.append([RADIUS * math.sin(angle), y, RADIUS * math.cos(angle)])
            normals.append([math.sin(angle), 0, math.cos(angle)])
            weights.append(w + bones)
    for ring in range(RINGS - 1):
        for side in range(SIDES):
            a = ring * SIDES + side
            b = ring * SIDES + (side + 1) % SIDES
            c, d = a + SIDES, b + SIDES
            triangles += [a, c, b, b, c, d]
    bind_poses = [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -BONE_LENGTH * k, 0, 1] for k in range(BONES)]
    return {"name": "Skinned tube", "vertices": vertices, "normals": normals, "boneWeights": weights,
            "bindPoses": bind_poses, "triangles": triangles}


def bone_path(k):
    return "/".join(f"Bone{i}" for i in range(k + 1))


def wave_clip():
    """Bone k turns about z by AMPLITUDE degrees times sin(2 pi (t / PERIOD - k / BONES)),
    keyed KEYS times a period with the curve's own slopes."""
    curves = []
    for k in range(BONES):
        keys = []
        for i in range(KEYS + 1):
            t = PERIOD * i / KEYS
            phase = 2 * math.pi * (t / PERIOD - k / BONES)
            a = math.radians(AMPLITUDE) * math.sin(phase)
            da = math.radians(AMPLITUDE) * math.cos(phase) * 2 * math.pi / PERIOD
            value = {"x": 0, "y": 0, "z": math.sin(a / 2), "w": math.cos(a / 2)}
            slope = {"x": 0, "y": 0, "z": math.cos(a / 2) * da / 2, "w": -math.sin(a / 2) * da / 2}
            keys.append({"time": t, "value": value, "inSlope": slope, "outSlope": slope})
        curves.append({"path": bone_path(k),
                       "curve": {"m_PreInfinity": 2, "m_PostInfinity": 2, "m_Curve": {"Array": keys}}})
    return {"m_Name": "Wave", "m_SampleRate": 30, "m_WrapMode": 2, "m_RotationCurves": {"Array": curves}}


objects = game_settings("Skinning Bench", "SkinningBench", "Skinning", screen=(800, 600),
                        managers=[(9, "AnimationManager")]) + [
    {"pathID": 60, "class": "Material",
     "values": {"m_Name": "Vertex Lit", "m_Shader": pointer(6, 1),
                "m_SavedProperties": {"m_Colors": {"Array": [
                    {"first": {"name": "_Color"}, "second": {"r": 0.8, "g": 0.6, "b": 0.4, "a": 1}}]}}}},
    {"pathID": 61, "class": "Mesh", "mesh": tube()},
    {"pathID": 62, "class": "AnimationClip", "values": wave_clip()},
]

next_path_id = 100


def game_object(name, position, components, parent=None, rotation=None):
    """A game object with its transform and components ((class ID, class, values) each);
    the transform's path ID."""
    global next_path_id
    own, transform = next_path_id, next_path_id + 1
    next_path_id += 2 + len(components)
    listed = [{"first": 4, "second": pointer(transform)}]
    for offset, (class_id, _, _) in enumerate(components, start=2):
        listed.append({"first": class_id, "second": pointer(own + offset)})
    objects.append({"pathID": own, "class": "GameObject",
                    "values": {"m_Name": name, "m_IsActive": 1, "m_Component": {"Array": listed}}})
    values = {"m_GameObject": pointer(own),
              "m_LocalPosition": {"x": position[0], "y": position[1], "z": position[2]},
              "m_Children": {"Array": []}}
    if rotation is not None:
        values["m_LocalRotation"] = rotation
    if parent is not None:
        values["m_Father"] = pointer(parent)
        for entry in objects:
            if entry["pathID"] == parent:
                entry["values"]["m_Children"]["Array"].append(pointer(transform))
    objects.append({"pathID": transform, "class": "Transform", "values": values})
    for offset, (_, class_name, component_values) in enumerate(components, start=2):
        objects.append({"pathID": own + offset, "class": class_name,
                        "values": dict(component_values, m_GameObject=pointer(own))})
    return transform


game_object("Camera", (0, 0, -30), [
    (20, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": {"r": 0, "g": 0, "b": 0, "a": 1},
                    "field of view": 60, "near clip plane": 0.3, "far clip plane": 200})])
# A light from above and in front, turned 50 degrees about x.
half = math.radians(50) / 2
game_object("Light", (0, 0, 0), [
    (108, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": {"r": 1, "g": 1, "b": 1, "a": 1}})],
    rotation={"x": math.sin(half), "y": 0, "z": 0, "w": math.cos(half)})
game_object("Bench", (0, 0, 0), [(114, "MonoBehaviour", {"m_Enabled": 1, "m_Script": pointer(50)})])
for i in range(meshes):
    x = (i % COLUMNS) * 1.2 - (COLUMNS - 1) * 0.6
    y = (i // COLUMNS) * 5.0 - 12.0
    # The renderer and the animation sit on the root; the chain of bones hangs below it.
    root_components = [
        (137, "SkinnedMeshRenderer", {"m_Enabled": 1, "m_Materials": {"Array": [pointer(60)]}, "m_Quality": 4,
                                      "m_UpdateWhenOffscreen": 0, "m_SkinNormals": 1, "m_Mesh": pointer(61),
                                      "m_Bones": {"Array": []}}),
        (111, "Animation", {"m_Enabled": 1, "m_Animation": pointer(62), "m_Animations": {"Array": [pointer(62)]},
                            "m_WrapMode": 0, "m_PlayAutomatically": 1, "m_AnimatePhysics": 0,
                            "m_AnimateOnlyIfVisible": 0}),
    ]
    root = game_object(f"Skinned {i}", (x, y, 0), root_components)
    renderer = next(entry for entry in objects
                    if entry["class"] == "SkinnedMeshRenderer" and entry["values"]["m_GameObject"]["m_PathID"] == root - 1)
    parent = root
    for k in range(BONES):
        parent = game_object(f"Bone{k}", (0, 0 if k == 0 else BONE_LENGTH, 0), [], parent=parent)
        renderer["values"]["m_Bones"]["Array"].append(pointer(parent))

description = {"files": {"mainData": {"externals": [{"pathName": "Library/quarn default resources"}],
                                      "objects": objects}}}
with open(path, "w") as out:
    json.dump(description, out)

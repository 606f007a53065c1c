"""Writes the description of our particle bench game: SYSTEMS systems of 10 000 particles
each (lifetime 2 s at 5 000 a second, a random start velocity, a constant force, damping,
size growth, colour over life, small camera-facing quads of one additive unlit textured
material: the built-in "Particles/Additive" shader over the built-in particle texture), a
camera 40 units back, 800 x 600, and the bench behaviour.

Arguments: systems, the output path.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_game import game_object, game_settings, pointer

systems, path = int(sys.argv[1]), sys.argv[2]


def colour(r, g, b, a):
    return {"rgba": r | g << 8 | b << 16 | a << 24}


objects = game_settings("Particles Bench", "ParticlesBench", "Particles", screen=(800, 600)) + [
    {"pathID": 60, "class": "Material",
     "values": {"m_Name": "Additive", "m_Shader": pointer(200, 1),
                "m_SavedProperties": {"m_TexEnvs": {"Array": [
                    {"first": {"name": "_MainTex"},
                     "second": {"m_Texture": pointer(10300, 1), "m_Scale": {"x": 1, "y": 1},
                                "m_Offset": {"x": 0, "y": 0}}}]}}}},
]


game_object(objects, 100, "Camera", (0, 0, -40), [
    (20, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": {"r": 0, "g": 0, "b": 0, "a": 1},
                    "field of view": 60, "near clip plane": 0.3, "far clip plane": 200})])
game_object(objects, 110, "Bench", (0, 0, 0), [(114, "MonoBehaviour", {"m_Enabled": 1, "m_Script": pointer(50)})])
for i in range(systems):
    game_object(objects, 1000 + 10 * i, f"System {i}", ((i % 5) * 6 - 12, (i // 5) * 6 - 3, 0), [
        (15, "EllipsoidParticleEmitter",
         {"m_Enabled": 1, "m_Emit": 1, "minSize": 0.1, "maxSize": 0.1, "minEnergy": 2, "maxEnergy": 2,
          "minEmission": 5000, "maxEmission": 5000, "rndVelocity": {"x": 2, "y": 2, "z": 2},
          "m_Ellipsoid": {"x": 0.5, "y": 0.5, "z": 0.5}}),
        (12, "ParticleAnimator",
         {"force": {"x": 0, "y": -1, "z": 0}, "damping": 0.9, "sizeGrow": 0.2, "Does Animate Color?": 1,
          "colorAnimation[0]": colour(255, 255, 255, 255), "colorAnimation[1]": colour(255, 200, 100, 255),
          "colorAnimation[2]": colour(255, 120, 40, 200), "colorAnimation[3]": colour(200, 60, 20, 120),
          "colorAnimation[4]": colour(100, 20, 0, 0)}),
        (26, "ParticleRenderer", {"m_Enabled": 1, "m_Materials": {"Array": [pointer(60)]}}),
    ])

description = {"files": {"mainData": {"externals": [{"pathName": "Library/quarn default resources"}],
                                      "objects": objects}}}
with open(path, "w") as out:
    json.dump(description, out, indent=1)

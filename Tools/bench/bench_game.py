"""What the scene makers of our bench games share: references between objects, the settings
objects every game starts with (its player settings, managers, one level and one bench
behaviour's script) and game objects laid out at fixed path IDs."""


def pointer(path_id, file_id=0):
    return {"m_FileID": file_id, "m_PathID": path_id}


def game_settings(product, behaviour, level, screen=None, managers=()):
    """The settings objects of a game named product whose one behaviour, behaviour, comes
    from Assemblies/<behaviour>.dll as the MonoScript at path 50 and whose one level is
    Assets/Scenes/<level>.scene (no level when level is None, for a game whose objects lie
    in the main data file's scene): player settings (a window of screen's width and height
    when given), the input, Mono, render and time managers, further managers (path ID and
    class each), the build and the quality settings."""
    player = {"companyName": "Quarn", "productName": product, "runInBackground": True}
    if screen is not None:
        player.update({"defaultScreenWidth": screen[0], "defaultScreenHeight": screen[1],
                       "defaultIsFullScreen": False, "displayResolutionDialog": 0})
    build = {"m_Version": "1.6.0"}
    if level is not None:
        build["levels"] = {"Array": [f"Assets/Scenes/{level}.scene"]}
    return [
        {"pathID": 1, "class": "PlayerSettings", "values": player},
        {"pathID": 2, "class": "InputManager"},
        {"pathID": 6, "class": "MonoManager",
         "values": {"m_Scripts": {"Array": [pointer(50)]},
                    "m_AssemblyNames": {"Array": ["", "", f"Assemblies/{behaviour}.dll"]},
                    "m_AssemblyIdentifiers": {"Array": ["", "", behaviour]}}},
        {"pathID": 7, "class": "RenderManager"},
        {"pathID": 8, "class": "TimeManager"},
        *({"pathID": path_id, "class": class_name} for path_id, class_name in managers),
        {"pathID": 12, "class": "BuildSettings", "values": build},
        {"pathID": 14, "class": "QualitySettings"},
        {"pathID": 50, "class": "MonoScript",
         "values": {"m_Name": behaviour, "m_ClassName": behaviour, "m_AssemblyIdentifier": behaviour}},
    ]


def game_object(objects, path_id, name, position, components):
    """Adds to objects the game object at path_id, its transform at path_id + 1 and its
    components ((class ID, class, values) each) after it."""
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

#pragma once
// "mainData" of a scripted test game: the managers at path ID = slot + 1, the scripts of
// the test assembly, then the scene's game objects with their transforms and script
// components. Script components may set their scripts' fields; such a folder is written
// by the writer program once the script runtime and the assembly are in it.

#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"

#include <array>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace scripted_game
{
constexpr int kMonoManagerSlot = 5;
constexpr int kNetworkManagerSlot = 15;
constexpr int kMonoBehaviourClassID = 114;
constexpr const char* kAssemblyPath = "Assemblies/PlayerTestScripts.dll";
constexpr const char* kAssemblyIdentifier = "PlayerTestScripts";

inline Json Position(float x, float y, float z)
{
    return Json{{"x", x}, {"y", y}, {"z", z}};
}

class ScriptedMainData
{
public:
    ScriptedMainData()
    {
        AddManager(0, "PlayerSettings", {{"companyName", "Quarn Tests"}, {"productName", "Scripted Game"}});
        AddManager(1, "InputManager");
        AddManager(6, "RenderManager");
        AddManager(11, "BuildSettings", {{"levels", {{"Array", {"Assets/Scripted.scene"}}}}, {"m_Version", "1.6.0"}});
        AddManager(13, "QualitySettings");
    }

    // Values of the player settings beside the names (screen defaults, the dialog).
    void SetPlayerSettings(const Json& values)
    {
        for (Json& object : m_Objects)
        {
            if (object["class"] == "PlayerSettings")
                object["values"].update(values);
        }
    }

    // The build's levels by scene path: level 0 is this file, level n the file "level<n-1>".
    void SetLevels(const std::vector<std::string>& scenePaths)
    {
        for (Json& object : m_Objects)
        {
            if (object["class"] == "BuildSettings")
                object["values"]["levels"] = {{"Array", scenePaths}};
        }
    }

    void AddScript(const std::string& className)
    {
        const int pathID = m_NextScriptPathID++;
        m_Scripts[className] = pathID;
        m_Objects.push_back({{"pathID", pathID},
                             {"class", "MonoScript"},
                             {"values",
                              {{"m_Name", className},
                               {"m_ClassName", className},
                               {"m_AssemblyIdentifier", kAssemblyIdentifier}}}});
    }

    int ScriptPathID(const std::string& className) const { return m_Scripts.at(className); }

    // Returns the path ID of the game object's transform; the game object's is one less
    // and its script components follow the transform in order. `scriptFields`, when
    // given, holds the values of each script's fields.
    int AddGameObject(const std::string& name, const std::vector<std::string>& scripts, int parentTransform = 0,
                      const Json& localPosition = Position(0, 0, 0), const std::vector<Json>& scriptFields = {})
    {
        const int gameObject = m_NextScenePathID++;
        const int transform = m_NextScenePathID++;
        Json components = Json::array({{{"first", 4}, {"second", Pointer(transform)}}});
        Json transformValues = {{"m_GameObject", Pointer(gameObject)}, {"m_LocalPosition", localPosition}};
        if (parentTransform != 0)
        {
            transformValues["m_Father"] = Pointer(parentTransform);
            m_Children[parentTransform].push_back(Pointer(transform));
        }
        m_Scene.push_back({{"pathID", transform}, {"class", "Transform"}, {"values", transformValues}});
        for (std::size_t i = 0; i < scripts.size(); ++i)
        {
            const int behaviour = m_NextScenePathID++;
            components.push_back({{"first", kMonoBehaviourClassID}, {"second", Pointer(behaviour)}});
            Json values = {{"m_GameObject", Pointer(gameObject)},
                           {"m_Enabled", 1},
                           {"m_Script", Pointer(m_Scripts.at(scripts[i]))}};
            if (i < scriptFields.size())
                values.update(scriptFields[i]);
            m_Scene.push_back({{"pathID", behaviour}, {"class", "MonoBehaviour"}, {"values", values}});
        }
        m_Scene.push_back({{"pathID", gameObject},
                           {"class", "GameObject"},
                           {"values", {{"m_Name", name}, {"m_IsActive", 1}, {"m_Component", {{"Array", components}}}}}});
        return transform;
    }

    // Adds a component of the class to the game object of the transform (given by the
    // transform's path ID); the component's path ID.
    int AddComponent(int transform, int classID, const std::string& className, Json values)
    {
        const int component = m_NextScenePathID++;
        values["m_GameObject"] = Pointer(transform - 1);
        m_Scene.push_back({{"pathID", component}, {"class", className}, {"values", std::move(values)}});
        for (Json& object : m_Scene)
        {
            if (object["pathID"] == transform - 1)
                object["values"]["m_Component"]["Array"].push_back({{"first", classID}, {"second", Pointer(component)}});
        }
        return component;
    }

    // Makes the game object of the transform inactive, as a prefab is until it is cloned.
    void SetInactive(int transform)
    {
        for (Json& object : m_Scene)
        {
            if (object["pathID"] == transform - 1)
                object["values"]["m_IsActive"] = 0;
        }
    }

    // The network manager with its prefabs for network instantiation: each GUID's four
    // words and the prefab's game object (by its transform's path ID).
    void SetNetworkPrefabs(const std::vector<std::pair<std::array<uint32_t, 4>, int>>& prefabs)
    {
        Json map = Json::array();
        for (const auto& [guid, transform] : prefabs)
            map.push_back({{"first", {{"data[0]", guid[0]}, {"data[1]", guid[1]}, {"data[2]", guid[2]}, {"data[3]", guid[3]}}},
                           {"second", Pointer(transform - 1)}});
        AddManager(kNetworkManagerSlot, "NetworkManager",
                   {{"m_DebugLevel", 0}, {"m_Sendrate", 15.0f}, {"m_AssetToPrefab", {{"Array", map}}}});
    }

    // Adds an object that belongs to no game object (a clip); its path ID.
    int AddObject(const std::string& className, Json values)
    {
        const int pathID = m_NextScenePathID++;
        m_Scene.push_back({{"pathID", pathID}, {"class", className}, {"values", std::move(values)}});
        return pathID;
    }

    Json ToJson() const
    {
        Json scripts = Json::array();
        for (const auto& [name, pathID] : m_Scripts)
            scripts.push_back(Pointer(pathID));
        Json objects = m_Objects;
        objects.push_back({{"pathID", kMonoManagerSlot + 1},
                           {"class", "MonoManager"},
                           {"values",
                            {{"m_Scripts", {{"Array", scripts}}},
                             {"m_AssemblyNames", {{"Array", {"", "", kAssemblyPath}}}},
                             {"m_AssemblyIdentifiers", {{"Array", {"", "", kAssemblyIdentifier}}}}}}});
        for (Json object : m_Scene)
        {
            auto children = m_Children.find(object["pathID"].get<int>());
            if (children != m_Children.end())
                object["values"]["m_Children"] = {{"Array", children->second}};
            objects.push_back(std::move(object));
        }
        return Json{{"objects", objects}};
    }

private:
    void AddManager(int slot, const char* className, Json values = Json::object())
    {
        m_Objects.push_back({{"pathID", slot + 1}, {"class", className}, {"values", std::move(values)}});
    }

    int m_NextScriptPathID = 50;
    int m_NextScenePathID = 100;
    std::map<std::string, int> m_Scripts;
    std::map<int, Json> m_Children;
    Json m_Objects = Json::array();
    Json m_Scene = Json::array();
};

// Links the script runtime into the game's data folder and copies the test assembly and
// its debug symbols there.
void InstallTestScripts(PlayerTestGame& game);

// Writes the game's data folder through the writer program, which starts the script
// runtime of the folder (so the scripts must be installed first); false with the writer's
// errors when it fails or outlives the limit.
bool WriteDataWithScripts(PlayerTestGame& game, const Json& description, std::string& errors);
// The same for several games in one run of the writer, which starts the script runtime
// once for all of them (each game's scripts installed first).
bool WriteDataWithScripts(const std::vector<std::pair<PlayerTestGame*, Json>>& games, std::string& errors);
} // namespace scripted_game

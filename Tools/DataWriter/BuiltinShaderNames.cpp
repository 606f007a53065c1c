/*
 * Adds the names of the built-in shaders to the script mapper in a game's main data, editing the
 * JSON description in place before it is written. AddNames first makes sure that the main data is
 * a game's, then finds or adds the external for the built-in resource file and the script mapper
 * object. It then appends an entry for each shader of a fixed table that the description does not
 * list yet. Descriptions without such main data pass through unchanged and count as success.
 */
#include "Tools/DataWriter/BuiltinShaderNames.h"

#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/StringUtility.h"


namespace
{
typedef nlohmann::ordered_json Json;

// The key under "files" that is looked for.
constexpr const char* kGameMainData = "mainData";
// The script mapper's slot among the global managers, plus one.
constexpr std::int32_t kScriptMapperPathID = 5;
// These numbers count only for objects described by "classID"; objects with a "class" are compared
// by name.
constexpr int kScriptMapperClassID = 94;
constexpr int kPlayerSettingsClassID = 129;
// How descriptions name the built-in resource file among their externals.
constexpr const char* kBuiltinResourcesExternal = "Library/quarn default resources";

// In the order of the built-in resource file's description.
constexpr BuiltinShaderName kBuiltinShaders[] = {
    {6, "VertexLit"},
    {7, "Diffuse"},
    {1, "Diffuse Fast"},
    {2, "Bumped Diffuse"},
    {3, "Specular"},
    {4, "Bumped Specular"},
    {5, "Diffuse Detail"},
    {8, "Parallax Diffuse"},
    {9, "Parallax Specular"},
    {14, "Self-Illumin/VertexLit"},
    {10, "Self-Illumin/Diffuse"},
    {11, "Self-Illumin/Bumped Diffuse"},
    {12, "Self-Illumin/Specular"},
    {13, "Self-Illumin/Bumped Specular"},
    {15, "Self-Illumin/Parallax Diffuse"},
    {16, "Self-Illumin/Parallax Specular"},
    {24, "Reflective/VertexLit"},
    {25, "Reflective/Bumped Unlit"},
    {20, "Reflective/Diffuse"},
    {21, "Reflective/Bumped Diffuse"},
    {26, "Reflective/Bumped VertexLit"},
    {22, "Reflective/Specular"},
    {23, "Reflective/Bumped Specular"},
    {27, "Reflective/Parallax Diffuse"},
    {28, "Reflective/Parallax Specular"},
    {60, "Hidden/Shadow-ScreenBlur"},
    {61, "Hidden/Camera-DepthTexture"},
    {62, "Hidden/Camera-DepthNormalTexture"},
    {103, "RenderFX/Skybox Cubed"},
    {104, "RenderFX/Skybox"},
    {10101, "GUI/Text Shader"},
    {34, "Transparent/VertexLit"},
    {30, "Transparent/Diffuse"},
    {50, "Transparent/Cutout/VertexLit"},
    {51, "Transparent/Cutout/Diffuse"},
    {40, "Lightmapped/VertexLit"},
    {41, "Lightmapped/Diffuse"},
    {31, "Transparent/Bumped Diffuse"},
    {32, "Transparent/Specular"},
    {33, "Transparent/Bumped Specular"},
    {35, "Transparent/Parallax Diffuse"},
    {36, "Transparent/Parallax Specular"},
    {52, "Transparent/Cutout/Bumped Diffuse"},
    {53, "Transparent/Cutout/Specular"},
    {54, "Transparent/Cutout/Bumped Specular"},
    {42, "Lightmapped/Bumped Diffuse"},
    {43, "Lightmapped/Specular"},
    {44, "Lightmapped/Bumped Specular"},
    {100, "Decal"},
    {101, "FX/Flare"},
    {200, "Particles/Additive"},
    {201, "Particles/Additive-Multiply"},
    {202, "Particles/Additive (Soft)"},
    {203, "Particles/Alpha Blended"},
    {205, "Particles/Multiply"},
    {206, "Particles/Multiply (Double)"},
    {207, "Particles/Alpha Blended Premultiply"},
    {208, "Particles/VertexLit Blended"},
    {10516, "Hidden/TerrainEngine/Splatmap/VertexLit-BaseMap"},
    {10515, "Hidden/TerrainEngine/Splatmap/Lightmap-BaseMap"},
    {10519, "Hidden/TerrainEngine/Splatmap/Realtime-BaseMap"},
    {10506, "Hidden/TerrainEngine/Splatmap/Vertexlit-FirstPass"},
    {10505, "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass"},
    {10504, "Hidden/TerrainEngine/Splatmap/Vertexlit-AddPass"},
    {10503, "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"},
    {10517, "Hidden/TerrainEngine/Splatmap/Realtime-AddPass"},
    {10518, "Hidden/TerrainEngine/Splatmap/Realtime-FirstPass"},
    {10500, "Hidden/TerrainEngine/Details/Vertexlit"},
    {10501, "Hidden/TerrainEngine/Details/WavingDoublePass"},
    {10502, "Hidden/TerrainEngine/Details/BillboardWavingDoublePass"},
    {10507, "Hidden/TerrainEngine/BillboardTree"},
    {10508, "Hidden/TerrainEngine/Soft Occlusion Bark rendertex"},
    {10509, "Nature/Soft Occlusion Bark"},
    {10510, "Hidden/TerrainEngine/Soft Occlusion Leaves rendertex"},
    {10511, "Nature/Soft Occlusion Leaves"},
    {10512, "Nature/Vegetation Two Pass unlit"},
};

// "class" decides whenever it is present: an object with another class name does not match, even
// if its "classID" would.
bool IsOfClass(const Json& object, const char* className, int classID)
{
    if (object.contains("class"))
        return object["class"].is_string() && object["class"].get<std::string>() == className;
    return object.contains("classID") && object["classID"].is_number_integer() &&
           object["classID"].get<int>() == classID;
}

// The file name alone is not enough. Main data counts as a game's when its objects include a
// PlayerSettings; without one the description is left as it is.
bool IsGameMainData(const Json& mainData)
{
    if (!mainData.is_object() || !mainData.contains("objects") || !mainData["objects"].is_array())
        return false;
    for (const Json& object : mainData["objects"])
    {
        if (object.is_object() && IsOfClass(object, "PlayerSettings", kPlayerSettingsClassID))
            return true;
    }
    return false;
}

// The file ID under which the main data names the built-in resource file, adding it to
// its externals when missing (the player compares the path without regard to case).
std::int32_t BuiltinResourcesFileID(Json& mainData)
{
    // Creates the list when it is absent, so the loop and the append below have an array to work
    // on.
    if (!mainData.contains("externals"))
        mainData["externals"] = Json::array();
    Json& externals = mainData["externals"];
    // File IDs count from 1 because 0 means the file itself, so a match at index 0 gives 1.
    for (std::size_t i = 0; i < externals.size(); ++i)
    {
        if (EqualsIgnoringCase(externals[i].value("pathName", ""), PersistentManager::kBuiltinResourcesPath))
            return static_cast<std::int32_t>(i + 1);
    }
    externals.push_back(Json{{"pathName", kBuiltinResourcesExternal}});
    // The new external is last, so the list's size is its ID: after two other externals it becomes
    // 3.
    return static_cast<std::int32_t>(externals.size());
}

// The main data's script mapper, made when there is none; null when path ID 5 holds
// another object.
Json* ScriptMapperOf(Json& mainData)
{
    for (Json& object : mainData["objects"])
    {
        // A missing "pathID" gives null, which never equals the number, so such objects are passed
        // over. The first object with this ID settles the outcome, either as the mapper or as a
        // conflict.
        if (object.is_object() && object.value("pathID", Json()) == kScriptMapperPathID)
            return IsOfClass(object, "ScriptMapper", kScriptMapperClassID) ? &object : nullptr;
    }
    mainData["objects"].push_back(Json{{"pathID", kScriptMapperPathID}, {"class", "ScriptMapper"}});
    // The pointer goes into the objects array and holds only until that array grows, so no object
    // may be added while it is in use.
    return &mainData["objects"].back();
}

// Whether an entry refers to the object; entries of another form are left to the writer,
// which refuses them.
bool Lists(const Json& entries, std::int32_t fileID, std::int32_t pathID)
{
    for (const Json& entry : entries)
    {
        // Filters out other forms first, because the lookups below need "first" to be an object.
        if (!entry.is_object() || !entry.contains("first") || !entry["first"].is_object())
            continue;
        const Json& reference = entry["first"];
        // Both IDs must match. An absent one gives null and never does.
        if (reference.value("m_FileID", Json()) == fileID && reference.value("m_PathID", Json()) == pathID)
            return true;
    }
    return false;
}

// Edits the description as it goes, so after an error the external may already have been added.
bool AddNames(Json& description, std::string& error)
{
    // Having no main data is no error; there is simply nothing to name.
    if (!description.contains("files") || !description["files"].contains(kGameMainData))
        return true;
    Json& mainData = description["files"][kGameMainData];
    if (!IsGameMainData(mainData))
        return true;
    // The entries below refer to the shaders through this ID, so it has to be settled before they
    // are built.
    const std::int32_t fileID = BuiltinResourcesFileID(mainData);
    Json* mapper = ScriptMapperOf(mainData);
    if (mapper == nullptr)
    {
        error = "mainData's object " + std::to_string(kScriptMapperPathID) + " is the script mapper's";
        return false;
    }
    // Indexing creates the missing levels on the way, so a mapper made just now, or one described
    // without shaders, ends in a null that becomes an empty array.
    Json& entries = (*mapper)["values"]["m_Shaders"]["m_ObjectToName"]["Array"];
    if (entries.is_null())
        entries = Json::array();
    // A copy of what was described, so that each lookup runs over those entries and not over the
    // ones the loop appends.
    const Json described = entries;
    // The table's fileID member is used as the path ID inside the resource file. With the external
    // at ID 3, "Diffuse" becomes file ID 3, path ID 7.
    for (const BuiltinShaderName& shader : kBuiltinShaders)
    {
        // A shader listed already keeps the name it was given.
        if (!Lists(described, fileID, shader.fileID))
            entries.push_back(
                Json{{"first", {{"m_FileID", fileID}, {"m_PathID", shader.fileID}}}, {"second", shader.name}});
    }
    return true;
}
} // namespace

// The span views a constant table of static lifetime, so it stays valid for the whole run.
std::span<const BuiltinShaderName> GetBuiltinShaderNames()
{
    return kBuiltinShaders;
}

bool AddBuiltinShaderNamesToGame(Json& description, std::string& error)
{
    // A value of the wrong JSON type is an error, not a crash.
    try
    {
        // Exceptions can come from any step of the edit, so after false the description may be
        // partly changed and should not be written.
        return AddNames(description, error);
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
}

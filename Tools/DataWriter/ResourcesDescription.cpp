/*
 * Turns the "resources" section of a data folder's description into a ResourceManager object
 * inside "mainData". The exported function wraps the expansion and turns JSON exceptions into an
 * error text. The expansion copies the description, checks the section against the input, then
 * edits only the copy: it finds or adds the external for the resource file, builds one
 * name-to-reference entry per asset, sorts them and appends the manager. On failure the copy may
 * already be partly edited, so the output counts only when the result is true.
 */
#include "Tools/DataWriter/ResourcesDescription.h"

#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
typedef nlohmann::ordered_json Json;

constexpr const char* kMainData = "mainData";
// The resource manager's slot among the global managers, plus one.
constexpr std::int32_t kResourceManagerPathID = 15;

// A file without "objects" holds none, and an object without a "pathID" yields null, which equals
// no number. A file that is not a JSON object makes value() throw, which the exported function
// catches.
bool HoldsObject(const Json& file, std::int32_t pathID)
{
    for (const Json& object : file.value("objects", Json::array()))
    {
        if (object.is_object() && object.value("pathID", Json()) == pathID)
            return true;
    }
    return false;
}

// The file ID under which "mainData" names the file, adding it to its externals when missing.
std::int32_t FileIDOf(Json& mainData, const std::string& file)
{
    if (file == kMainData)
        return 0;
    if (!mainData.contains("externals"))
        mainData["externals"] = Json::array();
    Json& externals = mainData["externals"];
    // IDs count from 1 because 0 means the file itself: a match at index 1 gives 2, and a file
    // missing from two externals is appended as 3.
    for (std::size_t i = 0; i < externals.size(); ++i)
    {
        if (externals[i].value("pathName", "") == file)
            return static_cast<std::int32_t>(i + 1);
    }
    externals.push_back(Json{{"pathName", file}});
    return static_cast<std::int32_t>(externals.size());
}

bool Expand(const Json& description, Json& expanded, std::string& error)
{
    expanded = description;
    if (!description.is_object() || !description.contains("resources"))
        return true;
    const Json& resources = description["resources"];
    if (!resources.is_object() || !resources.contains("file") || !resources["file"].is_string())
    {
        error = "\"resources\" names its \"file\"";
        return false;
    }
    const std::string file = resources["file"].get<std::string>();
    // These checks must precede the lookups below, since operator[] on a const JSON object
    // requires the key to exist.
    if (!description.contains("files") || !description["files"].is_object() ||
        !description["files"].contains(kMainData) || !description["files"].contains(file))
    {
        error = "resources: \"" + file + "\" and \"mainData\" are files of the description";
        return false;
    }
    Json& mainData = expanded["files"][kMainData];
    // A second object with this path ID would clash with the one appended below, so a description
    // gives either "resources" or its own manager.
    if (HoldsObject(mainData, kResourceManagerPathID))
    {
        error = "resources: mainData's object " + std::to_string(kResourceManagerPathID) +
                " is the resource manager's";
        return false;
    }
    const Json& resourceFile = description["files"][file];
    const std::int32_t fileID = FileIDOf(mainData, file);
    Json container = Json::array();
    for (const Json& asset : resources.value("assets", Json::array()))
    {
        if (!asset.is_object() || !asset.contains("name") || !asset["name"].is_string() || !asset.contains("pathID") ||
            !asset["pathID"].is_number_integer())
        {
            error = "a resource needs a \"name\" and a \"pathID\": " + asset.dump();
            return false;
        }
        const std::int32_t pathID = asset["pathID"].get<std::int32_t>();
        if (!HoldsObject(resourceFile, pathID))
        {
            error = "resource \"" + asset["name"].get<std::string>() + "\": " + file + " has no object " +
                    std::to_string(pathID);
            return false;
        }
        // Lower-casing comes before the sort, so the order is that of the stored names:
        // "Props/Beacon" and "audio/Hit" end up as "audio/hit", "props/beacon".
        container.push_back(Json{{"first", ToLower(asset["name"].get<std::string>())},
                                 {"second", {{"m_FileID", fileID}, {"m_PathID", pathID}}}});
    }
    // Stored in name order, as the manager itself writes its entries; one name keeps the
    // order given.
    std::vector<Json> entries(container.begin(), container.end());
    std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
        return a["first"].get<std::string>() < b["first"].get<std::string>();
    });
    container = Json(entries);
    if (!mainData.contains("objects"))
        mainData["objects"] = Json::array();
    mainData["objects"].push_back(Json{{"pathID", kResourceManagerPathID},
                                       {"class", "ResourceManager"},
                                       {"values", {{"m_Container", {{"Array", container}}}}}});
    // With the key gone, expanding the result again just copies it.
    expanded.erase("resources");
    return true;
}
} // namespace

bool ExpandResourcesOfDataFolder(const Json& description, Json& expanded, std::string& error)
{
    // A value of the wrong JSON type is an error, not a crash.
    try
    {
        return Expand(description, expanded, error);
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
}

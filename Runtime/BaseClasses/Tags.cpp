/*
 * Keeps the tag and layer names of the process and translates between number and name in both
 * directions. All functions work on one shared set of tables. Registration adds entries and never
 * replaces a name already there, so a fresh load begins with RegisterDefaultTagsAndLayers, which
 * empties the tables. No lock is taken, so registration must not overlap with lookups on another
 * thread.
 */
#include "Runtime/BaseClasses/Tags.h"

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <map>

namespace
{
// Tag numbers are sparse (0 to 7, then from 20000), so they need a map each way; the 32 layer
// numbers index an array.
struct TagTables
{
    std::map<int, std::string> tagNames;
    std::map<std::string, int> tagNumbers;
    std::map<std::string, int> layerNumbers;
    std::string layerNames[kLayerCount];
};

TagTables& Tables()
{
    // Built on first use, so even a caller in static initialisation finds constructed tables. They
    // start out empty, without the built-in names.
    static TagTables tables;
    return tables;
}

struct BuiltinTag
{
    int tag;
    const char* name;
};

struct BuiltinLayer
{
    int layer;
    const char* name;
};

// In registration order; tag 4 and layers 3, 5, 6 and 7 have no name.
constexpr BuiltinTag kBuiltinTags[] = {
    {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"},
    {6, "Player"},
};

constexpr BuiltinLayer kBuiltinLayers[] = {
    {0, "Default"},
    {1, "TransparentFX"},
    {2, "Ignore Raycast"},
    {4, "Water"},
};

// Plain log messages about the tag manager.
void LogAboutTagManager(const std::string& message, int line)
{
    QUARN_REPORT(message, kLogModeLog, line, GetTagManager());
}
} // namespace

const std::string& TagToString(int tag)
{
    const TagTables& tables = Tables();
    auto found = tables.tagNames.find(tag);
    if (found != tables.tagNames.end())
        return found->second;
    // The result is a reference, so a miss needs a string that outlives the call.
    static const std::string empty;
    return empty;
}

int StringToTag(const std::string& name)
{
    const TagTables& tables = Tables();
    auto found = tables.tagNumbers.find(name);
    return found == tables.tagNumbers.end() ? -1 : found->second;
}

int StringToLayer(const std::string& name)
{
    const TagTables& tables = Tables();
    auto found = tables.layerNumbers.find(name);
    return found == tables.layerNumbers.end() ? -1 : found->second;
}

const std::string& LayerToString(int layer)
{
    return Tables().layerNames[layer];
}

void RegisterTag(const std::string& name, int tag)
{
    TagTables& tables = Tables();
    // emplace leaves an existing entry alone and answers false. Repeated empty names are not
    // logged, since several unnamed tags may share one.
    if (!tables.tagNumbers.emplace(name, tag).second && !name.empty())
        LogAboutTagManager("Default GameObject Tag: " + name + " already registered", __LINE__);
    if (!tables.tagNames.emplace(tag, name).second)
        LogAboutTagManager("Default GameObject Tag for name: " + name + " already registered", __LINE__);
}

void RegisterLayer(int layer, const std::string& name)
{
    if (layer < 0 || layer >= kLayerCount)
        return;
    TagTables& tables = Tables();
    if (!tables.layerNumbers.emplace(name, layer).second && !name.empty())
        LogAboutTagManager("Default GameObject BitMask: " + name + " already registered", __LINE__);
    std::string& stored = tables.layerNames[layer];
    // An empty name counts as a free slot, so a layer registered without a name can still get one
    // later.
    if (stored.empty())
        stored = name;
    else
        LogAboutTagManager("Default GameObject BitMask for name: " + name + " already registered", __LINE__);
}

void RegisterDefaultTagsAndLayers()
{
    TagTables& tables = Tables();
    tables.tagNames.clear();
    tables.tagNumbers.clear();
    tables.layerNumbers.clear();
    for (std::string& name : tables.layerNames)
        name.clear();

    for (const BuiltinTag& tag : kBuiltinTags)
        RegisterTag(tag.name, tag.tag);
    for (const BuiltinLayer& layer : kBuiltinLayers)
        RegisterLayer(layer.layer, layer.name);
}

void GetUserTagListForWriting(std::vector<std::string>& tags)
{
    tags.clear();
    const TagTables& tables = Tables();
    // The map is ordered by number, so the walk covers just the user range.
    for (auto it = tables.tagNames.lower_bound(kFirstUserTag);
         it != tables.tagNames.end() && it->first <= kLastUserTag; ++it)
        tags.push_back(it->second);
    // The closing empty name is added only if the last tag is not already empty; otherwise each
    // read and write would lengthen the list by one.
    if (tags.empty() || !tags.back().empty())
        tags.emplace_back();
}

#pragma once
// Tag and layer names. Game objects store only the numbers; the names live in
// process-wide tables that the tag manager fills from its data.

#include <string>
#include <vector>

constexpr int kFirstUserTag = 20000;
constexpr int kLastUserTag = 30000;
constexpr int kLayerCount = 32;
constexpr int kFirstUserLayer = 8;

// The tag's name; an empty string when the number has no tag.
const std::string& TagToString(int tag);
// -1 when no tag has the name.
int StringToTag(const std::string& name);
// -1 when no layer has the name.
int StringToLayer(const std::string& name);
// The layer's name, empty when unnamed; the caller keeps the number in range.
const std::string& LayerToString(int layer);

// Duplicates keep the first entry and are logged.
void RegisterTag(const std::string& name, int tag);
void RegisterLayer(int layer, const std::string& name);
// Empties all tables, then registers the built-in tags and layers.
void RegisterDefaultTagsAndLayers();

// The names of the user tags (20000 to 30000) in ascending number, ending with an
// empty name as they are written.
void GetUserTagListForWriting(std::vector<std::string>& tags);

#include "Tools/DataWriter/Reference/SceneReference.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataWriter/BuiltinShaderNames.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Reference/ReferenceTables.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

namespace
{
typedef nlohmann::ordered_json Json;

constexpr std::size_t kLongestDefault = 60;

// Text for a table cell: pipes escaped, line breaks as spaces.
std::string Cell(std::string text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '|')
            out += "\\|";
        else if (c == '\n')
            out += ' ';
        else
            out += c;
    }
    return out;
}

// The text as a sentence's start: its first letter in capitals.
std::string Sentence(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string Code(const std::string& text)
{
    std::string code(1, '`');
    code += Cell(text);
    code += '`';
    return code;
}

bool IsPointerType(const std::string& typeName)
{
    return typeName.compare(0, 5, "PPtr<") == 0;
}

const TypeTree* ArrayElement(const TypeTree& node)
{
    if (node.children.size() != 1 || !node.children.front().isArray || node.children.front().children.size() < 2)
        return nullptr;
    return &*std::next(node.children.front().children.begin());
}

// The type as the page names it: a list's elements, a reference's class.
std::string TypeText(const TypeTree& node)
{
    if (IsPointerType(node.typeName))
        return "reference to " + node.typeName.substr(5, node.typeName.size() - 6);
    if (node.typeName == "string")
        return "string";
    if (const TypeTree* element = ArrayElement(node))
    {
        if (element->typeName == "pair" && element->children.size() == 2)
            return "map of " + TypeText(element->children.front()) + " to " + TypeText(element->children.back());
        return "list of " + TypeText(*element);
    }
    // A structure of its own names its members, the first few of them.
    if (!node.children.empty() && WrittenFormOfType(node.typeName) == nullptr)
    {
        constexpr std::size_t kMembersShown = 6;
        std::string members;
        std::size_t shown = 0;
        for (const TypeTree& member : node.children)
        {
            if (shown++ == kMembersShown)
            {
                members += ", ...";
                break;
            }
            members += (members.empty() ? "" : ", ") + member.m_Name;
        }
        return node.typeName + " { " + members + " }";
    }
    return node.typeName;
}

// The stored types of the node and its list elements and map entries, for the table of
// written forms; members of other structures are described by their defaults.
void CollectTypes(const TypeTree& node, std::set<std::string>& leaves)
{
    if (IsPointerType(node.typeName))
    {
        leaves.insert("PPtr<...>");
        return;
    }
    if (node.typeName == "string" || node.children.empty())
    {
        leaves.insert(node.typeName);
        return;
    }
    if (const TypeTree* element = ArrayElement(node))
    {
        leaves.insert("list");
        if (element->typeName == "pair" && element->children.size() == 2)
        {
            leaves.insert("map");
            CollectTypes(element->children.front(), leaves);
            CollectTypes(element->children.back(), leaves);
        }
        else
            CollectTypes(*element, leaves);
        return;
    }
    if (WrittenFormOfType(node.typeName) != nullptr)
        leaves.insert(node.typeName);
}

std::string DefaultText(const Json& value)
{
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > kLongestDefault)
        text = text.substr(0, kLongestDefault - 3) + "...";
    return text;
}

struct ClassPage
{
    int classID;
    const ClassRecord* record;
    TypeTree tree;
    Json values;
};

void WriteIntroduction(std::ostringstream& out)
{
    out << "# The scene description\n\n"
        << "<!-- Generated from the data writer's tables by `WriteDataFolder --reference "
           "Tools/DataWriter/BuiltinResources/BuiltinResources.json docs/scene-description.md`: do not edit by "
           "hand. -->\n\n"
        << "A game's data folder is written by the data writer "
           "(`Tools/DataWriter/WriteDataFolder/WriteDataFolder DESCRIPTION.json FOLDER`) from a JSON description: "
           "`{ \"files\": { \"mainData\": { ... }, \"level0\": { ... } } }`. Each file holds `\"objects\"`, a list of "
           "`{ \"pathID\": 7, \"class\": \"Camera\", \"values\": { ... } }`, and may name other files in "
           "`\"externals\"` (file ID 1 is its first external, 0 the file itself). An object's fields start from "
           "the defaults below and `\"values\"` replaces those it names; a key, field or value the writer cannot "
           "write is an error that names the file, the object's path ID and class and the key, and then no file "
           "is written. A script component (`MonoBehaviour`) may also set its script's serialized fields by their "
           "names beside the fields below, read from the compiled script. [making-a-game.md](making-a-game.md) "
           "walks through a small game; this page lists what a description can hold.\n\n"
        << "- [How values are written](#how-values-are-written)\n"
        << "- [Compact descriptions of assets](#compact-descriptions-of-assets)\n"
        << "- [The manager slots of mainData](#the-manager-slots-of-maindata)\n"
        << "- [The built-in resource file](#the-built-in-resource-file)\n"
        << "- [The build settings' m_Version](#the-build-settings-m_version)\n"
        << "- [Enumerations](#enumerations)\n"
        << "- [Classes](#classes)\n\n";
}

bool WriteValueForms(std::ostringstream& out, const std::vector<ClassPage>& classes, std::string& missing)
{
    std::set<std::string> types;
    for (const ClassPage& page : classes)
        for (const TypeTree& field : page.tree.children)
            CollectTypes(field, types);
    out << "## How values are written\n\n"
        << "Values take the form serialized-dump prints. A structure not listed here (a light's `m_Shadows`, "
           "say) is a JSON object of its members, named as its default shows; `values` may give some members "
           "and keep the others.\n\n"
        << "| Stored type | Written as |\n|---|---|\n";
    bool complete = true;
    for (const std::string& type : types)
    {
        const char* form = WrittenFormOfType(type);
        if (form == nullptr)
        {
            missing += "  the stored type " + type + " has no written form\n";
            complete = false;
            continue;
        }
        out << "| " << Code(type) << " | " << Cell(form) << " |\n";
    }
    out << "\n";
    return complete;
}

void WriteKeyRows(std::ostringstream& out, std::span<const DescriptionKey> keys, const std::string& prefix)
{
    for (const DescriptionKey& key : keys)
    {
        out << "| " << Code(prefix + key.name) << " | " << Cell(DescriptionValueKindText(key.kind)) << " | "
            << Cell(key.meaning) << " |\n";
        if (!key.members.empty())
        {
            const bool list = key.kind == DescriptionValueKind::kObjects;
            WriteKeyRows(out, key.members, prefix + key.name + (list ? "[]." : "."));
        }
    }
}

void WriteCompactDescriptions(std::ostringstream& out)
{
    out << "## Compact descriptions of assets\n\n"
        << "In place of field values, an object of these classes may hold one compact description under its "
           "key; the writer makes the object from it and `values` then apply on top. File paths are relative to "
           "the folder the writer runs in. Its keys are checked like an object's: an unknown key, or a value of "
           "another kind, is an error naming it.\n\n";
    for (const RegisteredCompactDescription& description : RegisteredCompactDescriptions())
    {
        out << "### " << ClassIDToString(description.classID) << ": `\"" << description.shape.name << "\"`\n\n"
            << Cell(Sentence(description.shape.meaning)) << " (" << DescriptionValueKindText(description.shape.kind)
            << ").\n\n";
        if (description.shape.members.empty())
            continue;
        out << "| Key | Value | Meaning (default) |\n|---|---|---|\n";
        WriteKeyRows(out, description.shape.members, "");
        out << "\n";
    }
}

bool WriteManagerSlots(std::ostringstream& out, std::string& missing)
{
    out << "## The manager slots of mainData\n\n"
        << "The global managers are the first objects of `mainData`, each at its slot's path ID (the slot + 1); "
           "the player makes a default manager for an empty slot, but refuses to start without the player "
           "settings, input manager, build settings, render manager and quality settings. The level managers "
           "(from the scene on) lead each level's file and are made with their defaults when a level has none.\n\n"
        << "| Slot | Path ID | Class | When it is needed |\n|---|---|---|---|\n";
    bool complete = true;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        const std::string name = kManagerClassNames[slot];
        const char* when = WhenManagerIsNeeded(name);
        if (when == nullptr)
        {
            missing += "  the manager slot " + name + " has no line saying when it is needed\n";
            complete = false;
            continue;
        }
        const std::string pathID = slot < ManagerContext::kGlobalManagerCount ? std::to_string(slot + 1) : "(level)";
        out << "| " << slot << " | " << pathID << " | " << name << " | " << Cell(when) << " |\n";
    }
    out << "\n";
    return complete;
}

// The object's name as its description gives it: its values' name, its compact
// description's name or file, a shader's declared name.
std::string BuiltinObjectName(const Json& object)
{
    const std::int32_t pathID = object.value("pathID", 0);
    for (const BuiltinShaderName& shader : GetBuiltinShaderNames())
        if (shader.fileID == pathID)
            return shader.name;
    if (object.contains("values") && object["values"].contains("m_Name") && object["values"]["m_Name"].is_string())
        return object["values"]["m_Name"].get<std::string>();
    if (object.contains("values") && object["values"].contains("m_ClassName") &&
        object["values"]["m_ClassName"].is_string())
        return object["values"]["m_ClassName"].get<std::string>();
    for (const char* key : {"mesh", "image", "font", "terrain"})
    {
        if (!object.contains(key) || !object[key].is_object())
            continue;
        for (const char* field : {"name", "file", "face"})
            if (object[key].contains(field) && object[key][field].is_string())
                return object[key][field].get<std::string>();
        if (object[key].contains("primitive"))
            return object[key]["primitive"].get<std::string>();
    }
    return "";
}

void WriteBuiltinResources(std::ostringstream& out, const Json& builtinResources)
{
    out << "## The built-in resource file\n\n"
        << "The file `quarn default resources` beside the player holds the engine's own assets. A file of the "
           "description reaches them through the external `{ \"pathName\": \"Library/quarn default resources\" }` "
           "(its file ID is the external's place, from 1): `{ \"m_FileID\": 1, \"m_PathID\": 10202 }` is the "
           "cube. Pointers into it are not checked by the writer. A game's `mainData` gains a script mapper "
           "listing every built-in shader by the name its text declares, so that `Shader.Find`, shader fall-backs "
           "and the terrain find them. The file holds, by path ID:\n\n"
        << "| Path ID | Class | Name |\n|---|---|---|\n";
    std::vector<std::pair<std::int32_t, std::string>> rows;
    const Json files = builtinResources.value("files", Json::object());
    for (const auto& file : files.items())
    {
        const Json objects = file.value().value("objects", Json::array());
        for (const Json& object : objects)
        {
            const std::int32_t pathID = object.value("pathID", 0);
            const std::string className = object.contains("class") ? object["class"].get<std::string>()
                                                                    : ClassIDToString(object.value("classID", 0));
            rows.emplace_back(pathID, "| " + std::to_string(pathID) + " | " + className + " | " +
                                          Cell(BuiltinObjectName(object)) + " |\n");
        }
    }
    std::sort(rows.begin(), rows.end());
    for (const auto& row : rows)
        out << row.second;
    out << "\n";
}

void WriteVersions(std::ostringstream& out)
{
    out << "## The build settings' m_Version\n\n"
        << "The build settings (`mainData` path ID 12) name the engine version the data was made for in "
           "`m_Version`. The writer stores this player's own version, `\""
        << kQuarnVersion
        << "\"`, unless the description gives one; the player reads data without build settings as current "
           "data, but build settings without `m_Version` as \"1.6.0\". An older version switches on the "
           "behaviour data of that version was made for:\n\n"
        << "| Data older than | Behaves as it did then |\n|---|---|\n";
    for (const VersionBehaviour& behaviour : GetVersionBehaviours())
        out << "| " << Code(behaviour.olderThan) << " | " << Cell(behaviour.behaviour) << " |\n";
    out << "\n";
}

// Whether a class of the page has the field, given as "Class.field" or "Class.field.member".
bool PageHasField(const std::vector<ClassPage>& classes, const std::string& reference)
{
    std::vector<std::string> names;
    std::istringstream parts(reference);
    for (std::string part; std::getline(parts, part, '.');)
        names.push_back(part);
    for (const ClassPage& page : classes)
    {
        if (names.size() < 2 || page.record->className != names.front())
            continue;
        const TypeTree* node = &page.tree;
        for (std::size_t i = 1; node != nullptr && i < names.size(); ++i)
        {
            const auto child = std::find_if(node->children.begin(), node->children.end(),
                                            [&](const TypeTree& member) { return member.m_Name == names[i]; });
            node = child != node->children.end() ? &*child : nullptr;
        }
        return node != nullptr;
    }
    return false;
}

bool WriteEnumerations(std::ostringstream& out, const std::vector<ClassPage>& classes, std::string& missing)
{
    out << "## Enumerations\n\n"
        << "Fields that choose one of several behaviours hold its number.\n\n";
    bool complete = true;
    for (const Enumeration& enumeration : GetEnumerations())
    {
        std::string fields = enumeration.fields;
        std::istringstream references(fields);
        for (std::string reference; std::getline(references, reference, ',');)
        {
            reference.erase(0, reference.find_first_not_of(' '));
            if (!PageHasField(classes, reference))
            {
                missing += "  the enumeration " + std::string(enumeration.name) + " names " + reference +
                           ", which no class has\n";
                complete = false;
            }
        }
        if (*enumeration.elsewhere != '\0')
            fields += (fields.empty() ? "" : "; ") + std::string(enumeration.elsewhere);
        out << "**" << enumeration.name << "** (" << Cell(fields) << "): ";
        bool first = true;
        for (const EnumerationValue& value : enumeration.values)
        {
            out << (first ? "" : ", ") << value.number << " " << value.name;
            first = false;
        }
        out << ".\n\n";
    }
    return complete;
}

bool WriteClasses(std::ostringstream& out, const std::vector<ClassPage>& classes, std::string& missing)
{
    out << "## Classes\n\n"
        << "Every class a description can hold, by class ID, with the fields the writer writes: their stored "
           "type, their default (a fresh object's, shortened past " << kLongestDefault
        << " characters) and meaning. A game object lists its components in `m_Component` as pairs of class ID "
           "(`\"first\"`) and reference (`\"second\"`), its `Transform` first; a component points back in "
           "`m_GameObject`.\n\n";
    bool complete = true;
    for (const ClassPage& page : classes)
    {
        out << "### " << page.record->className << " (" << page.classID << ")\n\n";
        if (page.record->base != nullptr)
            out << "Derived from " << page.record->base->className << ".\n\n";
        if (page.tree.children.empty())
        {
            out << "No fields.\n\n";
            continue;
        }
        out << "| Field | Type | Default | Meaning |\n|---|---|---|---|\n";
        for (const TypeTree& field : page.tree.children)
        {
            const char* meaning = MeaningOfField(page.classID, field.m_Name);
            if (meaning == nullptr)
            {
                missing += "  " + page.record->className + "." + field.m_Name + " (" + TypeText(field) +
                           ") has no meaning\n";
                complete = false;
                meaning = "";
            }
            const Json value = page.values.is_object() && page.values.contains(field.m_Name) ? page.values[field.m_Name]
                                                                                             : Json();
            out << "| " << Code(field.m_Name) << " | " << Cell(TypeText(field)) << " | " << Code(DefaultText(value))
                << " | " << Cell(meaning) << " |\n";
        }
        out << "\n";
    }
    return complete;
}
} // namespace

bool WriteSceneReference(const Json& builtinResources, std::string& page, std::string& error)
{
    std::vector<int> classIDs;
    FindAllDerivedClasses(Object::kClassID, classIDs, true);
    std::sort(classIDs.begin(), classIDs.end());
    std::vector<ClassPage> classes;
    std::string missing;
    for (int classID : classIDs)
    {
        const ClassRecord* record = FindClassRecord(classID);
        if (record == nullptr || record->factory == nullptr)
            continue;
        ClassPage classPage{classID, record, TypeTree(), Json()};
        // A class whose fresh object does not decode (one with no stored form of its own) is
        // refused by the writer too.
        std::string classError;
        if (!DefaultsOfClass(classID, classPage.tree, classPage.values, classError))
            continue;
        classes.push_back(std::move(classPage));
    }
    std::ostringstream out;
    WriteIntroduction(out);
    bool complete = WriteValueForms(out, classes, missing);
    WriteCompactDescriptions(out);
    complete = WriteManagerSlots(out, missing) && complete;
    WriteBuiltinResources(out, builtinResources);
    WriteVersions(out);
    complete = WriteEnumerations(out, classes, missing) && complete;
    complete = WriteClasses(out, classes, missing) && complete;
    if (!complete || !missing.empty())
    {
        error = "the reference page lacks:\n" + missing;
        return false;
    }
    page = out.str();
    return true;
}

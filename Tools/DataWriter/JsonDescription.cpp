#include "Tools/DataWriter/JsonDescription.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Tools/DataWriter/BuiltinShaderNames.h"
#include "Tools/DataWriter/DataFolderWriter.h"
#include "Tools/DataWriter/ResourcesDescription.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>

namespace
{
typedef nlohmann::ordered_json Json;

// Reads a JSON integer that Int can hold. The library's own conversion of a fraction, or of
// a number past Int's range, is undefined or wraps around to another value: those are
// refused here, as other values of the wrong kind are.
template <class Int>
bool IntegerOf(const Json& value, Int& out)
{
    if (value.is_number_unsigned())
    {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            return false;
        out = static_cast<Int>(number);
        return true;
    }
    if (!value.is_number_integer())
        return false;
    const std::int64_t number = value.get<std::int64_t>();
    if (number < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        number > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
        return false;
    out = static_cast<Int>(number);
    return true;
}

// A key the writer does not read would be dropped without a word (a "valeus" typo loses
// the object's values): every key of a description must be one it reads.
bool CheckKeys(const Json& description, std::initializer_list<const char*> keys, std::string& error)
{
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return it.key() == key; }))
        {
            error = "unknown key \"" + it.key() + "\"";
            return false;
        }
    }
    return true;
}

// The path IDs of the files a data folder describes, by file name, for checking the
// pointers between them.
typedef std::map<std::string, std::set<std::int32_t>> PathIDsOfFiles;

// Where the pointers of one file may lead: its own objects, and, for each of its external
// references, the objects of that file when the same data folder describes it (null for a
// file written elsewhere, whose objects the writer cannot see).
struct PointerTargets
{
    std::set<std::int32_t> own;
    std::vector<const std::set<std::int32_t>*> externals;
    // The fields of the object at hand that are meant to point to a missing object (data
    // that tests how the player meets one), by their paths as errors name them.
    std::set<std::string> dangling;
};

bool IsPointerNode(const TypeTree& node)
{
    return node.typeName.compare(0, 5, "PPtr<") == 0;
}

// Every pointer of the values must lead to an object: the player reads a pointer to a
// missing path ID as null, dropping whatever it linked.
bool CheckPointers(const TypeTree& node, const Json& value, const std::string& path, const PointerTargets& targets,
                   std::string& error)
{
    if (IsPointerNode(node))
    {
        std::int32_t fileID = 0;
        std::int32_t pathID = 0;
        if (!value.is_object() || !IntegerOf(value.value("m_FileID", Json(0)), fileID) ||
            !IntegerOf(value.value("m_PathID", Json(0)), pathID) || pathID == 0)
            return true;
        if (fileID < 0 || static_cast<std::size_t>(fileID) > targets.externals.size())
        {
            error = "\"" + path + "\" names file ID " + std::to_string(fileID) + ", but the file has " +
                    std::to_string(targets.externals.size()) + " external references";
            return false;
        }
        const std::set<std::int32_t>* objects =
            fileID == 0 ? &targets.own : targets.externals[static_cast<std::size_t>(fileID) - 1];
        if (objects != nullptr && objects->count(pathID) == 0 && targets.dangling.count(path) == 0)
        {
            error = "\"" + path + "\" points to path ID " + std::to_string(pathID) + ", which no object of " +
                    (fileID == 0 ? std::string("the file") : "file ID " + std::to_string(fileID)) + " has";
            return false;
        }
        return true;
    }
    if (node.isArray)
    {
        if (!value.is_array() || node.children.size() < 2)
            return true;
        const TypeTree& element = *std::next(node.children.begin());
        std::size_t index = 0;
        for (const Json& item : value)
        {
            if (!CheckPointers(element, item, path + "[" + std::to_string(index++) + "]", targets, error))
                return false;
        }
        return true;
    }
    if (!value.is_object())
        return true;
    for (const TypeTree& child : node.children)
    {
        const auto found = value.find(child.m_Name);
        if (found != value.end() &&
            !CheckPointers(child, *found, path.empty() ? child.m_Name : path + "." + child.m_Name, targets, error))
            return false;
    }
    return true;
}

// Objects merge field by field; any other value replaces the default. A field the
// defaults do not have is an error naming it: the class does not serialize it.
bool ClassOf(const Json& object, int& classID, std::string& error)
{
    if (object.contains("class"))
    {
        if (!object["class"].is_string())
        {
            error = "\"class\" is a class name: " + object["class"].dump();
            return false;
        }
        const std::string name = object["class"].get<std::string>();
        classID = ClassIDFromName(name);
        const ClassRecord* record = FindClassRecord(classID);
        if (record == nullptr || record->className != name)
        {
            error = "no registered class \"" + name + "\"";
            return false;
        }
    }
    else if (object.contains("classID"))
    {
        if (!IntegerOf(object["classID"], classID))
        {
            error = "\"classID\" is an int: " + object["classID"].dump();
            return false;
        }
    }
    else
    {
        error = "an object needs \"class\" or \"classID\"";
        return false;
    }
    const ClassRecord* record = FindClassRecord(classID);
    if (record == nullptr || record->factory == nullptr)
    {
        error = "class " + std::to_string(classID) + " cannot be created";
        return false;
    }
    return true;
}

// The class's tree and its default values, from an object made for the purpose.
constexpr int kMonoBehaviourClassID = 114;
constexpr int kBuildSettingsClassID = 141;

// Checks the values given for a script component against its tree: every name must be
// one that the script serializes, in nested classes and array elements too. A JSON array
// given for an array or list becomes the { "Array": [...] } form that the tree takes.
bool NormalizeScriptFields(const TypeTree& node, Json& value, const std::string& path, std::string& error)
{
    if (node.children.empty() || node.typeName == "string" || node.isArray)
        return true;
    const bool holdsArray = node.children.size() == 1 && node.children.front().isArray;
    if (holdsArray)
    {
        if (value.is_array())
            value = Json{{"Array", value}};
        const TypeTree& array = node.children.front();
        if (!value.is_object() || !value.contains("Array") || !value["Array"].is_array() || array.children.size() < 2)
            return true;
        for (Json& item : value["Array"])
        {
            if (!NormalizeScriptFields(*std::next(array.children.begin()), item, path, error))
                return false;
        }
        return true;
    }
    if (!value.is_object())
        return true;
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        auto child = std::find_if(node.children.begin(), node.children.end(),
                                  [&](const TypeTree& candidate) { return candidate.m_Name == it.key(); });
        if (child == node.children.end())
        {
            error = "no serialized field \"" + path + it.key() + "\"";
            return false;
        }
        if (!NormalizeScriptFields(*child, it.value(), path + it.key() + ".", error))
            return false;
    }
    return true;
}

// The script that a script component's values point to, in the same file.
bool ScriptOfComponent(const Json& values, const Json& file, std::int32_t& scriptPathID, std::string& className,
                       std::string& assemblyIdentifier, std::string& error)
{
    const Json script = values.value("m_Script", Json::object());
    std::int32_t fileID = 0;
    scriptPathID = 0;
    if (!IntegerOf(script.value("m_FileID", Json(0)), fileID) ||
        !IntegerOf(script.value("m_PathID", Json(0)), scriptPathID) || fileID != 0 || scriptPathID == 0)
    {
        error = "script fields need \"m_Script\" to point to a MonoScript of the same file";
        return false;
    }
    for (const Json& object : file.value("objects", Json::array()))
    {
        std::int32_t pathID = 0;
        if (!IntegerOf(object.value("pathID", Json()), pathID) || pathID != scriptPathID)
            continue;
        const Json scriptValues = object.value("values", Json::object());
        className = scriptValues.value("m_ClassName", "");
        assemblyIdentifier = scriptValues.value("m_AssemblyIdentifier", "");
        if (object.value("class", "") == "MonoScript" && !className.empty())
            return true;
        break;
    }
    error = "\"m_Script\" names no MonoScript with a class name (path ID " + std::to_string(scriptPathID) + ")";
    return false;
}

// A script component whose values name more than the component's own fields sets script
// fields: its tree, defaults and type key come from its script.
bool ScriptComponentLayout(const Json& object, const Json& file, ScriptComponentDefaults* scripts, TypeTree& tree,
                           Json& values, std::int32_t& typeKey, bool& scripted, std::string& error)
{
    const Json given = object.value("values", Json::object());
    scripted = false;
    for (auto it = given.begin(); it != given.end(); ++it)
        scripted = scripted || !values.contains(it.key());
    if (!scripted)
        return true;
    std::int32_t scriptPathID;
    std::string className;
    std::string assemblyIdentifier;
    if (!ScriptOfComponent(given, file, scriptPathID, className, assemblyIdentifier, error))
        return false;
    if (scripts == nullptr)
    {
        error = "the fields of script \"" + className + "\" can only be written with the script runtime";
        return false;
    }
    tree = TypeTree();
    values = Json();
    if (!scripts->DefaultsOfScript(className, assemblyIdentifier, tree, values, error))
        return false;
    Json normalized = given;
    if (!NormalizeScriptFields(tree, normalized, "", error))
    {
        error = "script \"" + className + "\": " + error;
        return false;
    }
    if (!MergeValues(values, normalized, "", error))
        return false;
    typeKey = -scriptPathID;
    return true;
}

std::string ClassNameOf(int classID)
{
    const ClassRecord* record = FindClassRecord(classID);
    return record != nullptr ? record->className : std::to_string(classID);
}

// A writer of one kind of compact description, and the type key its objects take when
// they name none.
struct CompactWriter
{
    CompactObjectWriter write = nullptr;
    std::int32_t typeKey = SerializedFileWriter::kClassIDTypeKey;
    DescriptionKey shape{"", DescriptionValueKind::kAny, ""};
};

// What a class adds to the plain writing of its objects: writers of its compact
// descriptions by key, or an encoder of its merged values, or both.
struct ClassWriters
{
    std::map<std::string, CompactWriter> compact;
    StoredObjectEncoder encode = nullptr;
};

std::map<int, ClassWriters>& RegisteredClassWriters()
{
    static std::map<int, ClassWriters> writers;
    return writers;
}

const ClassWriters* ClassWritersOf(int classID)
{
    const auto found = RegisteredClassWriters().find(classID);
    return found != RegisteredClassWriters().end() ? &found->second : nullptr;
}

// The tree and values of the object from its compact description, when its class has a
// writer for one and the object holds its key (one such key at most), with the type key
// that kind of description gives; false only on an error.
bool CompactObjectValues(int classID, const Json& object, TypeTree& tree, Json& values, bool& written,
                         std::int32_t& typeKey, std::string& error)
{
    written = false;
    const ClassWriters* writers = ClassWritersOf(classID);
    if (writers == nullptr)
        return true;
    const std::pair<const std::string, CompactWriter>* chosen = nullptr;
    for (const auto& entry : writers->compact)
    {
        if (!object.contains(entry.first))
            continue;
        if (chosen != nullptr)
        {
            error = "\"" + chosen->first + "\" and \"" + entry.first + "\" describe one object twice";
            return false;
        }
        chosen = &entry;
    }
    if (chosen == nullptr)
        return true;
    // The description's keys and the kinds of their values are checked here, so that every
    // writer refuses a key it does not read and names a value of the wrong kind by its key;
    // a description that is no object is left to its writer, which says what it takes.
    const DescriptionKey& shape = chosen->second.shape;
    const Json& described = object[chosen->first];
    Bytes native;
    if ((shape.kind == DescriptionValueKind::kObject && described.is_object() &&
         !CheckDescriptionKeys(described, shape.members, error)) ||
        !chosen->second.write(described, tree, native, error))
    {
        error = "\"" + chosen->first + "\": " + error;
        return false;
    }
    written = true;
    typeKey = chosen->second.typeKey;
    return DecodeStoredValues(tree, native.data(), static_cast<std::int64_t>(native.size()), false, 0, values, error);
}

// The object's native bytes from its merged values: through its class's encoder when it
// has one, else field by field.
bool EncodeObjectValues(int classID, const TypeTree& tree, const Json& values, Bytes& native, std::string& error)
{
    const ClassWriters* writers = ClassWritersOf(classID);
    if (writers != nullptr && writers->encode != nullptr)
        return writers->encode(tree, values, native, error);
    return EncodeStoredValues(tree, values, native, error);
}

// Marks the object's stored tree with an older class version, as an older engine wrote it:
// readers then skip what that version lacks. Only a file with type trees tells readers
// the version.
bool StampStoredVersion(const Json& version, const Json& file, TypeTree& tree, std::string& error)
{
    if (!version.is_number_integer())
    {
        error = "\"storedVersion\" is an integer";
        return false;
    }
    if (!file.value("typeTrees", true))
    {
        error = "\"storedVersion\" needs a file with type trees";
        return false;
    }
    tree.version = version.get<std::int32_t>();
    return true;
}

// The keys every object may hold; its class's compact descriptions add theirs.
bool CheckObjectKeys(int classID, const Json& object, std::string& error)
{
    static const char* const kObjectKeys[] = {"pathID",        "class",  "classID",         "typeKey",
                                              "storedVersion", "values", "danglingPointers"};
    const ClassWriters* writers = ClassWritersOf(classID);
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        if (std::find(std::begin(kObjectKeys), std::end(kObjectKeys), it.key()) != std::end(kObjectKeys) ||
            (writers != nullptr && writers->compact.count(it.key()) != 0))
            continue;
        error = "unknown key \"" + it.key() + "\"";
        return false;
    }
    if (object.contains("values") && !object["values"].is_object())
    {
        error = "\"values\" is a JSON object of field values";
        return false;
    }
    if (object.contains("danglingPointers"))
    {
        const Json& dangling = object["danglingPointers"];
        if (!dangling.is_array() ||
            std::any_of(dangling.begin(), dangling.end(), [](const Json& path) { return !path.is_string(); }))
        {
            error = "\"danglingPointers\" is a list of field paths";
            return false;
        }
    }
    if (object.contains("typeKey"))
    {
        std::int32_t typeKey;
        if (!IntegerOf(object["typeKey"], typeKey))
        {
            error = "\"typeKey\" is an int: " + object["typeKey"].dump();
            return false;
        }
    }
    return true;
}

// The player's build settings name the engine version the data was made for; data the
// writer makes is made for this player unless the description names another version.
void SetWriterDefaults(int classID, Json& values)
{
    if (classID == kBuildSettingsClassID && values.is_object() && values.contains("m_Version"))
        values["m_Version"] = kQuarnVersion;
}

bool AddJsonObject(const Json& object, std::int32_t pathID, const Json& file, PointerTargets& targets,
                   SerializedFileWriter& writer, ScriptComponentDefaults* scripts, std::string& error)
{
    const std::string where = "object " + std::to_string(pathID);
    int classID;
    if (!ClassOf(object, classID, error))
    {
        error = where + ": " + error;
        return false;
    }
    const std::string whereWithClass = where + " (" + ClassNameOf(classID) + ")";
    if (!CheckObjectKeys(classID, object, error))
    {
        error = whereWithClass + ": " + error;
        return false;
    }
    TypeTree tree;
    Json values;
    bool compact = false;
    std::int32_t compactTypeKey = SerializedFileWriter::kClassIDTypeKey;
    if (!CompactObjectValues(classID, object, tree, values, compact, compactTypeKey, error))
    {
        error = whereWithClass + ": " + error;
        return false;
    }
    if (!compact && !DefaultsOfClass(classID, tree, values, error))
    {
        error = whereWithClass + ": " + error;
        return false;
    }
    SetWriterDefaults(classID, values);
    std::int32_t typeKey = compactTypeKey;
    if (object.contains("typeKey"))
        IntegerOf(object["typeKey"], typeKey);
    bool merged = true;
    if (classID == kMonoBehaviourClassID)
    {
        std::int32_t scriptTypeKey = typeKey;
        bool scripted = false;
        if (!ScriptComponentLayout(object, file, scripts, tree, values, scriptTypeKey, scripted, error))
        {
            error = whereWithClass + ": " + error;
            return false;
        }
        if (scripted)
        {
            if (!object.contains("typeKey"))
                typeKey = scriptTypeKey;
        }
        else if (object.contains("values"))
            merged = MergeValues(values, object["values"], "", error);
    }
    else if (object.contains("values"))
        merged = MergeValues(values, object["values"], "", error);
    if (!merged)
    {
        error = whereWithClass + ": " + error;
        return false;
    }
    targets.dangling.clear();
    for (const Json& path : object.value("danglingPointers", Json::array()))
        targets.dangling.insert(path.get<std::string>());
    Bytes native;
    if (!EncodeObjectValues(classID, tree, values, native, error) || !CheckPointers(tree, values, "", targets, error))
    {
        error = whereWithClass + ": " + error;
        return false;
    }
    if (object.contains("storedVersion") && !StampStoredVersion(object["storedVersion"], file, tree, error))
    {
        error = whereWithClass + ": " + error;
        return false;
    }
    writer.AddObjectData(pathID, static_cast<std::int16_t>(classID), tree, std::move(native), typeKey);
    return true;
}

// The path IDs of the file's objects, in order; false when an object has none or repeats
// one. The engine reads only the first of two objects with one path ID, so a description
// that repeats one is refused, not written.
bool PathIDsOfObjects(const Json& objects, std::vector<std::int32_t>& pathIDs, std::string& error)
{
    if (!objects.is_array())
    {
        error = "\"objects\" is a list of objects";
        return false;
    }
    std::set<std::int32_t> seen;
    for (const Json& object : objects)
    {
        std::int32_t pathID = 0;
        if (!object.is_object() || !object.contains("pathID") || !IntegerOf(object["pathID"], pathID))
        {
            error = "an object needs an integer \"pathID\": " + object.dump();
            return false;
        }
        if (!seen.insert(pathID).second)
        {
            error = "object " + std::to_string(pathID) + ": the path ID names an earlier object of the file";
            return false;
        }
        pathIDs.push_back(pathID);
    }
    return true;
}

bool AddFileDescription(const Json& description, SerializedFileWriter& writer, std::string& error,
                        ScriptComponentDefaults* scripts, const PathIDsOfFiles* folderFiles)
{
    if (!description.is_object())
    {
        error = "a file description is a JSON object";
        return false;
    }
    if (!CheckKeys(description, {"version", "bigEndian", "typeTrees", "userText", "externals", "objects"}, error))
    {
        error = "the file: " + error;
        return false;
    }
    const Json objects = description.value("objects", Json::array());
    std::vector<std::int32_t> pathIDs;
    if (!PathIDsOfObjects(objects, pathIDs, error))
        return false;
    PointerTargets targets;
    targets.own.insert(pathIDs.begin(), pathIDs.end());
    const Json externals = description.value("externals", Json::array());
    if (!externals.is_array())
    {
        error = "\"externals\" is a list of external references";
        return false;
    }
    for (const Json& external : externals)
    {
        if (!external.is_object() || !CheckKeys(external, {"pathName", "type", "guid", "secondPath"}, error))
        {
            error = "an external reference: " + (external.is_object() ? error : "a JSON object is expected") + ": " +
                    external.dump();
            return false;
        }
        ExternalReference reference;
        reference.pathName = external.value("pathName", "");
        if (!IntegerOf(external.value("type", Json(0)), reference.type))
        {
            error = "an external's \"type\" is an int: " + external.dump();
            return false;
        }
        reference.secondPath = external.value("secondPath", "");
        const Json guid = external.value("guid", Json::array({0, 0, 0, 0}));
        if (!guid.is_array() || guid.size() != 4)
        {
            error = "an external's \"guid\" holds 32-bit unsigned words: " + guid.dump();
            return false;
        }
        for (std::size_t i = 0; i < 4; ++i)
        {
            if (!IntegerOf(guid[i], reference.guid[i]))
            {
                error = "an external's \"guid\" holds 32-bit unsigned words: " + guid.dump();
                return false;
            }
        }
        writer.AddExternalReference(reference);
        const std::set<std::int32_t>* other = nullptr;
        if (folderFiles != nullptr)
        {
            const auto found = folderFiles->find(reference.pathName);
            other = found != folderFiles->end() ? &found->second : nullptr;
        }
        targets.externals.push_back(other);
    }
    writer.SetUserText(description.value("userText", ""));
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        if (!AddJsonObject(objects[i], pathIDs[i], description, targets, writer, scripts, error))
            return false;
    }
    return true;
}
} // namespace

bool MergeValues(Json& defaults, const Json& given, const std::string& path, std::string& error)
{
    if (!defaults.is_object() || !given.is_object())
    {
        defaults = given;
        return true;
    }
    for (auto it = given.begin(); it != given.end(); ++it)
    {
        auto found = defaults.find(it.key());
        if (found == defaults.end())
        {
            error = "no field \"" + path + it.key() + "\"";
            return false;
        }
        if (!MergeValues(*found, it.value(), path + it.key() + ".", error))
            return false;
    }
    return true;
}

void RegisterCompactObjectWriter(int classID, const std::string& key, CompactObjectWriter writer,
                                 const DescriptionKey& shape, std::int32_t typeKey)
{
    ClassWriters& writers = RegisteredClassWriters()[classID];
    if (writer == nullptr)
        writers.compact.erase(key);
    else
    {
        // The shape is named by the key it is registered under, held by the map's node.
        const auto stored = writers.compact.insert_or_assign(key, CompactWriter{writer, typeKey, shape}).first;
        stored->second.shape.name = stored->first.c_str();
    }
}

std::vector<RegisteredCompactDescription> RegisteredCompactDescriptions()
{
    std::vector<RegisteredCompactDescription> descriptions;
    for (const auto& [classID, writers] : RegisteredClassWriters())
        for (const auto& entry : writers.compact)
            descriptions.push_back({classID, entry.second.shape});
    return descriptions;
}

void RegisterStoredObjectEncoder(int classID, StoredObjectEncoder encoder)
{
    RegisteredClassWriters()[classID].encode = encoder;
}

bool DefaultsOfClass(int classID, TypeTree& tree, Json& values, std::string& error)
{
    Object* object = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Unregistered);
    if (object == nullptr)
    {
        error = "class " + std::to_string(classID) + " cannot be created";
        return false;
    }
    Bytes native;
    BuildTypeTree(*object, tree, kSerializeGameRelease);
    WriteObjectToBuffer(*object, native, kSerializeGameRelease);
    DeleteObjectWithAllocator(object);
    return DecodeStoredValues(tree, native.data(), static_cast<std::int64_t>(native.size()), false, 0, values, error);
}

bool SerializedFileSettingsFromJson(const Json& description, SerializedFileWriterSettings& settings, std::string& error)
{
    if (!description.is_object())
    {
        error = "a file description is a JSON object";
        return false;
    }
    // A setting of the wrong JSON type ("bigEndian": "yes") is an error, not a crash.
    try
    {
        if (!IntegerOf(description.value("version", Json(kCurrentSerializedFileVersion)), settings.version))
        {
            error = "the file's settings: \"version\" is an int";
            return false;
        }
        settings.bigEndian = description.value("bigEndian", false);
        settings.typeTrees = description.value("typeTrees", true);
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = std::string("the file's settings: ") + failure.what();
        return false;
    }
    return true;
}

bool AddJsonDescription(const Json& description, SerializedFileWriter& writer, std::string& error,
                        ScriptComponentDefaults* scripts)
{
    try
    {
        return AddFileDescription(description, writer, error, scripts, nullptr);
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
}

bool WriteSerializedFileFromJson(const Json& description, Bytes& bytes, std::string& error,
                                 ScriptComponentDefaults* scripts)
{
    SerializedFileWriterSettings settings;
    if (!SerializedFileSettingsFromJson(description, settings, error))
        return false;
    SerializedFileWriter writer(settings);
    return AddJsonDescription(description, writer, error, scripts) && writer.WriteToBytes(bytes, error);
}

bool AddDataFolderFromJson(const Json& description, DataFolderWriter& folderWriter, std::string& error,
                           ScriptComponentDefaults* scripts)
{
    if (!description.is_object() || !description.contains("files") || !description["files"].is_object())
    {
        error = "a data folder description holds \"files\"";
        return false;
    }
    if (!CheckKeys(description, {"files", "resources", "bundles"}, error))
    {
        error = "the data folder: " + error;
        return false;
    }
    Json expanded;
    if (!ExpandResourcesOfDataFolder(description, expanded, error) || !AddBuiltinShaderNamesToGame(expanded, error))
        return false;
    // Pointers may lead to the objects of any file of the folder.
    PathIDsOfFiles pathIDs;
    for (auto it = expanded["files"].begin(); it != expanded["files"].end(); ++it)
    {
        std::set<std::int32_t>& ids = pathIDs[it.key()];
        if (!it.value().is_object() || !it.value().contains("objects") || !it.value()["objects"].is_array())
            continue;
        for (const Json& object : it.value()["objects"])
        {
            std::int32_t pathID = 0;
            if (object.is_object() && IntegerOf(object.value("pathID", Json()), pathID))
                ids.insert(pathID);
        }
    }
    for (auto it = expanded["files"].begin(); it != expanded["files"].end(); ++it)
    {
        SerializedFileWriterSettings settings;
        bool added = SerializedFileSettingsFromJson(it.value(), settings, error);
        if (added)
        {
            SerializedFileWriter& writer = folderWriter.AddFile(it.key(), settings);
            try
            {
                added = AddFileDescription(it.value(), writer, error, scripts, &pathIDs);
            }
            catch (const nlohmann::json::exception& failure)
            {
                error = failure.what();
                added = false;
            }
        }
        if (!added)
        {
            error = it.key() + ": " + error;
            return false;
        }
    }
    return true;
}

bool WriteDataFolderFromJson(const Json& description, const std::string& folder, std::string& error,
                             ScriptComponentDefaults* scripts)
{
    DataFolderWriter folderWriter;
    return AddDataFolderFromJson(description, folderWriter, error, scripts) && folderWriter.Write(folder, error);
}

bool ReadJsonDescription(const std::string& path, Json& description, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseJsonDescription(text, path, description, error);
}

bool ParseJsonDescription(const std::string& text, const std::string& name, Json& description, std::string& error)
{
    try
    {
        description = Json::parse(text);
    }
    catch (const nlohmann::json::parse_error& failure)
    {
        // The byte the parser stopped at, counted from 1 (one past the end for an early
        // end), as line and column.
        std::size_t line = 1;
        std::size_t column = 1;
        for (std::size_t i = 0; i + 1 < failure.byte; ++i)
        {
            if (i < text.size() && text[i] == '\n')
            {
                ++line;
                column = 1;
            }
            else
                ++column;
        }
        std::string reason = failure.what();
        const std::size_t colon = reason.find(": ");
        if (colon != std::string::npos)
            reason = reason.substr(colon + 2);
        error = name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": not valid JSON: " + reason;
        return false;
    }
    catch (const nlohmann::json::exception& failure)
    {
        // Valid syntax the reader cannot hold, such as a number beyond a double.
        error = name + ": not valid JSON: " + failure.what();
        return false;
    }
    return true;
}

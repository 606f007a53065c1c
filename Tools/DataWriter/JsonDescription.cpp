#include "Tools/DataWriter/JsonDescription.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataWriter/BuiltinShaderNames.h"
#include "Tools/DataWriter/DataFolderWriter.h"
#include "Tools/DataWriter/ResourcesDescription.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Objects merge field by field; any other value replaces the default. A field the
// defaults do not have is an error naming it: the class does not serialize it.
bool ClassOf(const Json& object, int& classID, std::string& error)
{
    if (object.contains("class"))
    {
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
    Bytes native;
    if (!chosen->second.write(object[chosen->first], tree, native, error))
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

bool AddJsonObject(const Json& object, const Json& file, SerializedFileWriter& writer, ScriptComponentDefaults* scripts,
                   std::string& error)
{
    if (!object.is_object() || !object.contains("pathID") || !object["pathID"].is_number_integer())
    {
        error = "an object needs an integer \"pathID\": " + object.dump();
        return false;
    }
    const std::int32_t pathID = object["pathID"].get<std::int32_t>();
    const std::string where = "object " + std::to_string(pathID);
    int classID;
    if (!ClassOf(object, classID, error))
    {
        error = where + ": " + error;
        return false;
    }
    const std::string whereWithClass = where + " (" + ClassNameOf(classID) + ")";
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
        return false;
    std::int32_t typeKey = object.value("typeKey", compactTypeKey);
    bool merged = true;
    if (classID == kMonoBehaviourClassID)
    {
        std::int32_t scriptTypeKey = typeKey;
        bool scripted = false;
        if (!ScriptComponentLayout(object, file, scripts, tree, values, scriptTypeKey, scripted, error))
        {
            error = where + ": " + error;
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
    Bytes native;
    if (!EncodeObjectValues(classID, tree, values, native, error))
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

void RegisterCompactObjectWriter(int classID, const std::string& key, CompactObjectWriter writer, std::int32_t typeKey)
{
    ClassWriters& writers = RegisteredClassWriters()[classID];
    if (writer == nullptr)
        writers.compact.erase(key);
    else
        writers.compact[key] = CompactWriter{writer, typeKey};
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
        for (const Json& external : description.value("externals", Json::array()))
        {
            ExternalReference reference;
            reference.pathName = external.value("pathName", "");
            if (!IntegerOf(external.value("type", Json(0)), reference.type))
            {
                error = "an external's \"type\" is an int: " + external.dump();
                return false;
            }
            reference.secondPath = external.value("secondPath", "");
            const Json guid = external.value("guid", Json::array({0, 0, 0, 0}));
            for (std::size_t i = 0; i < 4 && i < guid.size(); ++i)
            {
                if (!IntegerOf(guid[i], reference.guid[i]))
                {
                    error = "an external's \"guid\" holds 32-bit unsigned words: " + guid.dump();
                    return false;
                }
            }
            writer.AddExternalReference(reference);
        }
        writer.SetUserText(description.value("userText", ""));
        // A file names each object once: the engine reads only the first of two objects
        // with one path ID, so a description that repeats one is refused, not written.
        std::set<std::int32_t> pathIDs;
        for (const Json& object : description.value("objects", Json::array()))
        {
            if (!AddJsonObject(object, description, writer, scripts, error))
                return false;
            const std::int32_t pathID = object["pathID"].get<std::int32_t>();
            if (!pathIDs.insert(pathID).second)
            {
                error = "object " + std::to_string(pathID) + ": the path ID names an earlier object of the file";
                return false;
            }
        }
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
    return true;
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

bool WriteDataFolderFromJson(const Json& description, const std::string& folder, std::string& error,
                             ScriptComponentDefaults* scripts)
{
    if (!description.is_object() || !description.contains("files") || !description["files"].is_object())
    {
        error = "a data folder description holds \"files\"";
        return false;
    }
    Json expanded;
    if (!ExpandResourcesOfDataFolder(description, expanded, error) || !AddBuiltinShaderNamesToGame(expanded, error))
        return false;
    DataFolderWriter folderWriter;
    for (auto it = expanded["files"].begin(); it != expanded["files"].end(); ++it)
    {
        SerializedFileWriterSettings settings;
        if (!SerializedFileSettingsFromJson(it.value(), settings, error))
            return false;
        SerializedFileWriter& writer = folderWriter.AddFile(it.key(), settings);
        if (!AddJsonDescription(it.value(), writer, error, scripts))
        {
            error = it.key() + ": " + error;
            return false;
        }
    }
    return folderWriter.Write(folder, error);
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

#include "Tools/DataWriter/JsonDescription.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataWriter/DataFolderWriter.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <fstream>

namespace
{
typedef nlohmann::ordered_json Json;

// Objects merge field by field; any other value replaces the default.
void MergeValues(Json& defaults, const Json& given)
{
    if (!defaults.is_object() || !given.is_object())
    {
        defaults = given;
        return;
    }
    for (auto it = given.begin(); it != given.end(); ++it)
    {
        auto found = defaults.find(it.key());
        if (found == defaults.end())
            defaults[it.key()] = it.value();
        else
            MergeValues(*found, it.value());
    }
}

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
        classID = object["classID"].get<int>();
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

bool AddJsonObject(const Json& object, SerializedFileWriter& writer, std::string& error)
{
    int classID;
    if (!ClassOf(object, classID, error))
        return false;
    TypeTree tree;
    Json values;
    if (!DefaultsOfClass(classID, tree, values, error))
        return false;
    if (object.contains("values"))
        MergeValues(values, object["values"]);
    Bytes native;
    if (!EncodeStoredValues(tree, values, native, error))
        return false;
    const std::int32_t typeKey = object.value("typeKey", SerializedFileWriter::kClassIDTypeKey);
    writer.AddObjectData(object.at("pathID").get<std::int32_t>(), static_cast<std::int16_t>(classID), tree,
                         std::move(native), typeKey);
    return true;
}
} // namespace

bool SerializedFileSettingsFromJson(const Json& description, SerializedFileWriterSettings& settings, std::string& error)
{
    if (!description.is_object())
    {
        error = "a file description is a JSON object";
        return false;
    }
    settings.version = description.value("version", kCurrentSerializedFileVersion);
    settings.bigEndian = description.value("bigEndian", false);
    settings.typeTrees = description.value("typeTrees", true);
    return true;
}

bool AddJsonDescription(const Json& description, SerializedFileWriter& writer, std::string& error)
{
    try
    {
        for (const Json& external : description.value("externals", Json::array()))
        {
            ExternalReference reference;
            reference.pathName = external.value("pathName", "");
            reference.type = external.value("type", 0);
            reference.secondPath = external.value("secondPath", "");
            const Json guid = external.value("guid", Json::array({0, 0, 0, 0}));
            for (std::size_t i = 0; i < 4 && i < guid.size(); ++i)
                reference.guid[i] = guid[i].get<std::uint32_t>();
            writer.AddExternalReference(reference);
        }
        writer.SetUserText(description.value("userText", ""));
        for (const Json& object : description.value("objects", Json::array()))
        {
            if (!AddJsonObject(object, writer, error))
                return false;
        }
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
    return true;
}

bool WriteSerializedFileFromJson(const Json& description, Bytes& bytes, std::string& error)
{
    SerializedFileWriterSettings settings;
    if (!SerializedFileSettingsFromJson(description, settings, error))
        return false;
    SerializedFileWriter writer(settings);
    return AddJsonDescription(description, writer, error) && writer.WriteToBytes(bytes, error);
}

bool WriteDataFolderFromJson(const Json& description, const std::string& folder, std::string& error)
{
    if (!description.is_object() || !description.contains("files") || !description["files"].is_object())
    {
        error = "a data folder description holds \"files\"";
        return false;
    }
    DataFolderWriter folderWriter;
    for (auto it = description["files"].begin(); it != description["files"].end(); ++it)
    {
        SerializedFileWriterSettings settings;
        if (!SerializedFileSettingsFromJson(it.value(), settings, error))
            return false;
        SerializedFileWriter& writer = folderWriter.AddFile(it.key(), settings);
        if (!AddJsonDescription(it.value(), writer, error))
        {
            error = it.key() + ": " + error;
            return false;
        }
    }
    return folderWriter.Write(folder, error);
}

bool ReadJsonDescription(const std::string& path, Json& description, std::string& error)
{
    std::ifstream in(path);
    if (!in)
    {
        error = "cannot read " + path;
        return false;
    }
    description = Json::parse(in, nullptr, false);
    if (description.is_discarded())
    {
        error = path + " is not JSON";
        return false;
    }
    return true;
}

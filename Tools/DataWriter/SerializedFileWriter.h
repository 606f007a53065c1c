#pragma once
// Writes serialized files from objects in memory (any registered class with a transfer
// routine) or from bytes described by a type tree, in any format version from 2 to 6,
// in either byte order, with or without type trees. Test and tool support: the player
// only reads these files.

#include "Tools/DataWriter/SerializedFileImage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class Object;

struct SerializedFileWriterSettings
{
    std::int32_t version = kCurrentSerializedFileVersion;
    bool bigEndian = false;
    bool typeTrees = true;
};

// Finds the file (by path name) and the path ID of an object outside the file being
// written; false when the object belongs to no file. The path name becomes an external
// reference of the file when it is not one yet.
typedef std::function<bool(std::int32_t instanceID, std::string& pathName, std::int32_t& pathID)>
    ForeignObjectResolver;

class SerializedFileWriter
{
public:
    // The type key of an object is its class ID unless given.
    static constexpr std::int32_t kClassIDTypeKey = INT32_MIN;

    explicit SerializedFileWriter(const SerializedFileWriterSettings& settings = SerializedFileWriterSettings());

    const SerializedFileWriterSettings& GetSettings() const { return m_Settings; }

    // The object is written when the file is built, so pointers between objects added
    // in any order are written as (0, path ID).
    void AddObject(Object& object, std::int32_t pathID, std::int32_t typeKey = kClassIDTypeKey);
    // An object given as native bytes (as BinaryWrite lays them out) and their tree.
    void AddObjectData(std::int32_t pathID, std::int16_t classID, const TypeTree& tree, Bytes nativeBytes,
                       std::int32_t typeKey = kClassIDTypeKey);

    // Returns the file ID that pointers into that file use.
    std::int32_t AddExternalReference(const ExternalReference& reference);
    // Pointers to the instance ID are written as (file ID, path ID).
    void MapExternalObject(std::int32_t instanceID, std::int32_t fileID, std::int32_t pathID);
    void SetForeignObjectResolver(ForeignObjectResolver resolver) { m_Resolver = std::move(resolver); }
    void SetUserText(const std::string& text) { m_UserText = text; }

    bool HoldsObject(std::int32_t instanceID, std::int32_t& pathID) const;

    // Objects sorted by path ID, trees stored once per type key.
    bool BuildImage(SerializedFileImage& image, std::string& error) const;
    bool WriteToBytes(Bytes& bytes, std::string& error) const;
    bool WriteToFile(const std::string& path, std::string& error) const;

private:
    struct PendingObject
    {
        std::int32_t pathID;
        std::int16_t classID;
        std::int32_t typeKey;
        Object* object;
        TypeTree tree;
        Bytes nativeBytes;
    };

    bool ConvertObject(const PendingObject& pending, const TypeTree& tree, const Bytes& native,
                       SerializedObjectImage& stored, std::string& error) const;

    SerializedFileWriterSettings m_Settings;
    std::vector<PendingObject> m_Objects;
    // Instance ID -> path ID of the objects added from memory; the first addition wins.
    std::unordered_map<std::int32_t, std::int32_t> m_PathIDsByInstanceID;
    std::vector<ExternalReference> m_Externals;
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> m_ExternalObjects;
    ForeignObjectResolver m_Resolver;
    std::string m_UserText;
};

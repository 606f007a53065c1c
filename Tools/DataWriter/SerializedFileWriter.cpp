/*
 * Collects objects, live ones or bytes with a tree, and turns them into a file image on request.
 * BuildImage puts a pointer mapping in place, writes each live object, converts the bytes to the
 * file's layout and gathers the trees; WriteToBytes and WriteToFile build on it. Live objects are
 * held by address and written anew at each build, so they must outlive the last one. External
 * files discovered during a build go into the image, not into the writer's own list.
 */
#include "Tools/DataWriter/SerializedFileWriter.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PersistentManagerSeam.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataWriter/StoredByteLayout.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr std::uint32_t kWriteOptions = kReadWriteFromSerializedFile | kSerializeGameRelease;

// Stands in for the persistent manager while objects are written, so that pointers
// become (file ID, path ID) of the file being written.
class WriterPointerMapping : public PersistentManager
{
public:
    // The manager in place is remembered before this one replaces it, and the destructor puts it
    // back, also when a build returns early. Mappings that overlap must therefore end in the
    // reverse order of their start.
    explicit WriterPointerMapping(std::function<bool(std::int32_t, std::int32_t&, std::int32_t&)> map)
        : m_Map(std::move(map)), m_Previous(GetPersistentManager())
    {
        SetPersistentManager(this);
    }
    ~WriterPointerMapping() override { SetPersistentManager(m_Previous); }

    // Only the direction from instance to file works here: loading gives null or false, and file
    // IDs map to instance 0.
    Object* LoadObject(std::int32_t) override { return nullptr; }
    Object* ReadObjectOnLoadThread(std::int32_t) override { return nullptr; }
    bool CanLoadObject(std::int32_t) override { return false; }
    void DetachObjectFromFile(std::int32_t, int) override {}
    std::int32_t LocalFileIDToInstanceID(std::int32_t, std::int32_t) override { return 0; }

    bool InstanceIDToLocalFileID(std::int32_t instanceID, std::int32_t& fileID, std::int32_t& pathID) override
    {
        fileID = 0;
        pathID = 0;
        // Instance 0 is the null pointer, a success with (0, 0). An object that cannot be found
        // gives the same pair but returns false.
        if (instanceID == 0)
            return true;
        if (m_Map(instanceID, fileID, pathID))
            return true;
        // The map may have set one of the outputs before it failed, as the resolver gets pathID
        // directly, so both are cleared again.
        fileID = 0;
        pathID = 0;
        return false;
    }

private:
    std::function<bool(std::int32_t, std::int32_t&, std::int32_t&)> m_Map;
    PersistentManager* m_Previous;
};

bool LessPathID(const SerializedObjectImage& a, const SerializedObjectImage& b)
{
    return a.pathID < b.pathID;
}
} // namespace

SerializedFileWriter::SerializedFileWriter(const SerializedFileWriterSettings& settings) : m_Settings(settings)
{
}

void SerializedFileWriter::AddObject(Object& object, std::int32_t pathID, std::int32_t typeKey)
{
    const std::int16_t classID = static_cast<std::int16_t>(object.GetClassID());
    m_Objects.push_back({pathID, classID, typeKey == kClassIDTypeKey ? classID : typeKey, &object, TypeTree(), {}});
    // Adding the same object twice makes two entries in the file, but pointers to it keep using
    // the first path ID.
    m_PathIDsByInstanceID.emplace(object.GetInstanceID(), pathID);
}

void SerializedFileWriter::AddObjectData(std::int32_t pathID, std::int16_t classID, const TypeTree& tree,
                                         Bytes nativeBytes, std::int32_t typeKey)
{
    // There is no instance ID to record for such an object, so HoldsObject does not find it.
    m_Objects.push_back(
        {pathID, classID, typeKey == kClassIDTypeKey ? classID : typeKey, nullptr, tree, std::move(nativeBytes)});
}

std::int32_t SerializedFileWriter::AddExternalReference(const ExternalReference& reference)
{
    m_Externals.push_back(reference);
    // File IDs start at 1, because 0 means the file itself: the size after the first addition is
    // 1.
    return static_cast<std::int32_t>(m_Externals.size());
}

void SerializedFileWriter::MapExternalObject(std::int32_t instanceID, std::int32_t fileID, std::int32_t pathID)
{
    // A later call for the same instance ID replaces the earlier pair.
    m_ExternalObjects[instanceID] = {fileID, pathID};
}

bool SerializedFileWriter::HoldsObject(std::int32_t instanceID, std::int32_t& pathID) const
{
    auto found = m_PathIDsByInstanceID.find(instanceID);
    if (found == m_PathIDsByInstanceID.end())
        return false;
    pathID = found->second;
    return true;
}

bool SerializedFileWriter::ConvertObject(const PendingObject& pending, const TypeTree& tree, const Bytes& native,
                                         SerializedObjectImage& stored, std::string& error) const
{
    stored.pathID = pending.pathID;
    stored.classID = pending.classID;
    stored.typeKey = pending.typeKey;
    StoredByteLayout layout;
    layout.bigEndian = m_Settings.bigEndian;
    // Without trees the readers read version-3 objects as written, padding and all.
    layout.dropPadding = SerializedFileRulesVersion(m_Settings.version) == 3 && m_Settings.typeTrees;
    // Little-endian with padding kept is the native layout itself, so the bytes are copied without
    // walking the tree.
    if (!layout.bigEndian && !layout.dropPadding)
    {
        stored.bytes = native;
        return true;
    }
    if (!ConvertStoredBytes(tree, native, layout, stored.bytes, error))
    {
        error = "object " + std::to_string(pending.pathID) + ": " + error;
        return false;
    }
    return true;
}

bool SerializedFileWriter::BuildImage(SerializedFileImage& image, std::string& error) const
{
    image = SerializedFileImage();
    image.version = m_Settings.version;
    image.bigEndian = m_Settings.bigEndian;
    image.externals = m_Externals;
    image.userText = m_UserText;

    // Looks first among the objects of this file, then in the mapped ones, then asks the resolver,
    // so an added object wins over a mapping for the same instance ID. It may append to
    // image.externals while objects are being written.
    WriterPointerMapping mapping([this, &image](std::int32_t instanceID, std::int32_t& fileID, std::int32_t& pathID) {
        if (HoldsObject(instanceID, pathID))
        {
            fileID = 0;
            return true;
        }
        auto external = m_ExternalObjects.find(instanceID);
        if (external != m_ExternalObjects.end())
        {
            fileID = external->second.first;
            pathID = external->second.second;
            return true;
        }
        std::string pathName;
        if (!m_Resolver || !m_Resolver(instanceID, pathName, pathID))
            return false;
        // The search covers references added beforehand as well as those found during this build,
        // so a path name already listed is reused.
        auto known = std::find_if(image.externals.begin(), image.externals.end(),
                                  [&](const ExternalReference& reference) { return reference.pathName == pathName; });
        if (known == image.externals.end())
        {
            ExternalReference reference;
            reference.pathName = pathName;
            image.externals.push_back(reference);
            // push_back may move the vector's storage, so the iterator is taken afresh from the
            // new end.
            known = image.externals.end() - 1;
        }
        // Index 0 becomes file ID 1, the same numbering that AddExternalReference returns.
        fileID = static_cast<std::int32_t>(known - image.externals.begin()) + 1;
        return true;
    });

    for (const PendingObject& pending : m_Objects)
    {
        TypeTree builtTree;
        Bytes native;
        // Added data is used where it lies. A live object switches both pointers to locals that
        // last for this pass only, which is why the tree is copied into the image below.
        const TypeTree* tree = &pending.tree;
        const Bytes* bytes = &pending.nativeBytes;
        if (pending.object != nullptr)
        {
            BuildTypeTree(*pending.object, builtTree, kSerializeGameRelease);
            WriteObjectToBuffer(*pending.object, native, kWriteOptions);
            tree = &builtTree;
            bytes = &native;
        }
        SerializedObjectImage stored;
        if (!ConvertObject(pending, *tree, *bytes, stored, error))
            return false;
        image.objects.push_back(std::move(stored));

        // The first object added with a type key supplies its tree and later trees are dropped, so
        // objects that share a key must share a layout.
        const bool known = std::any_of(image.types.begin(), image.types.end(),
                                       [&](const StoredTypeImage& type) { return type.typeKey == pending.typeKey; });
        if (m_Settings.typeTrees && !known)
            image.types.push_back({pending.typeKey, *tree});
    }
    // Path IDs 5, 2, 9 end up as 2, 5, 9, and equal IDs keep the order of their addition. The
    // types stay in the order they were first met.
    std::stable_sort(image.objects.begin(), image.objects.end(), LessPathID);
    return true;
}

bool SerializedFileWriter::WriteToBytes(Bytes& bytes, std::string& error) const
{
    SerializedFileImage image;
    if (!BuildImage(image, error))
        return false;
    // Assigned only after a successful build, so a failure leaves the caller's bytes as they were.
    bytes = LayOutSerializedFile(image);
    return true;
}

bool SerializedFileWriter::WriteToFile(const std::string& path, std::string& error) const
{
    // The whole file is built in memory before the path is opened, so a failed build leaves an
    // existing file untouched.
    Bytes bytes;
    if (!WriteToBytes(bytes, error))
        return false;
    if (!WriteBytesToFile(bytes, path))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

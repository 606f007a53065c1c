#pragma once
// Objects, files and a stand-in persistent manager for the serialized-file tests.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentManagerSeam.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MemoryBlockCache.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A class with a field of every kind that changes with the byte order or the format
// version: padding after single bytes, strings, arrays, a colour of bytes, typeless data
// and pointers.
class SampleObject : public Object
{
    DECLARE_OBJECT_CLASS(SampleObject, Object, 9201)
    DECLARE_OBJECT_SERIALIZE()

public:
    SampleObject(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode) {}

    void Reset() override;
    bool HasInstanceDependentLayout() const override { return instanceDependentLayout; }

    bool m_Flag = false;
    std::int32_t m_Count = 7;
    std::string m_Name;
    std::vector<float> m_Floats;
    std::vector<std::string> m_Names;
    std::int16_t m_Short = 0;
    Vector3f m_Position;
    ColorRGBA32 m_Color;
    double m_Precise = 0;
    PPtr<Object> m_Other;
    PPtr<Object> m_Far;
    std::vector<std::uint8_t> m_Blob;
    std::uint8_t m_Tail = 0;

    bool instanceDependentLayout = false;
    int resetCount = 0;
};

// Fills every field with values that differ from the defaults.
void FillSample(SampleObject& object, int seed);
// The serialized fields equal; pointers by instance ID.
bool SameFields(const SampleObject& a, const SampleObject& b, std::string& difference);

struct ObjectDeleter
{
    void operator()(Object* object) const { DestroySingleObject(object); }
};
typedef std::unique_ptr<Object, ObjectDeleter> ObjectHandle;

ObjectHandle MakeSample(int seed);

// Pointers read from a file become fileID * kFileIDScale + pathID.
class PointerNumbering : public PersistentManager
{
public:
    static constexpr std::int32_t kFileIDScale = 100000;

    PointerNumbering() : m_Previous(GetPersistentManager()) { SetPersistentManager(this); }
    ~PointerNumbering() override { SetPersistentManager(m_Previous); }

    Object* LoadObject(std::int32_t) override { return nullptr; }
    Object* ReadObjectOnLoadThread(std::int32_t) override { return nullptr; }
    bool CanLoadObject(std::int32_t) override { return false; }
    void DetachObjectFromFile(std::int32_t, int) override {}
    std::int32_t LocalFileIDToInstanceID(std::int32_t fileID, std::int32_t pathID) override
    {
        return pathID == 0 ? 0 : fileID * kFileIDScale + pathID;
    }
    bool InstanceIDToLocalFileID(std::int32_t, std::int32_t& fileID, std::int32_t& pathID) override
    {
        fileID = pathID = 0;
        return false;
    }

private:
    PersistentManager* m_Previous;
};

// A store of 102400-byte blocks as a web-data stream hands them over: `prefix` bytes
// before the file, so the file starts at that header offset.
class MemoryBlocks
{
public:
    MemoryBlocks(const std::vector<std::uint8_t>& file, std::size_t prefix = 0);
    std::uint8_t** Blocks() { return m_Pointers.data(); }
    std::int64_t Size() const { return m_Size; }

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> m_Blocks;
    std::vector<std::uint8_t*> m_Pointers;
    std::int64_t m_Size = 0;
};

// Opens the bytes as a memory file; the blocks must outlive the file.
bool OpenInMemory(SerializedFile& file, MemoryBlocks& blocks, std::int64_t headerOffset = 0,
                  std::uint32_t options = 0);

// The writer's bytes, failing the test when it refuses.
std::vector<std::uint8_t> WriteFile(const SerializedFileWriter& writer);
std::vector<std::uint8_t> LayOut(const SerializedFileImage& image);
SerializedFileImage BuildImage(const SerializedFileWriter& writer);

// Where the object table row of the image's object lies in the laid-out little-endian
// file; 0 when it cannot be found.
std::size_t ObjectRowOffset(const std::vector<std::uint8_t>& bytes, const SerializedFileImage& image,
                            std::size_t index);

// Reads one object; null when the file does not produce it.
ObjectHandle ReadFromFile(SerializedFile& file, std::int32_t pathID,
                          ObjectCreationMode mode = ObjectCreationMode::Unregistered);

/*
 * Supplies the sample object and the steps that the serialized-file tests chain together.
 * MakeSample creates and fills an object, a writer turns it into bytes, MemoryBlocks cuts the
 * bytes into blocks, and OpenInMemory and ReadFromFile bring the object back for SameFields to
 * compare.
 */
#include "Tests/Runtime/Serialize/SerializedFileTestSupport.h"

#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Tests/TestSupport/TypelessBytesTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

// The order of these calls is the stored order of the fields. Align pads after small fields, so a
// one-byte flag takes four bytes before m_Count. A new field also has to be added to Reset,
// FillSample and SameFields, or the tests will not notice when it is lost.
template <class TransferFunction>
void SampleObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flag, "m_Flag");
    transfer.Align();
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_Names, "m_Names");
    transfer.Transfer(m_Short, "m_Short");
    transfer.Align();
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Precise, "m_Precise");
    transfer.Transfer(m_Other, "m_Other");
    transfer.Transfer(m_Far, "m_Far");
    TransferTypelessBytes(transfer, "m_Blob", m_Blob);
    transfer.Transfer(m_Tail, "m_Tail");
    transfer.Align();
}

IMPLEMENT_OBJECT_CLASS(SampleObject)
IMPLEMENT_OBJECT_SERIALIZE(SampleObject)

void SampleObject::Reset()
{
    m_Flag = false;
    m_Count = 7;
    m_Name.clear();
    m_Floats.clear();
    m_Names.clear();
    m_Short = 0;
    m_Position = Vector3f();
    m_Color = ColorRGBA32();
    m_Precise = 0;
    m_Other = PPtr<Object>();
    m_Far = PPtr<Object>();
    m_Blob.clear();
    m_Tail = 0;
    // Tests tell the two readers apart by this count: the converting reader resets a registered
    // object, the fast one does not. For that reason instanceDependentLayout is left untouched
    // here.
    ++resetCount;
}

// Seed 1 gives m_Count -123455, the name "sample 1" and a blob of 6 bytes. The seed must not be 0,
// which would leave m_Precise at its default, and m_Tail wraps above 55. The pointers m_Other and
// m_Far are left for the caller to set.
void FillSample(SampleObject& object, int seed)
{
    object.m_Flag = true;
    object.m_Count = -123456 + seed;
    object.m_Name = "sample " + std::to_string(seed);
    object.m_Floats = {1.5f, -2.25f, 1e-30f, static_cast<float>(seed)};
    object.m_Names = {"a", "bc", "", "defgh"};
    object.m_Short = static_cast<std::int16_t>(-300 - seed);
    object.m_Position = Vector3f{1.0f, -2.0f, 3.5f};
    object.m_Color = ColorRGBA32{1, 2, 3, 4};
    object.m_Precise = 3.141592653589793 * seed;
    object.m_Blob.resize(static_cast<std::size_t>(5 + seed));
    for (std::size_t i = 0; i < object.m_Blob.size(); ++i)
        object.m_Blob[i] = static_cast<std::uint8_t>(i * 37 + seed);
    object.m_Tail = static_cast<std::uint8_t>(200 + seed);
}

// Floating-point fields are compared exactly, because a round trip must not change a bit of these
// values. The text is replaced on each call and lists the differing fields, as in "m_Name m_Tail
// ".
bool SameFields(const SampleObject& a, const SampleObject& b, std::string& difference)
{
    std::ostringstream out;
    if (a.m_Flag != b.m_Flag)
        out << "m_Flag ";
    if (a.m_Count != b.m_Count)
        out << "m_Count ";
    if (a.m_Name != b.m_Name)
        out << "m_Name ";
    if (a.m_Floats != b.m_Floats)
        out << "m_Floats ";
    if (a.m_Names != b.m_Names)
        out << "m_Names ";
    if (a.m_Short != b.m_Short)
        out << "m_Short ";
    if (!(a.m_Position == b.m_Position))
        out << "m_Position ";
    if (!(a.m_Color == b.m_Color))
        out << "m_Color ";
    if (a.m_Precise != b.m_Precise)
        out << "m_Precise ";
    if (a.m_Other != b.m_Other)
        out << "m_Other ";
    if (a.m_Far != b.m_Far)
        out << "m_Far ";
    if (a.m_Blob != b.m_Blob)
        out << "m_Blob ";
    if (a.m_Tail != b.m_Tail)
        out << "m_Tail ";
    difference = out.str();
    return difference.empty();
}

ObjectHandle MakeSample(int seed)
{
    SampleObject::RegisterClass();
    ObjectHandle handle(ProduceObject<SampleObject>(&GetDefaultAllocator(), ObjectCreationMode::Registered));
    FillSample(static_cast<SampleObject&>(*handle), seed);
    return handle;
}

// With a prefix of 1000, a file of 150000 bytes fills one block of 102400 and 48600 bytes of a
// second. The rest of the last block is zero, so only m_Size tells where the data ends.
MemoryBlocks::MemoryBlocks(const std::vector<std::uint8_t>& file, std::size_t prefix)
{
    std::vector<std::uint8_t> store(prefix, 0xEE);
    store.insert(store.end(), file.begin(), file.end());
    m_Size = static_cast<std::int64_t>(store.size());
    const std::size_t blockSize = MemoryBlockCache::kMemoryBlockSize;
    for (std::size_t at = 0; at < store.size(); at += blockSize)
    {
        m_Blocks.emplace_back(new std::uint8_t[blockSize]());
        std::memcpy(m_Blocks.back().get(), store.data() + at, std::min(blockSize, store.size() - at));
        m_Pointers.push_back(m_Blocks.back().get());
    }
    m_Pointers.push_back(nullptr);
}

bool OpenInMemory(SerializedFile& file, MemoryBlocks& blocks, std::int64_t headerOffset, std::uint32_t options)
{
    return file.InitializeMemoryRead("memory", blocks.Blocks(), blocks.Size(), headerOffset, options);
}

std::vector<std::uint8_t> WriteFile(const SerializedFileWriter& writer)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writer.WriteToBytes(bytes, error)) << error;
    return bytes;
}

SerializedFileImage BuildImage(const SerializedFileWriter& writer)
{
    SerializedFileImage image;
    std::string error;
    EXPECT_TRUE(writer.BuildImage(image, error)) << error;
    return image;
}

std::vector<std::uint8_t> LayOut(const SerializedFileImage& image)
{
    return LayOutSerializedFile(image);
}

ObjectHandle ReadFromFile(SerializedFile& file, std::int32_t pathID, ObjectCreationMode mode)
{
    // Starting from null makes ReadObject produce the object itself, and the returned handle then
    // owns it. If it stays null, so does the handle.
    Object* object = nullptr;
    file.ReadObject(pathID, 0, mode, object);
    return ObjectHandle(object);
}

// The row is found by searching for its four words: path ID, offset, byte size and type key. They
// are copied in the host's order, which has to be little-endian to match the file. Zero can mean
// "not found" because the header occupies the start of the file.
std::size_t ObjectRowOffset(const std::vector<std::uint8_t>& bytes, const SerializedFileImage& image,
                            std::size_t index)
{
    const SerializedObjectImage& object = image.objects[index];
    const std::uint32_t words[4] = {static_cast<std::uint32_t>(object.pathID),
                                    static_cast<std::uint32_t>(SerializedObjectOffsets(image)[index]),
                                    static_cast<std::uint32_t>(object.bytes.size()),
                                    static_cast<std::uint32_t>(object.typeKey)};
    std::vector<std::uint8_t> row(16);
    std::memcpy(row.data(), words, 16);
    auto found = std::search(bytes.begin(), bytes.end(), row.begin(), row.end());
    return found == bytes.end() ? 0 : static_cast<std::size_t>(found - bytes.begin());
}

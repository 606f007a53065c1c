/*
 * Checks which headers and metadata are accepted when a file is opened. The refusal cases write a
 * small valid file, change a few of its bytes and open the result from memory. They rely on a
 * 12-byte header of big-endian words, with the metadata size at 0, the file size at 4 and the
 * version at 8, and on the metadata lying at the end of the file. Files with oversized type trees
 * are put together by hand instead.
 */
#include "Tests/Runtime/Serialize/OutputCapture.h"
#include "Tests/Runtime/Serialize/SerializedFileTestSupport.h"
#include "Tests/Runtime/Serialize/StoredTypeTreeWriter.h"
#include "Tools/DataWriter/StoredTypeTreeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
typedef std::vector<std::uint8_t> Bytes;

// The header is big-endian whatever the byte order of the metadata, so version 6 becomes 00 00 00
// 06. The bytes must already exist, since nothing grows here.
void PutBigEndianWord(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint32_t BigEndianWordAt(const Bytes& bytes, std::size_t at)
{
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
}

Bytes SmallFile(int version = 6)
{
    ObjectHandle sample = MakeSample(1);
    SerializedFileWriter writer({version, false, true});
    writer.AddObject(*sample, 1);
    return WriteFile(writer);
}

// The blocks are declared before the file so that they outlive it. A given output string is
// overwritten on each call, also with an empty text.
bool Opens(const Bytes& bytes, std::string* output = nullptr)
{
    MemoryBlocks blocks(bytes);
    SerializedFile file;
    bool opened = false;
    const std::string text = CaptureOutput([&] { opened = OpenInMemory(file, blocks); });
    if (output != nullptr)
        *output = text;
    return opened;
}

struct Damage
{
    const char* name;
    std::function<void(Bytes&)> apply;
};

void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

class SerializedFileRefusalTest : public testing::TestWithParam<Damage>
{
};

TEST_P(SerializedFileRefusalTest, IsRefused)
{
    Bytes bytes = SmallFile();
    // The undamaged file has to open first, or the refusal below would say nothing about the
    // damage.
    ASSERT_TRUE(Opens(bytes));
    GetParam().apply(bytes);
    EXPECT_FALSE(Opens(bytes));
}

// Sizes are changed relative to the true file size at 4. The byte-order byte is found from the
// end: with 200 bytes of metadata in a file of 300 it lies at 100.
const Damage kDamages[] = {
    {"ShorterThanAHeader", [](Bytes& bytes) { bytes.resize(11); }},
    {"MetadataSizeAllOnes", [](Bytes& bytes) { PutBigEndianWord(bytes, 0, 0xFFFFFFFF); }},
    {"FileSizeBelowStore", [](Bytes& bytes) { PutBigEndianWord(bytes, 4, BigEndianWordAt(bytes, 4) - 1); }},
    {"FileSizeAboveStore", [](Bytes& bytes) { PutBigEndianWord(bytes, 4, BigEndianWordAt(bytes, 4) + 1); }},
    {"MetadataLargerThanFile", [](Bytes& bytes) { PutBigEndianWord(bytes, 0, BigEndianWordAt(bytes, 4) + 1); }},
    {"MetadataSizeZero", [](Bytes& bytes) { PutBigEndianWord(bytes, 0, 0); }},
    {"VersionOne", [](Bytes& bytes) { PutBigEndianWord(bytes, 8, 1); }},
    {"VersionSeven", [](Bytes& bytes) { PutBigEndianWord(bytes, 8, 7); }},
    {"ByteOrderTwo", [](Bytes& bytes) { bytes[bytes.size() - BigEndianWordAt(bytes, 0)] = 2; }},
    // The last byte is the trailing text's terminator.
    {"MetadataCutShort",
     [](Bytes& bytes) {
         // Both sizes shrink with the removed byte, so they still agree with the store and the
         // metadata still starts at the same place. Only reading its end can fail.
         bytes.pop_back();
         PutBigEndianWord(bytes, 0, BigEndianWordAt(bytes, 0) - 1);
         PutBigEndianWord(bytes, 4, BigEndianWordAt(bytes, 4) - 1);
     }},
    // Metadata size 1: only the byte-order byte, no counts.
    {"MetadataOnlyByteOrder", [](Bytes& bytes) { PutBigEndianWord(bytes, 0, 1); }},
};

INSTANTIATE_TEST_SUITE_P(Damages, SerializedFileRefusalTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A file of one type whose stored tree is given as bytes, and no objects.
Bytes FileWithStoredTree(const Bytes& storedTree)
{
    Bytes metadata = {0};
    AppendStoredWord(1, metadata, false);
    AppendStoredWord(1, metadata, false);
    metadata.insert(metadata.end(), storedTree.begin(), storedTree.end());
    AppendStoredWord(0, metadata, false);
    AppendStoredWord(0, metadata, false);
    metadata.push_back(0);
    // The header can be filled in only once the sizes are known. The file size counts the header
    // and the metadata size does not: 40 bytes of metadata give 40 and 52.
    Bytes file(12 + metadata.size(), 0);
    std::copy(metadata.begin(), metadata.end(), file.begin() + 12);
    PutBigEndianWord(file, 0, static_cast<std::uint32_t>(metadata.size()));
    PutBigEndianWord(file, 4, static_cast<std::uint32_t>(file.size()));
    PutBigEndianWord(file, 8, 6);
    return file;
}

TEST(SerializedFileHeader, TypeTreesBeyondTheLimitsRefuseTheFile)
{
    std::string output;
    EXPECT_TRUE(Opens(FileWithStoredTree(StoredChain(50, 6, false))));
    EXPECT_FALSE(Opens(FileWithStoredTree(StoredChain(51, 6, false)), &output));
    EXPECT_NE(output.find("Fatal error while reading file. Header is invalid!"), std::string::npos) << output;
    EXPECT_FALSE(Opens(FileWithStoredTree(StoredWideNode(5001, 6, false)), &output));
    EXPECT_NE(output.find("Fatal error while reading file. Header is invalid!"), std::string::npos) << output;
}

TEST(SerializedFileHeader, VersionsAreComparedSigned)
{
    // Zero and negative versions pass the check and are read by the rules of version 4.
    for (std::uint32_t version : {0u, 0xFFFFFFFFu, 0x80000000u})
    {
        // The body follows version 4 and only the header word is replaced. As signed numbers the
        // last two are -1 and the lowest 32-bit value; compared unsigned they would be refused as
        // newer than 6.
        Bytes bytes = SmallFile(4);
        PutBigEndianWord(bytes, 8, version);
        MemoryBlocks blocks(bytes);
        SerializedFile file;
        ASSERT_TRUE(OpenInMemory(file, blocks)) << version;
        EXPECT_EQ(file.GetVersion(), static_cast<std::int32_t>(version));
        EXPECT_NE(ReadFromFile(file, 1), nullptr);
    }
    Bytes newer = SmallFile(6);
    PutBigEndianWord(newer, 8, 0x7FFFFFFF);
    EXPECT_FALSE(Opens(newer));
}

TEST(SerializedFileHeader, HeaderOffsetMustLeaveRoomForTheHeader)
{
    const Bytes bytes = SmallFile();
    MemoryBlocks blocks(bytes, 8);
    // The file starts at 8, so 4 lies in the filler and 9 is one byte late. The last offset leaves
    // only 8 bytes of the store, fewer than the 12 of a header.
    for (std::int64_t offset : {std::int64_t(-1), std::int64_t(4), std::int64_t(9), static_cast<std::int64_t>(bytes.size())})
    {
        SerializedFile file;
        EXPECT_FALSE(OpenInMemory(file, blocks, offset)) << offset;
    }
    SerializedFile file;
    EXPECT_TRUE(OpenInMemory(file, blocks, 8));
}

TEST(SerializedFileHeader, UnopenedFileHasTheDefaults)
{
    SerializedFile file;
    EXPECT_EQ(file.GetVersion(), 6);
    EXPECT_EQ(file.GetMetadataOffset(), 12);
    Object* object = nullptr;
    file.ReadObject(1, 0, ObjectCreationMode::Unregistered, object);
    EXPECT_EQ(object, nullptr);
}
} // namespace

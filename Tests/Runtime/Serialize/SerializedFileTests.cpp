/*
 * Writes sample objects, reads them back and compares them, over versions, byte orders and files
 * with and without type trees. Further tests cover the type tree cache, the object table, damaged
 * entries, and the choice between the fast reader and the converting one, which matches stored
 * fields by name. The usual path runs from SampleWriter through bytes and MemoryBlocks into a
 * SerializedFile and on to SameFields. Blocks must outlive the file that reads them, and a
 * PointerNumbering must be in place during the read wherever pointers are compared.
 */
#include "Tests/Runtime/Serialize/OutputCapture.h"
#include "Tests/Runtime/Serialize/SerializedFileTestSupport.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/DataWriter/StoredByteLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// No object with this ID is created. Only the mapping in SampleWriter gives it a place in another
// file.
constexpr std::int32_t kFarInstanceID = 777;

// Two samples, one pointing at the other and one at an object of another file.
SerializedFileWriter SampleWriter(const SerializedFileWriterSettings& settings, ObjectHandle& first,
                                  ObjectHandle& second)
{
    // The handles are passed in because the objects have to outlive the returned writer. Samples
    // they already hold are destroyed here, so a writer from an earlier call must be finished with
    // by then.
    first = MakeSample(1);
    second = MakeSample(2);
    auto& a = static_cast<SampleObject&>(*first);
    auto& b = static_cast<SampleObject&>(*second);
    // This target is written to the same file, so the pointer is stored with file ID 0 and path ID
    // 20.
    a.m_Other = &b;
    a.m_Far.SetInstanceID(kFarInstanceID);
    SerializedFileWriter writer(settings);
    ExternalReference shared;
    shared.pathName = "sharedassets0.assets";
    shared.type = 3;
    shared.guid[0] = 0xDEADBEEF;
    shared.guid[3] = 42;
    shared.secondPath = "library/shared";
    const std::int32_t sharedFileID = writer.AddExternalReference(shared);
    // The first external reference gets file ID 1. With path ID 9, the far pointer therefore reads
    // back under PointerNumbering as 1 * 100000 + 9 = 100009.
    writer.MapExternalObject(kFarInstanceID, sharedFileID, 9);
    writer.SetUserText("built by the tests");
    // Added out of order: the table is sorted by path ID.
    writer.AddObject(b, 20);
    writer.AddObject(a, 10);
    return writer;
}

// The version is the number put in the header, which may be zero or negative. The rules it is read
// by come from SerializedFileRulesVersion.
struct Layout
{
    int version;
    bool bigEndian;
    bool typeTrees;
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << "version " << layout.version << (layout.bigEndian ? ", big-endian" : ", little-endian")
         << (layout.typeTrees ? ", trees" : ", no trees");
}

// Test names may hold only letters, digits and underscores, so the minus sign is spelled out:
// version -3 gives "VersionMinus3BigEndianTrees".
std::string LayoutName(const testing::TestParamInfo<Layout>& info)
{
    const int version = info.param.version;
    return "Version" + (version < 0 ? "Minus" + std::to_string(-version) : std::to_string(version)) +
           (info.param.bigEndian ? "BigEndian" : "LittleEndian") + (info.param.typeTrees ? "Trees" : "NoTrees");
}

// Seven versions, two byte orders and files with or without trees make 28 layouts. Versions 0 and
// -3 are included because the signed version check lets them through.
std::vector<Layout> AllLayouts()
{
    std::vector<Layout> layouts;
    for (int version : {2, 3, 4, 5, 6, 0, -3})
        for (bool bigEndian : {false, true})
            for (bool typeTrees : {true, false})
                layouts.push_back({version, bigEndian, typeTrees});
    return layouts;
}

class SerializedFileLayoutTest : public testing::TestWithParam<Layout>
{
};

TEST_P(SerializedFileLayoutTest, ObjectsComeBackAsWritten)
{
    const Layout layout = GetParam();
    ObjectHandle first, second;
    const SerializedFileWriter writer =
        SampleWriter({layout.version, layout.bigEndian, layout.typeTrees}, first, second);
    const std::vector<std::uint8_t> bytes = WriteFile(writer);
    MemoryBlocks blocks(bytes);
    PointerNumbering numbering;

    SerializedFile file;
    ObjectHandle readFirst, readSecond;
    // A failing ASSERT_TRUE leaves only the lambda, not the test. Both handles then stay null and
    // the checks for null below end the test.
    const std::string output = CaptureOutput([&] {
        ASSERT_TRUE(OpenInMemory(file, blocks));
        readFirst = ReadFromFile(file, 10, ObjectCreationMode::Registered);
        readSecond = ReadFromFile(file, 20);
    });
    EXPECT_EQ(output, "");
    EXPECT_EQ(file.GetVersion(), layout.version);
    EXPECT_EQ(file.IsBigEndian(), layout.bigEndian);
    EXPECT_EQ(file.HasTypeTrees(), layout.typeTrees);
    ASSERT_NE(readFirst, nullptr);
    ASSERT_NE(readSecond, nullptr);

    // Pointers come back through the persistent manager as (file ID, path ID).
    auto& expectedFirst = static_cast<SampleObject&>(*first);
    // The written object holds instance IDs of this process, while the read one holds numbers from
    // PointerNumbering. The expected object is changed to match: 20 for the neighbour in the same
    // file, 100009 for the far object. The second sample's pointers are null on both sides.
    expectedFirst.m_Other.SetInstanceID(20);
    expectedFirst.m_Far.SetInstanceID(1 * PointerNumbering::kFileIDScale + 9);
    std::string difference;
    EXPECT_TRUE(SameFields(expectedFirst, static_cast<SampleObject&>(*readFirst), difference)) << difference;
    EXPECT_TRUE(SameFields(static_cast<SampleObject&>(*second), static_cast<SampleObject&>(*readSecond), difference))
        << difference;
    EXPECT_TRUE(readFirst->IsPersistent());

    ASSERT_EQ(file.GetExternalReferences().size(), 1u);
    const ExternalReference& shared = file.GetExternalReferences()[0];
    EXPECT_EQ(shared.pathName, "sharedassets0.assets");
    // What an external reference keeps depends on the version. The path name is in all of them,
    // the GUID, type and user text from 5 on, and the second path from 6. Versions 0 and -3 follow
    // the rules of 4 and so lose all but the path name.
    const int rules = SerializedFileRulesVersion(layout.version);
    EXPECT_EQ(shared.secondPath, rules >= 6 ? "library/shared" : "");
    EXPECT_EQ(shared.guid[0], rules >= 5 ? 0xDEADBEEFu : 0u);
    EXPECT_EQ(shared.guid[3], rules >= 5 ? 42u : 0u);
    EXPECT_EQ(shared.type, rules >= 5 ? 3 : 0);
    EXPECT_EQ(file.GetUserText(), rules >= 5 ? "built by the tests" : "");
}

INSTANTIATE_TEST_SUITE_P(VersionsByteOrdersTrees, SerializedFileLayoutTest, testing::ValuesIn(AllLayouts()),
                         LayoutName);

TEST(SerializedFile, VersionThreeDropsPaddingOnlyWithTrees)
{
    // Each SampleWriter call below replaces both samples, but equal seeds give equal fields, so
    // the object bytes of the three images can be compared directly.
    ObjectHandle first, second;
    const SerializedFileImage withTrees = BuildImage(SampleWriter({3, false, true}, first, second));
    const SerializedFileImage withoutTrees = BuildImage(SampleWriter({3, false, false}, first, second));
    const SerializedFileImage current = BuildImage(SampleWriter({6, false, true}, first, second));
    EXPECT_EQ(withoutTrees.objects[0].bytes, current.objects[0].bytes);
    // Index 0 is path ID 10, since the table is sorted. With trees, version 3 leaves out padding
    // such as the three bytes after m_Flag, which makes the object shorter; without trees its
    // bytes equal those of version 6.
    EXPECT_LT(withTrees.objects[0].bytes.size(), current.objects[0].bytes.size());
}

TEST(SerializedFile, ReadsFromDiskAndRefusesToWrite)
{
    ObjectHandle first, second;
    const std::vector<std::uint8_t> bytes = WriteFile(SampleWriter({}, first, second));
    // The process ID in the name keeps test runs that happen at the same time from using each
    // other's file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("serializedfile-" + std::to_string(getpid()))).string();
    ASSERT_TRUE(WriteBytesToFile(bytes, path));

    SerializedFile writing;
    // False as the fourth argument asks for a file that can be written. The call fails with a
    // message and leaves no store behind, while the same call with true opens the file below.
    const std::string output = CaptureOutput([&] { EXPECT_FALSE(writing.InitializeRead(path, 16384, 2, false, 0)); });
    EXPECT_NE(output.find("Write serialize not supported"), std::string::npos) << output;
    EXPECT_EQ(writing.GetStore(), nullptr);

    {
        // The inner scope closes the file before it is removed from disk. Sample 20 has no
        // pointers set, so it compares equal without a PointerNumbering.
        SerializedFile file;
        ASSERT_TRUE(file.InitializeRead(path, 64, 2, true, 0));
        ObjectHandle read = ReadFromFile(file, 20);
        ASSERT_NE(read, nullptr);
        std::string difference;
        EXPECT_TRUE(SameFields(static_cast<SampleObject&>(*second), static_cast<SampleObject&>(*read), difference))
            << difference;
    }
    std::filesystem::remove(path);
}

TEST(SerializedFile, FileAtAHeaderOffsetAcrossMemoryBlocks)
{
    ObjectHandle first, second;
    // Called only to fill the two handles; the writer it returns is dropped. The writer used below
    // has no mapping for the far pointer, so the checks look at the blob and the name and not at
    // the pointers.
    SampleWriter({}, first, second);
    // Large enough that objects cross the 102400-byte block edges.
    static_cast<SampleObject&>(*first).m_Blob.assign(250000, 0x5A);
    // The blob of 250000 bytes is longer than two blocks, so it crosses at least two block edges
    // wherever it starts.
    SerializedFileWriter writer;
    writer.AddObject(*first, 1);
    writer.AddObject(*second, 2);
    const std::vector<std::uint8_t> bytes = WriteFile(writer);
    // The prefix and the header offset passed to OpenInMemory must be the same number, or the
    // header would be looked for in the wrong place.
    MemoryBlocks blocks(bytes, 1000);

    SerializedFile file;
    ASSERT_TRUE(OpenInMemory(file, blocks, 1000));
    EXPECT_EQ(file.GetHeaderOffset(), 1000);
    std::string output;
    ObjectHandle read;
    output = CaptureOutput([&] { read = ReadFromFile(file, 1); });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<SampleObject&>(*read).m_Blob, static_cast<SampleObject&>(*first).m_Blob);
    EXPECT_EQ(static_cast<SampleObject&>(*read).m_Name, "sample 1");
    EXPECT_EQ(output, "");
}

// Alignment counts from the file's own start: at any header offset, both readers find the
// fields that follow strings, bools and arrays where the file put them, as they do at 0.
TEST(SerializedFile, AFileAtAnyHeaderOffsetAlignsFromItsOwnStart)
{
    for (bool bigEndian : {false, true})
    {
        ObjectHandle first, second;
        SerializedFileWriter writer = SampleWriter({kCurrentSerializedFileVersion, bigEndian, true}, first, second);
        // The second object crosses a block edge at every offset below.
        static_cast<SampleObject&>(*second).m_Blob.assign(150000, 0xA5);
        // The blob was replaced after the object had been added, and the new one is expected back.
        // The writer therefore has to read the objects at this point, and both handles must still
        // be alive.
        const std::vector<std::uint8_t> bytes = WriteFile(writer);
        // Pointers come back through the persistent manager as (file ID, path ID).
        PointerNumbering numbering;
        auto& expectedFirst = static_cast<SampleObject&>(*first);
        expectedFirst.m_Other.SetInstanceID(20);
        expectedFirst.m_Far.SetInstanceID(1 * PointerNumbering::kFileIDScale + 9);
        // Offsets 1001 to 1003 leave remainders 1, 2 and 3 when divided by four. At 1001 a field
        // at file position 4 lies at 1005 in the store; aligning by the store would move it to
        // 1008. At 102399 the header itself is split, with one byte in the first block and the
        // rest in the second.
        for (std::size_t offset : {0, 1001, 1002, 1003, 102399})
        {
            MemoryBlocks blocks(bytes, offset);
            SerializedFile file;
            ASSERT_TRUE(OpenInMemory(file, blocks, static_cast<std::int64_t>(offset)));
            for (bool converting : {false, true})
            {
                SCOPED_TRACE((bigEndian ? "big-endian, offset " : "little-endian, offset ") + std::to_string(offset) +
                             (converting ? ", converting reader" : ", fast reader"));
                for (auto [pathID, written] : {std::make_pair(10, first.get()), std::make_pair(20, second.get())})
                {
                    // Seed 9 differs from both written samples, so a field the reader skips keeps
                    // a wrong value and shows up in the comparison.
                    ObjectHandle given = MakeSample(9);
                    auto& read = static_cast<SampleObject&>(*given);
                    // A layout of its own per instance takes the converting reader.
                    read.instanceDependentLayout = converting;
                    // A pointer that is not null makes ReadObject fill this object rather than
                    // produce a new one. The handle keeps the ownership.
                    Object* object = given.get();
                    const std::string output = CaptureOutput(
                        [&] { file.ReadObject(pathID, 0, ObjectCreationMode::Registered, object); });
                    EXPECT_EQ(output, "");
                    // This proves which reader ran: the converting one resets a registered object
                    // once before reading, and the fast one does not reset it.
                    EXPECT_EQ(read.resetCount, converting ? 1 : 0);
                    std::string difference;
                    EXPECT_TRUE(SameFields(static_cast<SampleObject&>(*written), read, difference)) << difference;
                }
            }
        }
    }
}

TEST(SerializedFile, FilesSharingATreeCacheShareTheTreesOfTheSameBytes)
{
    // Declared before the files that point to it, so that it is destroyed after them.
    TypeTreeCache trees;
    struct Opened
    {
        // Both members are held by pointer, so moving an Opened into the vector leaves the blocks
        // and the file at their addresses. The file goes on reading from those blocks.
        std::unique_ptr<MemoryBlocks> blocks;
        std::unique_ptr<SerializedFile> file;
    };
    // Two files of each byte order, a third little-endian one with another version.
    const SerializedFileWriterSettings settings[] = {{6, false, true}, {6, false, true}, {6, true, true},
                                                     {6, true, true},  {5, false, true}};
    std::vector<Opened> files;
    for (const SerializedFileWriterSettings& layout : settings)
    {
        ObjectHandle first, second;
        Opened opened;
        opened.blocks = std::make_unique<MemoryBlocks>(WriteFile(SampleWriter(layout, first, second)));
        opened.file = std::make_unique<SerializedFile>();
        // The cache has to be set before opening, because the stored trees are read from the
        // metadata at that moment.
        opened.file->SetTypeTreeCache(&trees);
        ASSERT_TRUE(OpenInMemory(*opened.file, *opened.blocks));
        files.push_back(std::move(opened));
    }
    // Returns the address of the tree, since the test is about sharing one tree and not about
    // equal contents. The index follows the vector as it is at the time of the call.
    const auto treeOf = [&](std::size_t index) {
        return files[index].file->GetTypes().at(SampleObject::kClassID).storedTree.get();
    };
    EXPECT_EQ(treeOf(0), treeOf(1));
    EXPECT_EQ(treeOf(2), treeOf(3));
    EXPECT_NE(treeOf(0), treeOf(2));
    EXPECT_NE(treeOf(0), treeOf(4));
    // Five files leave three trees: one for the two little-endian files of version 6, one for the
    // two big-endian ones and one for version 5.
    EXPECT_EQ(trees.CountStored(), 3u);
    // A shared tree reads the objects of every file that holds it.
    for (Opened& opened : files)
    {
        ObjectHandle read;
        EXPECT_EQ(CaptureOutput([&] { read = ReadFromFile(*opened.file, 10); }), "");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(static_cast<SampleObject&>(*read).m_Name, "sample 1");
    }
    // A file that closes leaves the tree it shared whole for the others.
    files.erase(files.begin());
    // After the erase, index 0 is the former second file, whose tree was shared with the file that
    // has just closed.
    EXPECT_EQ(treeOf(0)->m_Name, "Base");
}

TEST(TypeTreeCache, KeptVerdictsBelongToTheirPairOfTrees)
{
    // Each call makes a new tree, so two trees with the same field name have equal contents but
    // different addresses. They can match only by what they hold.
    const auto tree = [](const char* fieldName) {
        auto root = std::make_shared<TypeTree>();
        root->m_Name = "Base";
        root->typeName = "Sample";
        TypeTree& field = root->AddChild();
        field.m_Name = fieldName;
        field.typeName = "float";
        field.byteCount = 4;
        return std::shared_ptr<const TypeTree>(std::move(root));
    };
    TypeTreeCache trees;
    const std::shared_ptr<const TypeTree> current = tree("m_Value");
    const std::shared_ptr<const TypeTree> same = tree("m_Value");
    const std::shared_ptr<const TypeTree> other = tree("m_Other");
    // This tree is not added to the cache, so TreesMatch also has to answer for trees the cache
    // does not know.
    const std::shared_ptr<const TypeTree> uncached = tree("m_Value");
    trees.AddCurrent(SampleObject::kClassID, current);
    trees.AddStored("same", 6, false, same);
    trees.AddStored("other", 6, false, other);
    // Asked twice: the second answers come from the kept verdicts, each for its own pair.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_TRUE(trees.TreesMatch(*same, *current));
        EXPECT_FALSE(trees.TreesMatch(*other, *current));
        EXPECT_TRUE(trees.TreesMatch(*uncached, *current));
        // Neither tree of this pair is the current one, so both sides of the pair must count when
        // a verdict is looked up.
        EXPECT_FALSE(trees.TreesMatch(*other, *same));
    }
    // Stored bytes past the bound forget every stored tree and the verdicts with them.
    trees.AddStored(std::string(TypeTreeCache::kMostStoredBytes - 8, 'x'), 6, false, tree("m_Filler"));
    // The keys "same" and "other" take 4 + 5 = 9 bytes. With the filler's bound minus 8 the total
    // is one byte over the bound, so the first two trees go and only the filler stays.
    EXPECT_EQ(trees.CountStored(), 1u);
    // The local pointers keep the forgotten trees alive, so they can be compared afresh and must
    // give the same answers as before.
    EXPECT_TRUE(trees.TreesMatch(*same, *current));
    EXPECT_FALSE(trees.TreesMatch(*other, *current));
}

TEST(TypeTreeCache, StoredTreesAreFoundByTheBytesAtAReadPosition)
{
    const auto tree = [](const char* name) {
        auto root = std::make_shared<TypeTree>();
        root->m_Name = name;
        return std::shared_ptr<const TypeTree>(std::move(root));
    };
    // Two trees' bytes that agree in their first 24 bytes (more than the lead that is hashed).
    const std::string lead(24, 'L');
    const std::string first = lead + "first tree";
    const std::string second = lead + "second";
    TypeTreeCache trees;
    const std::shared_ptr<const TypeTree> firstTree = tree("first");
    const std::shared_ptr<const TypeTree> secondTree = tree("second");
    trees.AddStored(first, 6, false, firstTree);
    trees.AddStored(second, 6, false, secondTree);
    // This key is shorter than the lead that is hashed. The last case below looks for it and
    // expects nothing, although the tree is stored.
    trees.AddStored("short", 6, false, tree("short"));
    struct Case
    {
        const char* what;
        std::string bytes;
        int rules;
        bool swapped;
        const TypeTree* found;
        std::size_t length;
    };
    // The first cases show that a match may be followed by other bytes or end exactly with the
    // range, and that the length found is the tree's own: 34 bytes for the first tree. The others
    // differ in one thing each, such as a missing last byte, the rules or the byte order, and must
    // find nothing.
    const Case cases[] = {
        {"first, then other bytes", first + "...more", 6, false, firstTree.get(), first.size()},
        {"first, the range ending with it", first, 6, false, firstTree.get(), first.size()},
        {"second", second + "x", 6, false, secondTree.get(), second.size()},
        {"first cut short", first.substr(0, first.size() - 1), 6, false, nullptr, 0},
        {"first with its last byte changed", first.substr(0, first.size() - 1) + "X", 6, false, nullptr, 0},
        {"first read by other rules", first, 5, false, nullptr, 0},
        {"first in the other byte order", first, 6, true, nullptr, 0},
        {"shorter than any tree", "short", 6, false, nullptr, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(test.bytes.data());
        // Starts at 99 so that the zero expected from a failed lookup has to be written by the
        // call itself.
        std::size_t length = 99;
        const std::shared_ptr<const TypeTree> found =
            trees.FindStoredAt(begin, begin + test.bytes.size(), test.rules, test.swapped, length);
        EXPECT_EQ(found.get(), test.found);
        EXPECT_EQ(length, test.length);
    }
    // Forgotten trees are no longer found in place either.
    trees.AddStored(std::string(TypeTreeCache::kMostStoredBytes - 8, 'x'), 6, false, tree("filler"));
    // The three keys take 34 + 30 + 5 = 69 bytes, so the filler goes past the bound and the first
    // tree must be gone.
    const auto* begin = reinterpret_cast<const std::uint8_t*>(first.data());
    std::size_t length = 0;
    EXPECT_EQ(trees.FindStoredAt(begin, begin + first.size(), 6, false, length), nullptr);
}

TEST(SerializedFile, TableLookups)
{
    SampleObject::RegisterClass();
    ObjectHandle first, second;
    SerializedFileImage image = BuildImage(SampleWriter({}, first, second));
    // An entry of a class that no factory makes, and one marked destroyed.
    SerializedObjectImage unknown = image.objects[0];
    // The entry is a copy of a good one with valid bytes, so its class ID is the only reason it
    // can be left out.
    unknown.pathID = 30;
    unknown.classID = 31000;
    image.objects.push_back(unknown);
    // Unknown class IDs among the small ones and below zero are left out the same way.
    for (const auto& [pathID, classID] : {std::pair{33, 3999}, std::pair{34, -5}})
    {
        unknown.pathID = pathID;
        unknown.classID = classID;
        image.objects.push_back(unknown);
    }
    SerializedObjectImage destroyed = image.objects[0];
    destroyed.pathID = 40;
    destroyed.isDestroyed = 1;
    image.objects.push_back(destroyed);
    const std::vector<std::uint8_t> bytes = LayOut(image);
    MemoryBlocks blocks(bytes);

    SerializedFile file;
    ASSERT_TRUE(OpenInMemory(file, blocks));
    EXPECT_TRUE(file.IsAvailable(10));
    EXPECT_FALSE(file.IsAvailable(15));
    EXPECT_EQ(file.GetClassID(15), -1);
    EXPECT_EQ(ReadFromFile(file, 15), nullptr);
    EXPECT_FALSE(file.IsAvailable(40));
    // A destroyed entry keeps its class ID although it is neither available nor readable. A path
    // ID that is not in the table gives -1 instead.
    EXPECT_EQ(file.GetClassID(40), SampleObject::kClassID);
    EXPECT_EQ(ReadFromFile(file, 40), nullptr);
    EXPECT_EQ(ReadFromFile(file, 30), nullptr);

    std::vector<std::int32_t> pathIDs;
    file.GetAllPathIDs(pathIDs);
    // The table also holds 30, 33 and 34 with unknown classes and 40 marked destroyed; none of
    // them is listed.
    EXPECT_EQ(pathIDs, (std::vector<std::int32_t>{10, 20}));

    file.MarkDestroyed(20);
    file.MarkDestroyed(25);
    EXPECT_FALSE(file.IsAvailable(20));
    EXPECT_EQ(ReadFromFile(file, 20), nullptr);
    // Path ID 25 was not in the table. Marking it destroyed makes its class ID 0 rather than the
    // -1 of an unknown path ID, and it still counts as unavailable.
    EXPECT_EQ(file.GetClassID(25), 0);
    EXPECT_FALSE(file.IsAvailable(25));
    pathIDs.clear();
    file.GetAllPathIDs(pathIDs);
    EXPECT_EQ(pathIDs, (std::vector<std::int32_t>{10}));

    ExternalReference added;
    added.pathName = "level1";
    file.AddExternalReference(added);
    EXPECT_EQ(file.GetExternalReferences().back().pathName, "level1");
}

// A table out of order, or with a path ID twice, loses no object: every path ID is found,
// and of the entries of one path ID the first in the table is read, with one warning.
TEST(SerializedFile, TablesOutOfOrderOrWithRepeatedPathIDsLoseNoObject)
{
    SampleObject::RegisterClass();
    struct Entry
    {
        std::int32_t pathID;
        // Whose bytes the entry holds: the writer's sample 1 or 2.
        int sample;
    };
    struct Case
    {
        const char* what;
        std::vector<Entry> table;
        // The sample each path ID reads back as.
        std::vector<std::pair<std::int32_t, int>> reads;
        std::vector<std::int32_t> allPathIDs;
        int warnings;
    };
    // In the last case both 20 and 10 occur twice, yet one warning is expected for the whole
    // table. The first entry of each wins, so both read as sample 2, and the path IDs are listed
    // as 20, 10, 30, in the order of the entries that count.
    const Case cases[] = {
        {"descending", {{20, 2}, {10, 1}, {5, 2}}, {{5, 2}, {10, 1}, {20, 2}}, {20, 10, 5}, 0},
        {"a later entry repeats a path ID", {{10, 1}, {20, 2}, {10, 2}}, {{10, 1}, {20, 2}}, {10, 20}, 1},
        {"ascending, with a path ID twice in a row", {{10, 1}, {10, 2}, {20, 2}}, {{10, 1}, {20, 2}}, {10, 20}, 1},
        {"an earlier entry repeats a path ID", {{20, 2}, {10, 2}, {30, 1}, {10, 1}, {20, 1}},
         {{10, 2}, {20, 2}, {30, 1}}, {20, 10, 30}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ObjectHandle first, second;
        const SerializedFileImage written = BuildImage(SampleWriter({}, first, second));
        SerializedFileImage image = written;
        image.objects.clear();
        for (const Entry& entry : c.table)
        {
            // The writer sorts its table: sample 1 (path ID 10) comes first.
            SerializedObjectImage object = written.objects[entry.sample == 1 ? 0 : 1];
            // Only the path ID changes. The bytes, class and type key still belong to the chosen
            // sample, so the name that is read tells which entry was used.
            object.pathID = entry.pathID;
            image.objects.push_back(object);
        }
        const std::vector<std::uint8_t> bytes = LayOut(image);
        MemoryBlocks blocks(bytes);
        PointerNumbering numbering;
        SerializedFile file;
        bool opened = false;
        const std::string log = CaptureOutput([&] { opened = OpenInMemory(file, blocks); });
        ASSERT_TRUE(opened);
        EXPECT_EQ(CountOccurrences(log, "The object table of 'memory' holds a path ID more than once"), c.warnings)
            << log;

        for (const auto& [pathID, sample] : c.reads)
        {
            ObjectHandle read = ReadFromFile(file, pathID);
            ASSERT_NE(read, nullptr) << pathID;
            EXPECT_EQ(static_cast<SampleObject&>(*read).m_Name, "sample " + std::to_string(sample)) << pathID;
        }
        std::vector<std::int32_t> pathIDs;
        file.GetAllPathIDs(pathIDs);
        EXPECT_EQ(pathIDs, c.allPathIDs) << "in table order";

        // Destroying an entry marks the one that is read.
        file.MarkDestroyed(c.reads.front().first);
        // Where the path ID occurs twice, the later entry must not turn up in place of the
        // destroyed one.
        EXPECT_FALSE(file.IsAvailable(c.reads.front().first));
        EXPECT_EQ(ReadFromFile(file, c.reads.front().first), nullptr);
    }
}

TEST(SerializedFile, BuiltinResourcesGetAllHideFlags)
{
    ObjectHandle first, second;
    const std::vector<std::uint8_t> bytes = WriteFile(SampleWriter({}, first, second));
    for (std::uint32_t options : {0u, static_cast<std::uint32_t>(kBuiltinResourcesFileOption)})
    {
        MemoryBlocks blocks(bytes);
        SerializedFile file;
        ASSERT_TRUE(OpenInMemory(file, blocks, 0, options));
        // Opening adds kSerializedFileAlwaysOption to whatever options the caller passes, so even
        // 0 does not come back as 0.
        EXPECT_EQ(file.GetOptions(), options | kSerializedFileAlwaysOption);
        ObjectHandle read = ReadFromFile(file, 20);
        ASSERT_NE(read, nullptr);
        // The value 15 has the four lowest bits set. Without the option a read object has no hide
        // flags.
        EXPECT_EQ(read->GetHideFlags(), options != 0 ? 15 : 0);
        EXPECT_TRUE(read->IsPersistent());
    }
}

// The stored layout of an older SampleObject: m_Count is gone, an extra field follows.
TypeTree OlderSampleTree(Bytes& native)
{
    TypeTree tree;
    tree.typeName = "SampleObject";
    tree.m_Name = "Base";
    // Eight bytes are one for the flag, three of padding and four for the extra field. The padding
    // comes from the align flag on m_Flag, which puts m_Removed at byte 4, where 0x12345678 is
    // stored in little-endian order.
    tree.byteCount = 8;
    TypeTree& flag = tree.AddChild();
    flag.typeName = "bool";
    flag.m_Name = "m_Flag";
    flag.byteCount = 1;
    flag.fieldFlags = kAlignBytesFieldFlag;
    TypeTree& extra = tree.AddChild();
    extra.typeName = "int";
    extra.m_Name = "m_Removed";
    extra.byteCount = 4;
    native = {1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
    return tree;
}

TEST(SerializedFile, ChangedLayoutWithTreesTakesTheConvertingReader)
{
    // No sample is made before the file is opened, so the class has to be registered here for the
    // file to know it.
    SampleObject::RegisterClass();
    Bytes native;
    const TypeTree older = OlderSampleTree(native);
    SerializedFileWriter writer;
    writer.AddObjectData(5, SampleObject::kClassID, older, native);
    const std::vector<std::uint8_t> bytes = WriteFile(writer);
    MemoryBlocks blocks(bytes);
    SerializedFile file;
    ASSERT_TRUE(OpenInMemory(file, blocks));

    // On the main thread fields the file lacks fall back to their defaults.
    for (ObjectCreationMode mode : {ObjectCreationMode::Registered, ObjectCreationMode::Unregistered})
    {
        ObjectHandle given = MakeSample(3);
        Object* object = given.get();
        const std::string output = CaptureOutput([&] { file.ReadObject(5, 0, mode, object); });
        EXPECT_EQ(output, "");
        auto& sample = static_cast<SampleObject&>(*given);
        EXPECT_TRUE(sample.m_Flag);
        // Only a registered object is reset before the converting reader runs. An unregistered one
        // keeps what it held for fields the file lacks, here sample 3 with m_Count -123456 + 3 =
        // -123453.
        const bool reset = mode == ObjectCreationMode::Registered;
        EXPECT_EQ(sample.resetCount, reset ? 1 : 0);
        EXPECT_EQ(sample.m_Count, reset ? 7 : -123453);
        EXPECT_EQ(sample.m_Name, reset ? "" : "sample 3");
    }
    ASSERT_EQ(file.GetTypes().count(SampleObject::kClassID), 1u);
    // The stored tree differs from the current one, and this verdict is what sends the objects of
    // the class to the converting reader.
    EXPECT_FALSE(file.GetTypes().at(SampleObject::kClassID).treesMatch);
}

TEST(SerializedFile, ChangedLayoutWithoutTreesTakesTheFastReader)
{
    // A newer layout: the current fields and one more at the end.
    ObjectHandle sample = MakeSample(6);
    TypeTree newer;
    // Starts from the tree of the current class, so that the added field is the only difference
    // between the stored layout and the current one.
    BuildTypeTree(*sample, newer, kSerializeGameRelease);
    TypeTree& added = newer.AddChild();
    added.typeName = "int";
    added.m_Name = "m_Added";
    added.byteCount = 4;
    Bytes native;
    WriteObjectToBuffer(*sample, native, kReadWriteFromSerializedFile);
    // SampleObject::Transfer ends with Align, so these four bytes follow without a gap as the
    // value of m_Added.
    native.insert(native.end(), {9, 9, 9, 9});

    for (bool typeTrees : {true, false})
    {
        SerializedFileWriter writer({6, false, typeTrees});
        writer.AddObjectData(5, SampleObject::kClassID, newer, native);
        const std::vector<std::uint8_t> bytes = WriteFile(writer);
        MemoryBlocks blocks(bytes);
        SerializedFile file;
        ASSERT_TRUE(OpenInMemory(file, blocks));
        ObjectHandle read;
        const std::string output = CaptureOutput([&] { read = ReadFromFile(file, 5); });
        ASSERT_NE(read, nullptr);
        std::string difference;
        EXPECT_TRUE(SameFields(static_cast<SampleObject&>(*sample), static_cast<SampleObject&>(*read), difference))
            << difference;
        // Only the fast reader stops short of the stored bytes.
        EXPECT_EQ(output.find("position - byteStart != info.byteSize") != std::string::npos, !typeTrees) << output;
    }
}

TEST(SerializedFile, InstanceDependentLayoutsAlwaysTakeTheConvertingReader)
{
    ObjectHandle first, second;
    // The file stores trees that match the current layout, so only the instance's own flag can
    // bring in the converting reader.
    const std::vector<std::uint8_t> bytes = WriteFile(SampleWriter({}, first, second));
    MemoryBlocks blocks(bytes);
    SerializedFile file;
    ASSERT_TRUE(OpenInMemory(file, blocks));
    for (bool instanceDependent : {false, true})
    {
        ObjectHandle given = MakeSample(4);
        static_cast<SampleObject&>(*given).instanceDependentLayout = instanceDependent;
        Object* object = given.get();
        file.ReadObject(20, 0, ObjectCreationMode::Registered, object);
        auto& sample = static_cast<SampleObject&>(*given);
        EXPECT_EQ(sample.resetCount, instanceDependent ? 1 : 0);
        EXPECT_EQ(sample.m_Name, "sample 2");
    }
}

TEST(SerializedFile, ObjectsThatCannotBeReadAreNotProduced)
{
    ObjectHandle first, second;
    const SerializedFileImage good = BuildImage(SampleWriter({}, first, second));

    // A key without a stored tree in a file that stores trees.
    SerializedFileImage otherKey = good;
    // Index 1 is path ID 20. Its class is still known, but no stored tree belongs to this key, so
    // nothing tells how its bytes are laid out.
    otherKey.objects[1].typeKey = 555;
    // Bytes reaching past the end of the file.
    SerializedFileImage outside = good;
    for (const SerializedFileImage* image : {&otherKey, &outside})
    {
        std::vector<std::uint8_t> bytes = LayOut(*image);
        // LayOut takes the size in the table from the object's bytes, so a false size can be put
        // in only after the file has been laid out.
        if (image == &outside)
        {
            // The second object's byte size grows past the end of the file.
            const std::size_t row = ObjectRowOffset(bytes, *image, 1);
            ASSERT_NE(row, 0u);
            // The byte size is the third word of the row, at bytes 8 to 11. In little-endian order
            // byte 9 counts 256s, so the size becomes at least 0x7F00 = 32512, which has to be
            // more than the file holds.
            bytes[row + 9] = 0x7F;
        }
        MemoryBlocks blocks(bytes);
        SerializedFile file;
        ASSERT_TRUE(OpenInMemory(file, blocks));
        ObjectHandle read;
        const std::string output = CaptureOutput([&] { read = ReadFromFile(file, 20); });
        EXPECT_EQ(read, nullptr);
        if (image == &outside)
        {
            EXPECT_NE(output.find("is corrupted"), std::string::npos) << output;
        }
        // One bad entry must not spoil the file: the other object can still be read.
        EXPECT_NE(ReadFromFile(file, 10), nullptr);
    }
}

TEST(SerializedFile, TruncatedObjectIsReportedAndReadAsFarAsItGoes)
{
    ObjectHandle first, second;
    SerializedFileImage image = BuildImage(SampleWriter({}, first, second));
    // The table records the shortened size, so the entry itself is consistent and the file opens.
    // The flag and m_Count lie within the 20 bytes and come back intact, with m_Count at -123456 +
    // 2 = -123454; later fields run out of data.
    image.objects[1].bytes.resize(20);
    const std::vector<std::uint8_t> bytes = LayOut(image);
    MemoryBlocks blocks(bytes);
    SerializedFile file;
    ASSERT_TRUE(OpenInMemory(file, blocks));
    ObjectHandle read;
    const std::string output = CaptureOutput([&] { read = ReadFromFile(file, 20); });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<SampleObject&>(*read).m_Count, -123454);
    EXPECT_NE(output.find("[Position out of bounds!]"), std::string::npos) << output;
}
} // namespace

namespace
{
// Counts the allocations and leaves the work to the default allocator, so a test can see how many
// objects came through it.
class CountingAllocator : public DefaultAllocator
{
public:
    void* Allocate(std::size_t size) override
    {
        ++allocations;
        return DefaultAllocator::Allocate(size);
    }
    int allocations = 0;
};

TEST(SerializedFile, ComponentsAndGameObjectsComeFromTheLoadingAllocator)
{
    // A class whose registry record derives from Component; its objects are samples.
    Component::RegisterClass();
    constexpr int kSampleComponentClassID = 9210;
    // The record uses the size and the factory of SampleObject. A file entry with this class ID
    // can then be read as a sample, while the registry treats it as a component.
    RegisterClassRecord(kSampleComponentClassID, Component::kClassID, "SampleComponent", "SampleComponent*",
                        static_cast<int>(sizeof(SampleObject)), &ProduceObject<SampleObject>, false);
    ObjectHandle first, second;
    SerializedFileImage image = BuildImage(SampleWriter({}, first, second));
    // Only the class ID changes. The type key stays, so the stored tree is still found and the
    // bytes still fit.
    image.objects[0].classID = kSampleComponentClassID;
    const std::vector<std::uint8_t> bytes = LayOut(image);
    MemoryBlocks blocks(bytes);
    SerializedFile file;
    ASSERT_TRUE(OpenInMemory(file, blocks));

    // Declared before the handles, so the object it made is destroyed while the allocator still
    // exists.
    CountingAllocator allocator;
    file.SetLoadingAllocator(&allocator);
    ObjectHandle component = ReadFromFile(file, 10);
    ObjectHandle plain = ReadFromFile(file, 20);
    ASSERT_NE(component, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(component->GetAllocator(), &allocator);
    EXPECT_EQ(plain->GetAllocator(), &GetDefaultAllocator());
    // One allocation for two objects: the component came from the loading allocator and the plain
    // object from the default one.
    EXPECT_EQ(allocator.allocations, 1);

    // Null ends the loading phase. The same path ID, read again, now comes from the default
    // allocator.
    file.SetLoadingAllocator(nullptr);
    ObjectHandle afterLoading = ReadFromFile(file, 10);
    ASSERT_NE(afterLoading, nullptr);
    EXPECT_EQ(afterLoading->GetAllocator(), &GetDefaultAllocator());
}
} // namespace

// A field stored under its own name with a type nothing reads as ours keeps its default
// and is reported once per class, field and file; a field the file lacks says nothing.
TEST(SerializedFile, UnreadableFieldsAreReportedOncePerClassFieldAndFile)
{
    SampleObject::RegisterClass();
    ObjectHandle first = MakeSample(1);
    ObjectHandle second = MakeSample(2);
    TypeTree tree;
    BuildTypeTree(*first, tree, kSerializeGameRelease);
    // Only the type name changes, not the byte count, so the reader can pass over the four bytes
    // and the fields after them stay in place.
    FindTypeTreeNode(tree, "m_Count")->typeName = "float";
    // The renaming covers two quiet cases at once: the file lacks m_Precise, and it holds m_Gone,
    // which the class does not know. Neither may be reported.
    FindTypeTreeNode(tree, "m_Precise")->m_Name = "m_Gone";
    SerializedFileWriter writer;
    for (auto [pathID, object] : {std::pair{5, first.get()}, std::pair{6, second.get()}})
    {
        Bytes native;
        WriteObjectToBuffer(*object, native, kReadWriteFromSerializedFile);
        writer.AddObjectData(pathID, SampleObject::kClassID, tree, native);
    }
    const std::vector<std::uint8_t> bytes = WriteFile(writer);
    const std::string warning =
        "SampleObject: the stored field m_Count of type float cannot be read as int; it keeps its default";

    MemoryBlocks blocks(bytes);
    SerializedFile file;
    ASSERT_TRUE(OpenInMemory(file, blocks));
    ObjectHandle readFirst, readSecond, again;
    const std::string output = CaptureOutput([&] {
        readFirst = ReadFromFile(file, 5);
        readSecond = ReadFromFile(file, 6);
    });
    ASSERT_NE(readFirst, nullptr);
    ASSERT_NE(readSecond, nullptr);
    // Both objects hold the unreadable field, but the second one adds no line, since class, field
    // and file are the same.
    EXPECT_EQ(CountOccurrences(output, warning), 1) << output;
    EXPECT_EQ(output.find("m_Precise"), std::string::npos) << output;
    EXPECT_EQ(output.find("m_Gone"), std::string::npos) << output;
    // Handles cannot be copied into the list, so it holds references to them.
    for (const ObjectHandle& read : {std::cref(readFirst), std::cref(readSecond)})
    {
        const auto& sample = static_cast<const SampleObject&>(*read);
        // These objects are newly made and unregistered, so 7 and 0 are the values the members
        // start with and not the work of Reset.
        EXPECT_EQ(sample.m_Count, 7);
        EXPECT_EQ(sample.m_Precise, 0.0);
        // This is the last stored field. It is right only if the reader stepped over the
        // unreadable and unknown fields by their exact sizes.
        EXPECT_EQ(sample.m_Tail, static_cast<const SampleObject&>(read == readFirst ? *first : *second).m_Tail);
    }

    // Another file of the same bytes reports it again.
    MemoryBlocks otherBlocks(bytes);
    // The first file is still open and has already reported the field. The warning can appear
    // again only if each file remembers its own reports.
    SerializedFile other;
    ASSERT_TRUE(OpenInMemory(other, otherBlocks));
    const std::string otherOutput = CaptureOutput([&] { again = ReadFromFile(other, 6); });
    EXPECT_EQ(CountOccurrences(otherOutput, warning), 1) << otherOutput;
}

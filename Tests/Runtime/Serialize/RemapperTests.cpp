/*
 * Checks the two-way table between object keys (file index and path ID) and instance IDs, and the
 * rule for which reference paths are accepted. New IDs rise in steps of two from the highest one
 * known, so the numbers a test expects depend on its earlier calls. A preallocated range works out
 * its IDs by arithmetic and adds no entries. The largest test repeats each change on a std::map
 * and compares both after each phase, so table and model have to be altered together.
 */
#include "Runtime/Serialize/ReferencePath.h"
#include "Runtime/Serialize/Remapper.h"
#include "Tests/Runtime/Serialize/OutputCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

TEST(Remapper, KeysGetEvenIDsAndFilesAreForgottenTogether)
{
    Remapper remapper;
    // An empty table starts at 2, and an unseen key takes the highest ID plus 2: here 2, 4, then
    // 6.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 5), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 5), 2) << "reading the same pointer again";
    EXPECT_EQ(remapper.GetOrCreateInstanceID(4, 5), 4);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 1), 6);
    SerializedObjectKey key;
    ASSERT_TRUE(remapper.InstanceIDToKey(2, key));
    // The key's members come path ID first, the reverse of the argument order (file index, path
    // ID) in the calls.
    EXPECT_EQ(key, (SerializedObjectKey{5, 3}));

    std::vector<std::int32_t> ofFile;
    remapper.InstanceIDsOfFile(3, ofFile);
    // Path ID 1 was added last and holds ID 6, path ID 5 holds 2. Order by ID or by insertion
    // would give 2, 6 instead.
    EXPECT_EQ(ofFile, std::vector<std::int32_t>({6, 2})) << "in path ID order";
    std::vector<std::int32_t> removed;
    remapper.RemoveFile(3, &removed);
    EXPECT_EQ(removed, std::vector<std::int32_t>({6, 2}));
    EXPECT_FALSE(remapper.IsKnownInstanceID(2));
    EXPECT_EQ(remapper.InstanceIDToFileIndex(4), 4);
    remapper.RemoveInstanceID(4);
    EXPECT_EQ(remapper.Size(), 0u);
    // Removal does not lower the highest ID: 2, 4 and 6 are all forgotten, yet the next ID is 6 +
    // 2 = 8.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 5), 8) << "a forgotten key gets a new ID";
}

TEST(Remapper, APreallocatedRangeCoversOnlyItsOwnIDs)
{
    Remapper remapper;
    remapper.SetHighestInstanceID(10);
    // The file of index 0 can use a range too.
    remapper.SetPreallocatedRange(12, 26, 0);
    // Raising the highest ID to the range's end keeps ordinary IDs from falling inside the range.
    remapper.SetHighestInstanceID(26);
    // Within the range an ID is 12 + 2 * path ID, so path ID 1 gives 14 and path ID 7 gives 26,
    // the last one. The reverse lookup below solves the same sum: (16 - 12) / 2 = 2.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 1), 14);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 7), 26);
    EXPECT_EQ(remapper.Size(), 0u) << "range IDs make no entries";
    SerializedObjectKey key;
    ASSERT_TRUE(remapper.InstanceIDToKey(16, key));
    EXPECT_EQ(key, (SerializedObjectKey{2, 0}));
    // Path IDs outside the range, and other files, get ordinary new IDs.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 8), 28);
    // The formula would give 12 - 6 = 6 here, so 30 can only be the highest ID, 28, plus 2.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, -3), 30);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(1, 1), 32);
    remapper.ClearPreallocatedRange();
    // No entry stands behind ID 14, so clearing the range is enough to forget it. The same key
    // then gets 32 + 2 = 34.
    EXPECT_FALSE(remapper.IsKnownInstanceID(14));
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 1), 34);
}

TEST(Remapper, NoIDIsGivenOnceTheyAreUsedUp)
{
    Remapper remapper;
    // Two below the last ID leaves room for exactly one more step.
    remapper.SetHighestInstanceID(Remapper::kLastInstanceID - 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(1, 1), Remapper::kLastInstanceID);
    std::int32_t id = -1;
    const std::string text = CaptureOutput([&] { id = remapper.GetOrCreateInstanceID(1, 2); });
    EXPECT_EQ(id, 0);
    EXPECT_EQ(CountOccurrences(text, "No instance IDs are left"), 1);
    EXPECT_EQ(remapper.FindInstanceID(1, 2), 0) << "the refused key leaves no entry";
    EXPECT_EQ(remapper.Size(), 1u);
}

// Many keys of a few files, against an ordered model: lookups both ways, single removals,
// a forgotten file, and the key of path ID 0 in file 0.
TEST(Remapper, AgreesWithAnOrderedModelThroughManyKeysAndRemovals)
{
    Remapper remapper;
    std::map<SerializedObjectKey, std::int32_t> model;
    const auto add = [&](std::int32_t fileIndex, std::int32_t pathID)
    {
        const std::int32_t id = remapper.GetOrCreateInstanceID(fileIndex, pathID);
        // emplace leaves an existing entry alone, so when a random path ID repeats, entry->second
        // is the ID given the first time and must equal the one returned now.
        const auto [entry, isNew] = model.emplace(SerializedObjectKey{pathID, fileIndex}, id);
        ASSERT_NE(id, 0);
        ASSERT_EQ(entry->second, id) << "file " << fileIndex << " path ID " << pathID;
    };
    const auto check = [&]
    {
        ASSERT_EQ(remapper.Size(), model.size());
        for (const auto& [key, id] : model)
        {
            ASSERT_EQ(remapper.FindInstanceID(key.fileIndex, key.pathID), id);
            SerializedObjectKey found;
            ASSERT_TRUE(remapper.InstanceIDToKey(id, found)) << "ID " << id;
            ASSERT_EQ(found, key);
        }
        for (std::int32_t fileIndex : {0, 1, 2})
        {
            // The model is sorted, so picking out one file gives its IDs in path ID order, which
            // InstanceIDsOfFile has to match.
            std::vector<std::int32_t> expected;
            for (const auto& [key, id] : model)
            {
                if (key.fileIndex == fileIndex)
                    expected.push_back(id);
            }
            std::vector<std::int32_t> ofFile;
            remapper.InstanceIDsOfFile(fileIndex, ofFile);
            ASSERT_EQ(ofFile, expected) << "file " << fileIndex;
            ASSERT_EQ(remapper.CountKeysOfFile(fileIndex), expected.size());
        }
    };

    add(0, 0);
    remapper.Reserve(1, 20000);
    for (std::int32_t pathID = 1; pathID <= 20000; ++pathID)
        add(1, pathID);
    // The fixed seed lets a failing run be repeated with the same keys.
    std::mt19937 random(6850);
    std::uniform_int_distribution<std::int32_t> anyPathID(-1000000, 1000000);
    for (int i = 0; i < 5000; ++i)
        add(random() % 2 == 0 ? 0 : 2, anyPathID(random));
    check();

    // Remove most of file 1 and some of file 2 one ID at a time.
    for (auto entry = model.begin(); entry != model.end();)
    {
        // The all-zero key stays, to be checked after most keys have gone.
        const bool zeroKey = entry->first == SerializedObjectKey{0, 0};
        // File 1 keeps every tenth path ID, 2000 of its 20000 keys. Files 0 and 2 lose about one
        // key in three.
        const bool remove =
            !zeroKey && (entry->first.fileIndex == 1 ? entry->first.pathID % 10 != 0 : random() % 3 == 0);
        if (!remove)
        {
            ++entry;
            continue;
        }
        // The ID has to be used before erase invalidates the iterator; erase returns the next
        // entry to visit.
        remapper.RemoveInstanceID(entry->second);
        EXPECT_FALSE(remapper.IsKnownInstanceID(entry->second));
        entry = model.erase(entry);
    }
    check();

    std::vector<std::int32_t> removed;
    remapper.RemoveFile(2, &removed);
    std::vector<std::int32_t> expectedRemoved;
    for (auto entry = model.begin(); entry != model.end();)
    {
        if (entry->first.fileIndex != 2)
        {
            ++entry;
            continue;
        }
        expectedRemoved.push_back(entry->second);
        entry = model.erase(entry);
    }
    EXPECT_EQ(removed, expectedRemoved);
    check();
    // The file's keys come back with new IDs.
    add(2, 7);
    // Being the highest ID shows that it is newly made and not one freed by RemoveFile.
    EXPECT_EQ(remapper.FindInstanceID(2, 7), remapper.GetHighestInstanceID());
    check();
}

TEST(ReferencePath, OnlyPathsInsideTheDataFolderAreAccepted)
{
    // What counts is the depth reached on the way, not just the end: "sub/../level1" goes down one
    // and back up, while "a/b/../../../c" goes down two and up three, above the folder.
    // Backslashes separate parts as slashes do, and rooted or drive paths are refused.
    const struct
    {
        const char* path;
        bool accepted;
    } cases[] = {
        {"sharedassets0.assets", true},
        {"Library/quarn default resources", true},
        {"sub/../level1", true},
        {"./a/./b", true},
        {"a\\..\\b", true},
        {"", true},
        {"/etc/passwd", false},
        {"\\server\\share", false},
        {"C:/Windows/file", false},
        {"..", false},
        {"../level1", false},
        {"a/../../level1", false},
        {"..\\level1", false},
        {"a/b/../../../c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReferencePathStaysInDataFolder(c.path), c.accepted) << c.path;
}

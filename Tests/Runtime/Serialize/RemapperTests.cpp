#include "Runtime/Serialize/ReferencePath.h"
#include "Runtime/Serialize/Remapper.h"
#include "Tests/Runtime/Serialize/OutputCapture.h"

#include <gtest/gtest.h>

TEST(Remapper, KeysGetEvenIDsAndFilesAreForgottenTogether)
{
    Remapper remapper;
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 5), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 5), 2) << "reading the same pointer again";
    EXPECT_EQ(remapper.GetOrCreateInstanceID(4, 5), 4);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 1), 6);
    SerializedObjectKey key;
    ASSERT_TRUE(remapper.InstanceIDToKey(2, key));
    EXPECT_EQ(key, (SerializedObjectKey{5, 3}));

    std::vector<std::int32_t> ofFile;
    remapper.InstanceIDsOfFile(3, ofFile);
    EXPECT_EQ(ofFile, std::vector<std::int32_t>({6, 2})) << "in path ID order";
    std::vector<std::int32_t> removed;
    remapper.RemoveFile(3, &removed);
    EXPECT_EQ(removed, std::vector<std::int32_t>({6, 2}));
    EXPECT_FALSE(remapper.IsKnownInstanceID(2));
    EXPECT_EQ(remapper.InstanceIDToFileIndex(4), 4);
    remapper.RemoveInstanceID(4);
    EXPECT_EQ(remapper.Size(), 0u);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 5), 8) << "a forgotten key gets a new ID";
}

TEST(Remapper, APreallocatedRangeCoversOnlyItsOwnIDs)
{
    Remapper remapper;
    remapper.SetHighestInstanceID(10);
    // The file of index 0 can use a range too.
    remapper.SetPreallocatedRange(12, 26, 0);
    remapper.SetHighestInstanceID(26);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 1), 14);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 7), 26);
    EXPECT_EQ(remapper.Size(), 0u) << "range IDs make no entries";
    SerializedObjectKey key;
    ASSERT_TRUE(remapper.InstanceIDToKey(16, key));
    EXPECT_EQ(key, (SerializedObjectKey{2, 0}));
    // Path IDs outside the range, and other files, get ordinary new IDs.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 8), 28);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, -3), 30);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(1, 1), 32);
    remapper.ClearPreallocatedRange();
    EXPECT_FALSE(remapper.IsKnownInstanceID(14));
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 1), 34);
}

TEST(Remapper, NoIDIsGivenOnceTheyAreUsedUp)
{
    Remapper remapper;
    remapper.SetHighestInstanceID(Remapper::kLastInstanceID - 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(1, 1), Remapper::kLastInstanceID);
    std::int32_t id = -1;
    const std::string text = CaptureOutput([&] { id = remapper.GetOrCreateInstanceID(1, 2); });
    EXPECT_EQ(id, 0);
    EXPECT_EQ(CountOccurrences(text, "No instance IDs are left"), 1);
    EXPECT_EQ(remapper.FindInstanceID(1, 2), 0) << "the refused key leaves no entry";
    EXPECT_EQ(remapper.Size(), 1u);
}

TEST(ReferencePath, OnlyPathsInsideTheDataFolderAreAccepted)
{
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

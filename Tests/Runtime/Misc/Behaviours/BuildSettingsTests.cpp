/*
 * Checks what BuildSettings answers about levels and the version after a trip through a stored
 * main data file. LoadBuildSettings fills one object, writes it to a temporary folder, reads it
 * back as a second object and awakes it, so the tests see loaded state and not what was assigned.
 * The last two tests use a newly created object and no file.
 */
#include "Runtime/Misc/Behaviours/BuildSettings.h"

#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace settings_test;

namespace
{
// The path ID is the slot number plus one; writing and reading have to use the same one.
constexpr int kBuildSettingsPathID = ManagerContext::kBuildSettings + 1;

ObjectHandle<BuildSettings> LoadBuildSettings(const std::vector<std::string>& levels, const char* version)
{
    ObjectHandle<BuildSettings> written = CreateManagedObject<BuildSettings>();
    written->levels = levels;
    written->m_Version = version;
    // The folder has to stay in scope until the object has been read from it.
    TemporaryFolder folder;
    const std::string mainData = WriteMainData(folder, {{written.get(), kBuildSettingsPathID}});
    ObjectHandle<BuildSettings> read = ReadStoredObject<BuildSettings>(mainData, kBuildSettingsPathID);
    // A failed read is passed on as a null handle, which the callers test before using it.
    if (read != nullptr)
        read->AwakeAfterLoad(AwakeMode::FromFile);
    return read;
}

TEST(BuildSettings, LevelsAndVersionRoundTripThroughMainData)
{
    ObjectHandle<BuildSettings> settings =
        LoadBuildSettings({"Assets/Scenes/Menu.scene", "Assets/Scenes/Forest.level.scene", "Cave"}, "2.6.0a1");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->levels,
              (std::vector<std::string>{"Assets/Scenes/Menu.scene", "Assets/Scenes/Forest.level.scene", "Cave"}));
    EXPECT_EQ(settings->m_Version, "2.6.0a1");
    // In hex digits the value reads 2, 6, 0 and then 4001 for the suffix a1. A version without a
    // suffix ends in 8000, as 1.6.0 does in the tests below.
    EXPECT_EQ(settings->GetVersionNumber(), 0x02604001u);

    EXPECT_EQ(settings->GetLevelCount(), 3);
    // The first level lives in mainData, so file numbers run one behind: index 1 is level0 and
    // index 2 is level1.
    EXPECT_EQ(settings->GetLevelFile(0), "mainData");
    EXPECT_EQ(settings->GetLevelFile(1), "level0");
    EXPECT_EQ(settings->GetLevelFile(2), "level1");

    EXPECT_EQ(settings->GetLevelName(0), "Menu");
    // Only the folder and the last extension are removed, so an inner dot stays in the name.
    EXPECT_EQ(settings->GetLevelName(1), "Forest.level");
    EXPECT_EQ(settings->GetLevelName(2), "Cave");
}

TEST(BuildSettings, BuildWithoutLevelsStartsWithTheSceneOfMainData)
{
    ObjectHandle<BuildSettings> settings = LoadBuildSettings({}, "1.6.0");
    ASSERT_NE(settings, nullptr);
    // An empty list still counts as one level, without a name, held in mainData.
    EXPECT_EQ(settings->GetLevelCount(), 1);
    EXPECT_EQ(settings->GetLevelName(0), "");
    EXPECT_EQ(settings->GetLevelFile(0), "mainData");
    EXPECT_EQ(settings->GetVersionNumber(), 0x01608000u);
}

TEST(BuildSettings, OutOfRangeIndicesAndUnknownNamesGiveNothing)
{
    ObjectHandle<BuildSettings> settings = LoadBuildSettings({"A/One.scene", "B/Two.scene"}, "1.6.0");
    ASSERT_NE(settings, nullptr);
    // With two levels the valid indices are 0 and 1, so 2 is the first one past the end.
    for (int index : {-1, 2, 100})
    {
        EXPECT_EQ(settings->GetLevelName(index), "") << index;
        EXPECT_EQ(settings->GetLevelFile(index), "") << index;
    }
    EXPECT_EQ(settings->GetLevelIndexByName("Three"), -1);
    EXPECT_EQ(settings->GetLevelFileByName("Three"), "");
    // The whole path is no level name.
    EXPECT_EQ(settings->GetLevelIndexByName("B/Two.scene"), -1);
}

TEST(BuildSettings, NamesMatchIgnoringCaseAndTheFirstMatchWins)
{
    ObjectHandle<BuildSettings> settings =
        LoadBuildSettings({"Start.scene", "Levels/Boss.scene", "Other/BOSS.scene"}, "1.6.0");
    ASSERT_NE(settings, nullptr);
    // "Boss" at index 1 and "BOSS" at index 2 both match; the lower index wins, and its file is
    // level0.
    EXPECT_EQ(settings->GetLevelIndexByName("boss"), 1);
    EXPECT_EQ(settings->GetLevelFileByName("bOsS"), "level0");
    EXPECT_EQ(settings->GetLevelFileByName("start"), "mainData");
}

TEST(BuildSettings, DefaultsBeforeAnyData)
{
    ObjectHandle<BuildSettings> settings = CreateManagedObject<BuildSettings>();
    EXPECT_EQ(settings->m_Version, "1.6.0");
    EXPECT_EQ(settings->GetVersionNumber(), 0x01608000u);

    // GetBuildSettings looks in the context slot, so the object has to be placed there first.
    ManagerSlotScope slot(ManagerContext::kBuildSettings, settings.get());
    EXPECT_EQ(GetBuildSettings(), settings.get());
}

TEST(BuildSettings, TypeTreeHoldsTheLevelsThenTheAlignedVersion)
{
    ObjectHandle<BuildSettings> settings = CreateManagedObject<BuildSettings>();
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    settings->VirtualTransfer(builder);

    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.typeName, "BuildSettings");
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_EQ(tree.children.front().m_Name, "levels");
    EXPECT_EQ(tree.children.front().typeName, "vector");
    const TypeTree* element = FindTypeTreeNode(tree, "levels.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->typeName, "string");
    EXPECT_EQ(tree.children.back().m_Name, "m_Version");
    EXPECT_EQ(tree.children.back().typeName, "string");
    EXPECT_NE(tree.children.back().fieldFlags & kAlignBytesFieldFlag, 0u);
}
} // namespace

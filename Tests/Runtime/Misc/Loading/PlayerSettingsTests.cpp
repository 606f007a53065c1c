/*
 * Checks how PlayerSettings is stored, repaired and used: the field layout, a write and read
 * through a main data file, default names, the aspect ratio filter, the dirty bits and the
 * preferences kept under its names. The tests create settings objects directly and mostly call
 * them without registering them. The last test puts one into the manager slot, because the
 * preferences find the company and product names through GetPlayerSettings.
 */
#include "Runtime/Misc/Loading/PlayerSettings.h"

#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/PlatformDependent/WinPlayer/ScopedEnvironment.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace settings_test;

namespace
{
// Path IDs in the main data file are one above the manager's slot number, so slot 0 would be
// stored under path ID 1.
constexpr int kPlayerSettingsPathID = ManagerContext::kPlayerSettings + 1;

// One row of the expected layout; the order of the rows is part of the check.
struct FieldExpectation
{
    const char* name;
    const char* type;
    // Holds just the low 12 bits of the field flags. The alignment flag lies above them and is
    // checked separately.
    std::uint32_t flags;
};

// Stored data is read field by field, so a changed order, type or alignment would make existing
// files unreadable in this layout.
TEST(PlayerSettings, TypeTreeListsTheFieldsInStoredOrder)
{
    ObjectHandle<PlayerSettings> settings = CreateManagedObject<PlayerSettings>();
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    // Transferring into a builder records the name, type and flags of each field instead of
    // writing values.
    settings->VirtualTransfer(builder);

    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.typeName, "PlayerSettings");
    EXPECT_EQ(tree.version, 2);
    const FieldExpectation expected[] = {
        {"companyName", "string", 0x800},
        {"productName", "string", 0x800},
        {"defaultScreenWidth", "int", 0x800},
        {"defaultScreenHeight", "int", 0x800},
        {"defaultWebScreenWidth", "int", 0x800},
        {"defaultWebScreenHeight", "int", 0x800},
        {"displayResolutionDialog", "int", 0},
        {"defaultIsFullScreen", "bool", 0},
        {"useAlphaInDashboard", "bool", 0},
        {"runInBackground", "bool", 0},
        {"captureSingleScreen", "bool", 0},
        {"m_SupportedAspectRatios", "AspectRatios", 0},
        {"firstStreamedLevelWithResources", "int", 0},
        {"quarnRebuildLibraryVersion", "int", 0x1},
        {"quarnForwardCompatibleVersion", "int", 0x1},
        {"quarnStandardAssetsVersion", "int", 0x1},
    };
    // Must stop the test on a mismatch: the loop below advances the iterator once per row and
    // would run past the end if there were fewer fields.
    ASSERT_EQ(tree.children.size(), std::size(expected));
    auto field = tree.children.begin();
    for (const FieldExpectation& expectation : expected)
    {
        EXPECT_EQ(field->m_Name, expectation.name);
        EXPECT_EQ(field->typeName, expectation.type) << expectation.name;
        // The mask removes the alignment flag, which captureSingleScreen, for one, carries
        // although its row says 0.
        EXPECT_EQ(field->fieldFlags & 0xFFF, expectation.flags) << expectation.name;
        ++field;
    }
    // The two names and the run of flags end on a 4-byte boundary.
    for (const char* aligned : {"companyName", "productName", "captureSingleScreen"})
        EXPECT_NE(FindTypeTreeNode(tree, aligned)->fieldFlags & kAlignBytesFieldFlag, 0u) << aligned;

    const TypeTree* ratios = FindTypeTreeNode(tree, "m_SupportedAspectRatios");
    std::vector<std::string> ratioNames;
    // Joined with a colon although the names contain one too: "4:3:bool" is the field 4:3 of type
    // bool.
    for (const TypeTree& ratio : ratios->children)
        ratioNames.push_back(ratio.m_Name + ":" + ratio.typeName);
    EXPECT_EQ(ratioNames, (std::vector<std::string>{"4:3:bool", "5:4:bool", "16:10:bool", "16:9:bool", "Others:bool"}));
    EXPECT_NE(ratios->children.back().fieldFlags & kAlignBytesFieldFlag, 0u);
}

// The values differ from those a new object starts with, such as 1280 against 1024 for the width
// or 26 against 25 for the compatible version. A field that was not stored would therefore show up
// as its default.
TEST(PlayerSettings, EveryFieldRoundTripsThroughMainData)
{
    ObjectHandle<PlayerSettings> written = CreateManagedObject<PlayerSettings>();
    written->companyName = "Acme Games";
    written->productName = "Rocket Garden";
    written->defaultScreenWidth = 1280;
    written->defaultScreenHeight = 1024;
    written->defaultWebScreenWidth = 640;
    written->defaultWebScreenHeight = 480;
    written->displayResolutionDialog = PlayerSettings::kResolutionDialogHiddenByDefault;
    written->defaultIsFullScreen = true;
    written->useAlphaInDashboard = true;
    written->runInBackground = true;
    written->captureSingleScreen = true;
    // Two of the five ratios are switched off and the other three keep their initial true, so both
    // values pass through the file.
    written->m_SupportedAspectRatios.aspect5by4 = false;
    written->m_SupportedAspectRatios.others = false;
    written->firstStreamedLevelWithResources = 3;
    written->quarnRebuildLibraryVersion = 7;
    written->quarnForwardCompatibleVersion = 26;
    written->quarnStandardAssetsVersion = 2;

    TemporaryFolder folder;
    const std::string mainData = WriteMainData(folder, {{written.get(), kPlayerSettingsPathID}});
    ObjectHandle<PlayerSettings> read = ReadStoredObject<PlayerSettings>(mainData, kPlayerSettingsPathID);
    ASSERT_NE(read, nullptr);
    // Runs the checks that follow a load. Neither name is empty or the placeholder, so both must
    // come through unchanged.
    read->AwakeAfterLoad(AwakeMode::FromFile);

    EXPECT_EQ(read->companyName, "Acme Games");
    EXPECT_EQ(read->productName, "Rocket Garden");
    EXPECT_EQ(read->defaultScreenWidth, 1280);
    EXPECT_EQ(read->defaultScreenHeight, 1024);
    EXPECT_EQ(read->defaultWebScreenWidth, 640);
    EXPECT_EQ(read->defaultWebScreenHeight, 480);
    EXPECT_EQ(read->displayResolutionDialog, 2);
    EXPECT_TRUE(read->defaultIsFullScreen);
    EXPECT_TRUE(read->useAlphaInDashboard);
    EXPECT_TRUE(read->runInBackground);
    EXPECT_TRUE(read->captureSingleScreen);
    EXPECT_TRUE(read->m_SupportedAspectRatios.aspect4by3);
    EXPECT_FALSE(read->m_SupportedAspectRatios.aspect5by4);
    EXPECT_TRUE(read->m_SupportedAspectRatios.aspect16by10);
    EXPECT_TRUE(read->m_SupportedAspectRatios.aspect16by9);
    EXPECT_FALSE(read->m_SupportedAspectRatios.others);
    EXPECT_EQ(read->firstStreamedLevelWithResources, 3);
    EXPECT_EQ(read->quarnRebuildLibraryVersion, 7);
    EXPECT_EQ(read->quarnForwardCompatibleVersion, 26);
    EXPECT_EQ(read->quarnStandardAssetsVersion, 2);
}

// Names as stored and as expected after the check, which treats company and product separately.
struct NameCase
{
    const char* company;
    const char* product;
    const char* expectedCompany;
    const char* expectedProduct;
};

// An empty company becomes a fixed text, while an empty or placeholder product takes the name of
// the data folder. The check after loading and CheckConsistency must agree, so each case goes
// through both.
TEST(PlayerSettings, MissingNamesTakeTheirDefaultsAfterLoadAndOnEveryCheck)
{
    TemporaryFolder data;
    const std::string dataFolder = data / "Space Game_Data";
    // Must be in place before a settings object is created, since the default product name is the
    // last part of this path.
    BaseFolderScope base(dataFolder);
    const NameCase cases[] = {
        {"", "", "YourCompanyName", "Space Game_Data"},
        {"Acme", "QuarnPlayer", "Acme", "Space Game_Data"},
        {"Acme", "Rocket", "Acme", "Rocket"},
        // Only the exact placeholder is replaced.
        {"Acme", "quarnplayer", "Acme", "quarnplayer"},
    };
    for (const NameCase& c : cases)
    {
        ObjectHandle<PlayerSettings> settings = CreateManagedObject<PlayerSettings>();
        settings->companyName = c.company;
        settings->productName = c.product;
        settings->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_EQ(settings->companyName, c.expectedCompany) << c.company;
        EXPECT_EQ(settings->productName, c.expectedProduct) << c.product;

        // The first check has already replaced the names. Without restoring the raw ones,
        // CheckConsistency would be given valid names and prove nothing.
        settings->companyName = c.company;
        settings->productName = c.product;
        settings->CheckConsistency();
        EXPECT_EQ(settings->companyName, c.expectedCompany) << c.company;
        EXPECT_EQ(settings->productName, c.expectedProduct) << c.product;
    }

    // A new object starts out with the same names.
    ObjectHandle<PlayerSettings> fresh = CreateManagedObject<PlayerSettings>();
    EXPECT_EQ(fresh->companyName, "YourCompanyName");
    EXPECT_EQ(fresh->productName, "Space Game_Data");
    EXPECT_EQ(fresh->defaultScreenWidth, 1024);
    EXPECT_EQ(fresh->defaultScreenHeight, 768);
    EXPECT_EQ(fresh->displayResolutionDialog, 1);
    EXPECT_EQ(fresh->quarnForwardCompatibleVersion, 25);
}

// A screen size, the set of enabled ratios and whether the size should be offered with that set.
struct AspectCase
{
    int width;
    int height;
    AspectRatios enabled;
    bool offered;
};

// The arguments follow the order of the assignments below, with "Others" last.
AspectRatios Ratios(bool r4by3, bool r5by4, bool r16by10, bool r16by9, bool others)
{
    AspectRatios ratios;
    ratios.aspect4by3 = r4by3;
    ratios.aspect5by4 = r5by4;
    ratios.aspect16by10 = r16by10;
    ratios.aspect16by9 = r16by9;
    ratios.others = others;
    return ratios;
}

// A size is offered if a ratio within 0.05 of its own is enabled. For 1290 x 1000, 1.29 is about
// 0.043 below 4:3 and 0.04 above 5:4, so either suffices. "Others" counts only when none of the
// four named ratios is near, as with 1000 x 1000, where 1.0 is 0.25 away from 5:4.
TEST(PlayerSettings, AspectRatiosFilterTheResolutions)
{
    const AspectCase cases[] = {
        // 1.25 follows "5:4" alone, whatever "Others" says.
        {1280, 1024, Ratios(false, true, false, false, false), true},
        {1280, 1024, Ratios(true, false, true, true, true), false},
        // 1.6 matches 16:10 only: 16:9 is more than 0.05 away.
        {1680, 1050, Ratios(true, true, false, true, true), false},
        {1680, 1050, Ratios(false, false, true, false, false), true},
        // 1.7786 is 16:9.
        {1366, 768, Ratios(false, false, false, true, false), true},
        // 1.29 is near both 4:3 and 5:4: either one offers it.
        {1290, 1000, Ratios(false, true, false, false, false), true},
        {1290, 1000, Ratios(true, false, false, false, false), true},
        {1290, 1000, Ratios(false, false, true, true, true), false},
        // Ratios that match none follow "Others", as does a zero size.
        {1000, 1000, Ratios(true, true, true, true, false), false},
        {1000, 1000, Ratios(false, false, false, false, true), true},
        {0, 0, Ratios(true, true, true, true, false), false},
        {0, 0, Ratios(false, false, false, false, true), true},
        {800, 0, Ratios(true, true, true, true, true), true},
    };
    ObjectHandle<PlayerSettings> settings = CreateManagedObject<PlayerSettings>();
    for (const AspectCase& c : cases)
    {
        // Replaces the whole set, so no flag carries over from the previous case and one settings
        // object serves them all.
        settings->m_SupportedAspectRatios = c.enabled;
        EXPECT_EQ(settings->IsAspectRatioSupported(c.width, c.height), c.offered) << c.width << " x " << c.height;
    }
}

TEST(PlayerSettings, RunInBackgroundSetterMarksTheSettingsDirty)
{
    ObjectHandle<PlayerSettings> settings = CreateManagedObject<PlayerSettings>();
    // The bits are cleared first, or the check at the end could pass on bits set before the setter
    // ran.
    settings->ClearDirtyBits(Object::kDirtyMask);
    settings->SetRunInBackground(true);
    EXPECT_TRUE(settings->GetRunInBackground());
    // Compares with the full mask, so each of the dirty bits has to be set, not just one of them.
    EXPECT_EQ(settings->GetFlagWord() & Object::kDirtyMask, Object::kDirtyMask);
}

// The store is chosen by the current company and product names at each call, so changing a name on
// the live settings object switches to another store at once.
TEST(PlayerSettings, PreferencesLiveUnderTheNamesOfThePlayerSettings)
{
    TemporaryFolder config;
    ScopedEnvironment environment;
    // XDG_CONFIG_HOME is the base folder for per-user configuration on Linux. Pointing it at the
    // temporary folder keeps the test away from the user's real preferences.
    environment.Set("XDG_CONFIG_HOME", config.Path().c_str());

    // Without player settings no store can be opened.
    ASSERT_EQ(GetPlayerSettings(), nullptr);
    EXPECT_FALSE(PlayerPrefsRegistry::SetInt("Score", 5));

    ObjectHandle<PlayerSettings> settings = CreateManagedObject<PlayerSettings>();
    settings->companyName = "Acme";
    settings->productName = "Rocket";
    {
        // Registers the settings for the length of this block.
        ManagerSlotScope slot(ManagerContext::kPlayerSettings, settings.get());
        EXPECT_EQ(GetPlayerSettings(), settings.get());
        EXPECT_TRUE(PlayerPrefsRegistry::SetInt("Score", 42));
        EXPECT_EQ(PlayerPrefsRegistry::GetInt("Score", 0), 42);

        // Another product of the same company has preferences of its own.
        settings->productName = "Other";
        // The fallback of -1 differs from the stored 42, so getting it back shows that the value
        // was not found.
        EXPECT_EQ(PlayerPrefsRegistry::GetInt("Score", -1), -1);
        // With the old name back the value is found again, so the switch did not touch the first
        // store.
        settings->productName = "Rocket";
        EXPECT_EQ(PlayerPrefsRegistry::GetInt("Score", -1), 42);
    }
    // The slot is empty again after the block. The settings object still exists, but without
    // registration the read returns the fallback.
    EXPECT_EQ(PlayerPrefsRegistry::GetInt("Score", -1), -1);
}
} // namespace

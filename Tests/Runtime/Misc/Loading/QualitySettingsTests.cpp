/*
 * Checks how the quality settings choose, store, repair and apply their levels. A level change
 * goes through clamping, saving to the player preferences, dirty marking and handing the texture
 * values to global state, and may request a device reset through the screen manager. Stored
 * settings are read back from data folders written by the tests, where the consistency check must
 * come before the awake step that passes values on. The fixture gives each test its own
 * preferences folder and resets the shared screen and texture state, since both outlive a single
 * test.
 */
#include "Runtime/Misc/Loading/QualitySettings.h"

#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/Graphics/GlobalTextureSettings.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/PlatformDependent/WinPlayer/ScopedEnvironment.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <gtest/gtest.h>

using namespace settings_test;

namespace
{
// Path IDs in the main data are the manager's slot index plus one.
constexpr int kQualitySettingsPathID = ManagerContext::kQualitySettings + 1;
// The key under which the current level is saved. Tests set, delete or look it up directly to tell
// a saved level from a merely current one.
const char* const kPreference = "QuarnGraphicsQuality";

// Preferences in a folder of their own, under the names of a player settings object.
class QualitySettingsTest : public ::testing::Test
{
protected:
    QualitySettingsTest()
    {
        // Redirected before a test touches the preferences, so that they are read from and written
        // to the temporary folder.
        m_Environment.Set("XDG_CONFIG_HOME", m_Config.Path().c_str());
        m_PlayerSettings->companyName = "Acme";
        m_PlayerSettings->productName = "Quality Test";
        GetScreenManager().ClearPendingResolution();
        // No level under test hands on -1, so a value still at -1 later shows that nothing was
        // applied.
        SetAnisotropicFilteringMode(-1);
        SetMasterTextureLimit(-1);
    }
    ~QualitySettingsTest() override
    {
        GetScreenManager().ClearPendingResolution();
        // The saved level goes to this test's folder, before it is removed.
        SavePlayerPrefs();
    }

    // These two values are what a level passes to global state, so comparing them shows that the
    // level was applied and not just selected.
    void ExpectTextureSettingsOf(const QualitySetting& level)
    {
        EXPECT_EQ(GetAnisotropicFilteringMode(), level.anisotropicTextures);
        EXPECT_EQ(GetMasterTextureLimit(), level.textureQuality);
    }

    // The order of these members matters, as they are destroyed in reverse. The slot holds a raw
    // pointer to the player settings and has to go before them, and the folder has to outlast the
    // environment that points to it.
    TemporaryFolder m_Config;
    ScopedEnvironment m_Environment;
    ObjectHandle<PlayerSettings> m_PlayerSettings = CreateManagedObject<PlayerSettings>();
    ManagerSlotScope m_PlayerSettingsSlot{ManagerContext::kPlayerSettings, m_PlayerSettings.get()};
    ObjectHandle<QualitySettings> m_Quality = CreateManagedObject<QualitySettings>();
};

TEST_F(QualitySettingsTest, DefaultsAreSixPlayerLevelsAndGoodIsCurrent)
{
    // Good has index 3, the same number as both default qualities below.
    EXPECT_EQ(m_Quality->GetCurrentIndex(), QualitySettings::kGood);
    EXPECT_EQ(m_Quality->m_DefaultStandaloneQuality, 3);
    EXPECT_EQ(m_Quality->m_DefaultPlexonQuality, 3);

    const QualitySetting& fastest = m_Quality->GetLevel(QualitySettings::kFastest);
    EXPECT_EQ(fastest.blendWeights, 1);
    EXPECT_EQ(fastest.textureQuality, 1);
    const QualitySetting& good = m_Quality->GetLevel(QualitySettings::kGood);
    EXPECT_EQ(good.pixelLightCount, 2);
    EXPECT_EQ(good.shadows, 2);
    EXPECT_EQ(good.shadowResolution, 1);
    EXPECT_EQ(good.shadowCascades, 2);
    EXPECT_EQ(good.shadowDistance, 100.0f);
    EXPECT_EQ(good.anisotropicTextures, 1);
    EXPECT_EQ(good.antiAliasing, 0);
    EXPECT_TRUE(good.softVegetation);
    EXPECT_FALSE(good.syncToVBL);
    const QualitySetting& fantastic = m_Quality->GetLevel(QualitySettings::kFantastic);
    EXPECT_EQ(fantastic.pixelLightCount, 4);
    EXPECT_EQ(fantastic.shadowCascades, 4);
    EXPECT_EQ(fantastic.shadowDistance, 300.0f);
    EXPECT_EQ(fantastic.antiAliasing, 2);
    const QualitySetting& plexon = m_Quality->GetLevel(QualitySettings::kPlexon);
    EXPECT_EQ(plexon.shadowDistance, 150.0f);
    EXPECT_EQ(plexon.antiAliasing, 2);
}

TEST_F(QualitySettingsTest, LevelsRoundTripThroughMainDataInTheirStoredOrder)
{
    // Both defaults are moved away from their initial 3, to different values, so neither a skipped
    // field nor a swapped pair would go unnoticed.
    m_Quality->m_DefaultStandaloneQuality = 4;
    m_Quality->m_DefaultPlexonQuality = 1;
    QualitySetting& simple = m_Quality->GetLevel(QualitySettings::kSimple);
    simple.pixelLightCount = 7;
    simple.shadowDistance = 12.5f;
    // The two flags are opposite here and the other way round in the last level, so exchanging
    // them while writing or reading would show.
    simple.softVegetation = true;
    simple.syncToVBL = false;
    QualitySetting& plexon = m_Quality->GetLevel(QualitySettings::kPlexon);
    plexon.syncToVBL = true;
    plexon.softVegetation = false;
    plexon.antiAliasing = 8;

    TemporaryFolder folder;
    const std::string mainData = WriteMainData(folder, {{m_Quality.get(), kQualitySettingsPathID}});
    ObjectHandle<QualitySettings> read = ReadStoredObject<QualitySettings>(mainData, kQualitySettingsPathID);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_DefaultStandaloneQuality, 4);
    EXPECT_EQ(read->m_DefaultPlexonQuality, 1);
    EXPECT_EQ(read->GetLevel(QualitySettings::kSimple).pixelLightCount, 7);
    EXPECT_EQ(read->GetLevel(QualitySettings::kSimple).shadowDistance, 12.5f);
    EXPECT_TRUE(read->GetLevel(QualitySettings::kSimple).softVegetation);
    EXPECT_FALSE(read->GetLevel(QualitySettings::kSimple).syncToVBL);
    EXPECT_TRUE(read->GetLevel(QualitySettings::kPlexon).syncToVBL);
    EXPECT_FALSE(read->GetLevel(QualitySettings::kPlexon).softVegetation);
    EXPECT_EQ(read->GetLevel(QualitySettings::kPlexon).antiAliasing, 8);

    // The type tree describes the stored layout, so renaming, reordering or retyping a field fails
    // here even when writing and reading still agree with each other.
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    m_Quality->VirtualTransfer(builder);
    EXPECT_EQ(tree.typeName, "QualitySettings");
    EXPECT_EQ(tree.version, 2);
    std::vector<std::string> fields;
    // Joins name and type into one string, so a single comparison covers names, types and order.
    for (const TypeTree& field : tree.children)
        fields.push_back(field.m_Name + ":" + field.typeName);
    EXPECT_EQ(fields, (std::vector<std::string>{"m_DefaultStandaloneQuality:int", "m_DefaultPlexonQuality:int",
                                                "m_EditorQuality:int", "Fastest:QualitySetting", "Fast:QualitySetting",
                                                "Simple:QualitySetting", "Good:QualitySetting",
                                                "Beautiful:QualitySetting", "Fantastic:QualitySetting",
                                                "Plexon:QualitySetting"}));
    // Compares the low twelve bits of the flags. The last level differs from the others' example
    // below by the lowest bit, 0x801 against 0x800.
    EXPECT_EQ(FindTypeTreeNode(tree, "Plexon")->fieldFlags & 0xFFF, 0x801u);
    EXPECT_EQ(FindTypeTreeNode(tree, "Good")->fieldFlags & 0xFFF, 0x800u);

    std::vector<std::string> levelFields;
    for (const TypeTree& field : FindTypeTreeNode(tree, "Good")->children)
        levelFields.push_back(field.m_Name);
    EXPECT_EQ(levelFields, (std::vector<std::string>{"pixelLightCount", "shadows", "shadowResolution", "shadowCascades",
                                                     "shadowDistance", "blendWeights", "textureQuality",
                                                     "anisotropicTextures", "antiAliasing", "softVegetation",
                                                     "syncToVBL"}));
    // The alignment flag sits on the last field of a level, after the two adjacent booleans.
    EXPECT_NE(FindTypeTreeNode(tree, "Good.syncToVBL")->fieldFlags & kAlignBytesFieldFlag, 0u);
}

TEST_F(QualitySettingsTest, TheSavedLevelIsClampedToThePlayerLevels)
{
    // Player levels run from 0 to 5. A stored 6 becomes 5 although a level with that index exists,
    // since it is not one a player can select. The cases start from 3 and go to 5, 0, 5, 2 and 5,
    // so each one has to change the level and cannot pass on what the previous case left.
    const std::pair<int, int> cases[] = {{9, 5}, {-2, 0}, {6, 5}, {2, 2}, {5, 5}};
    for (const auto& [stored, current] : cases)
    {
        ASSERT_TRUE(PlayerPrefsRegistry::SetInt(kPreference, stored));
        m_Quality->LoadQualityLevelFromPrefs();
        EXPECT_EQ(m_Quality->GetCurrentIndex(), current) << stored;
        ExpectTextureSettingsOf(m_Quality->GetLevel(current));
    }
}

TEST_F(QualitySettingsTest, WithoutASavedLevelTheLoadedOneStays)
{
    // A value of its own, so that the texture limit at the end can be traced to this level.
    m_Quality->GetLevel(QualitySettings::kBeautiful).textureQuality = 2;
    m_Quality->SetQualityLevel(QualitySettings::kBeautiful, false);
    // Selecting the level above has saved it. Without removing the key, the awake step would find
    // a saved level and the test would not cover the missing one.
    PlayerPrefsRegistry::DeleteKey(kPreference);
    // Wipes what the selection already applied, so the 2 expected below has to come from the awake
    // step.
    SetMasterTextureLimit(-1);

    m_Quality->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(m_Quality->GetCurrentIndex(), QualitySettings::kBeautiful);
    EXPECT_EQ(GetMasterTextureLimit(), 2);
}

TEST_F(QualitySettingsTest, SettingTheCurrentLevelAgainChangesNothing)
{
    // Creating the object may leave it marked, so the bits are cleared before the call that must
    // not set them.
    m_Quality->ClearDirtyBits(Object::kDirtyMask);
    // Asks for expensive changes as well, to show that an unchanged level stops the work before
    // saving, marking or applying.
    m_Quality->SetQualityLevel(QualitySettings::kGood, true);
    EXPECT_FALSE(PlayerPrefsRegistry::HasKey(kPreference));
    EXPECT_EQ(m_Quality->GetFlagWord() & Object::kDirtyMask, 0u);
    EXPECT_EQ(GetMasterTextureLimit(), -1);

    // Out-of-range requests clamp to the present level as well.
    m_Quality->SetQualityLevel(QualitySettings::kFantastic, false);
    m_Quality->ClearDirtyBits(Object::kDirtyMask);
    PlayerPrefsRegistry::DeleteKey(kPreference);
    // Index 6 is clamped to 5, which is already current. The comparison therefore has to use the
    // clamped index; with the requested one, the key would be written again.
    m_Quality->SetQualityLevel(QualitySettings::kPlexon, false);
    EXPECT_EQ(m_Quality->GetCurrentIndex(), QualitySettings::kFantastic);
    EXPECT_FALSE(PlayerPrefsRegistry::HasKey(kPreference));
}

TEST_F(QualitySettingsTest, ANewLevelIsSavedAppliedAndMarksTheSettingsDirty)
{
    m_Quality->ClearDirtyBits(Object::kDirtyMask);
    // The request of -4 is clamped to 0, which differs from the initial 3 and so counts as a real
    // change.
    m_Quality->SetQualityLevel(-4, false);
    EXPECT_EQ(m_Quality->GetCurrentIndex(), QualitySettings::kFastest);
    // The fallback of -1 separates a missing key from a saved level 0.
    EXPECT_EQ(PlayerPrefsRegistry::GetInt(kPreference, -1), 0);
    EXPECT_EQ(m_Quality->GetFlagWord() & Object::kDirtyMask, Object::kDirtyMask);
    ExpectTextureSettingsOf(m_Quality->GetLevel(QualitySettings::kFastest));
}

TEST_F(QualitySettingsTest, OnlyExpensiveChangesOfMultisamplingOrSyncResetTheDevice)
{
    ScreenManager& screen = GetScreenManager();
    // Good to Beautiful raises anti-aliasing from 0 to 2: the script property asks for a reset.
    m_Quality->SetQualityLevel(QualitySettings::kBeautiful, true);
    EXPECT_TRUE(screen.HasPendingResolution());
    // The reset is requested as a resolution change to the present size, mode and refresh rate, so
    // the device is rebuilt without a visible change of format.
    EXPECT_EQ(screen.GetPendingWidth(), screen.GetWidth());
    EXPECT_EQ(screen.GetPendingHeight(), screen.GetHeight());
    EXPECT_EQ(screen.IsPendingFullScreen(), screen.IsFullScreen());
    EXPECT_EQ(screen.GetPendingRefreshRate(), screen.GetRefreshRate());

    // The same step by increasing the level does not.
    screen.ClearPendingResolution();
    m_Quality->SetQualityLevel(QualitySettings::kGood, false);
    // From 3 to 4, the same anti-aliasing change as before, but without permission for expensive
    // changes.
    m_Quality->SetQualityLevel(m_Quality->GetCurrentIndex() + 1, false);
    EXPECT_EQ(m_Quality->GetCurrentIndex(), QualitySettings::kBeautiful);
    EXPECT_FALSE(screen.HasPendingResolution());

    // Beautiful to Fantastic keeps anti-aliasing and sync.
    m_Quality->SetQualityLevel(QualitySettings::kFantastic, true);
    EXPECT_FALSE(screen.HasPendingResolution());

    // A change of vertical sync alone is enough.
    m_Quality->GetLevel(QualitySettings::kFast).syncToVBL = true;
    m_Quality->SetQualityLevel(QualitySettings::kFastest, true);
    // Drops whatever the step down from the top level asked for, leaving just the next step to be
    // measured.
    screen.ClearPendingResolution();
    m_Quality->SetQualityLevel(QualitySettings::kFast, true);
    EXPECT_TRUE(screen.HasPendingResolution());

    // Scene loads apply the level without a previous one.
    screen.ClearPendingResolution();
    // The current level was applied when it was selected, so the limit is reset to prove that the
    // call below applies it again.
    SetMasterTextureLimit(-1);
    // The -1 stands for no previous level. There is nothing to compare anti-aliasing or sync with,
    // so no reset is requested.
    m_Quality->ApplySettings(-1, false);
    EXPECT_FALSE(screen.HasPendingResolution());
    ExpectTextureSettingsOf(m_Quality->GetCurrent());
}

TEST_F(QualitySettingsTest, ConsistencyCheckClampsEveryLevel)
{
    for (int level = 0; level < QualitySettings::kLevelCount; ++level)
    {
        QualitySetting& setting = m_Quality->GetLevel(level);
        // The values follow the field order of the type tree: light count -3, shadows 5,
        // resolution -1, cascades 9, distance -7, blend weights 3, texture quality 4, anisotropic
        // mode -1 and anti-aliasing 16. Most lie just outside one end of their range.
        setting = QualitySetting{-3, 5, -1, 9, -7.0f, 3, 4, -1, 16, true, true};
    }
    // Blend weights can be 1, 2 or 4. The levels cover a value between two of them, where 3
    // becomes 2, one above the range, where 7 becomes 4, and one below it, where 0 becomes 1.
    m_Quality->GetLevel(1).blendWeights = 7;
    m_Quality->GetLevel(2).blendWeights = 0;
    // This level tests the opposite end of each range: shadows -1 becomes 0, resolution 3 becomes
    // 2, cascades 0 become 1, texture quality -2 becomes 0 and anisotropic mode 4 becomes 3.
    m_Quality->GetLevel(3).shadows = -1;
    m_Quality->GetLevel(3).shadowResolution = 3;
    m_Quality->GetLevel(3).shadowCascades = 0;
    m_Quality->GetLevel(3).textureQuality = -2;
    m_Quality->GetLevel(3).anisotropicTextures = 4;
    // Made current before the check, to show below that repairing the values does not move the
    // selection.
    m_Quality->SetQualityLevel(QualitySettings::kFantastic, false);

    m_Quality->CheckConsistency();
    for (int level = 0; level < QualitySettings::kLevelCount; ++level)
    {
        const QualitySetting& setting = m_Quality->GetLevel(level);
        EXPECT_EQ(setting.pixelLightCount, 0) << level;
        // The check leaves shadow distance and anti-aliasing as they are, even a negative
        // distance.
        EXPECT_EQ(setting.shadowDistance, -7.0f) << level;
        EXPECT_EQ(setting.antiAliasing, 16) << level;
        if (level == 3)
            continue;
        EXPECT_EQ(setting.shadows, 2) << level;
        EXPECT_EQ(setting.shadowResolution, 0) << level;
        EXPECT_EQ(setting.shadowCascades, 4) << level;
        EXPECT_EQ(setting.textureQuality, 3) << level;
        EXPECT_EQ(setting.anisotropicTextures, 0) << level;
    }
    EXPECT_EQ(m_Quality->GetLevel(0).blendWeights, 2);
    EXPECT_EQ(m_Quality->GetLevel(1).blendWeights, 4);
    EXPECT_EQ(m_Quality->GetLevel(2).blendWeights, 1);
    const QualitySetting& good = m_Quality->GetLevel(3);
    EXPECT_EQ(good.shadows, 0);
    EXPECT_EQ(good.shadowResolution, 2);
    EXPECT_EQ(good.shadowCascades, 1);
    EXPECT_EQ(good.textureQuality, 0);
    EXPECT_EQ(good.anisotropicTextures, 3);
    EXPECT_EQ(m_Quality->GetCurrentIndex(), QualitySettings::kFantastic);
}

TEST_F(QualitySettingsTest, StoredValuesOutOfRangeAreRepairedAfterLoad)
{
    // The stored current level, 6, lies one past the last player level. The other values are blend
    // weights between and above the permitted ones, and a cascade count below its minimum of 1.
    const nlohmann::ordered_json description = {
        {"files",
         {{"mainData",
           {{"objects",
             {{{"pathID", kQualitySettingsPathID},
               {"class", "QualitySettings"},
               {"values",
                {{"m_EditorQuality", 6},
                 {"Fast", {{"blendWeights", 3}}},
                 {"Good", {{"blendWeights", 7}, {"shadowCascades", 0}}}}}}}}}}}}};
    TemporaryFolder folder;
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path(), error)) << error;

    ObjectHandle<QualitySettings> read = ReadStoredObject<QualitySettings>(folder / "mainData", kQualitySettingsPathID);
    ASSERT_NE(read, nullptr);
    // Repair comes first, because the awake step hands values of the current level on.
    read->CheckConsistency();
    read->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(read->GetLevel(QualitySettings::kFast).blendWeights, 2);
    EXPECT_EQ(read->GetLevel(QualitySettings::kGood).blendWeights, 4);
    EXPECT_EQ(read->GetLevel(QualitySettings::kGood).shadowCascades, 1);
    // The unused level never becomes current.
    EXPECT_EQ(read->GetCurrentIndex(), QualitySettings::kFantastic);
}

// Loaded through the persistent manager, the settings are repaired before their awake
// hands the current level's texture values on.
TEST_F(QualitySettingsTest, LoadingRepairsTheValuesBeforeTheyAreHandedOn)
{
    // The bad values sit in the level that becomes current once the stored 9 is clamped to 5, so
    // they are the ones that reach global state.
    const nlohmann::ordered_json description = {
        {"files",
         {{"mainData",
           {{"objects",
             {{{"pathID", kQualitySettingsPathID},
               {"class", "QualitySettings"},
               {"values",
                {{"m_EditorQuality", 9},
                 {"Fantastic", {{"textureQuality", 7}, {"anisotropicTextures", -4}, {"shadows", 5}}}}}}}}}}}}};
    TemporaryFolder folder;
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path(), error)) << error;
    // Makes the temporary folder the base, so the manager can be given the bare file name.
    BaseFolderScope base(folder.Path());
    PlayerPersistentManager manager;

    Object* loaded = manager.LoadObject(manager.InstanceIDForPathAndFileID("mainData", kQualitySettingsPathID));
    ASSERT_NE(loaded, nullptr);
    ObjectHandle<QualitySettings> read(static_cast<QualitySettings*>(loaded));
    EXPECT_EQ(read->GetCurrentIndex(), QualitySettings::kFantastic);
    const QualitySetting& current = read->GetLevel(QualitySettings::kFantastic);
    EXPECT_EQ(current.textureQuality, 3);
    EXPECT_EQ(current.anisotropicTextures, 0);
    EXPECT_EQ(current.shadows, 2);
    // Checks global state as well as the object. If the awake step ran before the repair, the
    // unrepaired 7 and -4 would have been handed on, even though the level itself would look right
    // afterwards.
    EXPECT_EQ(GetMasterTextureLimit(), 3);
    EXPECT_EQ(GetAnisotropicFilteringMode(), 0);
}

TEST_F(QualitySettingsTest, ScriptSettersChangeTheCurrentLevelAndMarkItDirty)
{
    // The setters take no level and act on the current one, so a level other than the default is
    // selected first. Selecting it marks the object dirty, which is why the bits are cleared next.
    m_Quality->SetQualityLevel(QualitySettings::kSimple, false);
    m_Quality->ClearDirtyBits(Object::kDirtyMask);
    m_Quality->SetPixelLightCount(6);
    // Three cascades lie within the range of 1 to 4 and are kept as given, not rounded to a power
    // of two.
    m_Quality->SetShadowCascades(3);
    m_Quality->SetShadowDistance(42.0f);
    m_Quality->SetSoftVegetation(true);
    EXPECT_EQ(m_Quality->GetFlagWord() & Object::kDirtyMask, Object::kDirtyMask);

    const QualitySetting& simple = m_Quality->GetLevel(QualitySettings::kSimple);
    EXPECT_EQ(simple.pixelLightCount, 6);
    EXPECT_EQ(simple.shadowCascades, 3);
    EXPECT_EQ(simple.shadowDistance, 42.0f);
    EXPECT_TRUE(simple.softVegetation);
    // The level that was current at the start still has its default of 2, so the setters did not
    // write to it.
    EXPECT_EQ(m_Quality->GetLevel(QualitySettings::kGood).pixelLightCount, 2);
}
} // namespace

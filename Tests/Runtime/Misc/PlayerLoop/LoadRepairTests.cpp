// Settings stored out of range are repaired when the engine's start loads them, before
// anything is handed on from them.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/GlobalTextureSettings.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"
#include "Tests/Runtime/Misc/PlayerLoop/StartupTestSupport.h"

#include <gtest/gtest.h>

using namespace startup_test;

namespace
{
class LoadRepairTest : public EngineStartTest
{
};
} // namespace

TEST_F(LoadRepairTest, StoredSettingsOutOfRangeAreRepairedBeforeTheyAreHandedOn)
{
    // Every level is damaged, so the outcome does not depend on which level is current. Values
    // leave the range on both sides: 9 should come back as 3, -3 as 0 and 12 as 4.
    const ManagerChange damage = [](int slot, Object& manager) {
        if (slot == ManagerContext::kQualitySettings)
        {
            auto& quality = static_cast<QualitySettings&>(manager);
            for (int level = 0; level < QualitySettings::kLevelCount; ++level)
            {
                quality.GetLevel(level).textureQuality = 9;
                quality.GetLevel(level).anisotropicTextures = -3;
                quality.GetLevel(level).shadowCascades = 12;
            }
        }
        if (slot == ManagerContext::kPlayerSettings)
            static_cast<PlayerSettings&>(manager).companyName.clear();
    };
    WriteGameData(DataFolder(), MainDataOptions(), ManagerPreparer(), damage);
    // The checks at the end expect 3 and 0, not -1, so they rely on the load to set both globals.
    SetMasterTextureLimit(-1);
    SetAnisotropicFilteringMode(-1);
    ASSERT_EQ(PreloadGlobalManagers("mainData"), "");
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");

    auto* quality = dynamic_cast<QualitySettings*>(Slot(ManagerContext::kQualitySettings));
    ASSERT_NE(quality, nullptr);
    // A default manager would hold valid values without a repair, so the checks below mean
    // something only for one read from the file.
    ASSERT_TRUE(quality->IsPersistent()) << "read from the file";
    for (int level = 0; level < QualitySettings::kLevelCount; ++level)
    {
        EXPECT_EQ(quality->GetLevel(level).textureQuality, 3) << level;
        EXPECT_EQ(quality->GetLevel(level).anisotropicTextures, 0) << level;
        EXPECT_EQ(quality->GetLevel(level).shadowCascades, 4) << level;
    }
    // The globals hold the repaired 3 and 0 instead of the stored 9 and -3, so the repair came
    // before the hand-over.
    EXPECT_EQ(GetMasterTextureLimit(), 3);
    EXPECT_EQ(GetAnisotropicFilteringMode(), 0);

    auto* settings = dynamic_cast<PlayerSettings*>(Slot(ManagerContext::kPlayerSettings));
    ASSERT_NE(settings, nullptr);
    // The name was cleared in the stored data, and an empty name is replaced by the default.
    EXPECT_EQ(settings->companyName, "YourCompanyName");
}

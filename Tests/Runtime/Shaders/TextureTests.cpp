/*
 * Checks the process-wide texture settings: the master size limit, the anisotropic filtering mode
 * and the anisotropy limits. Each test changes a setting through its static setter, then looks at
 * the effect on textures it has created, either in their reload counters or in the parameter calls
 * recorded by the test device. Setting a value that is already in force must cause no work.
 */
#include "Runtime/Graphics/GlobalTextureSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
typedef GraphicsTest TextureTest;

TEST_F(TextureTest, MasterTextureLimitIsStoredAndReloadsEveryTextureOnlyWhenItChanges)
{
    TestTexture* a = Create<TestTexture>();
    TestTexture* b = Create<TestTexture>();
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);

    Texture::SetMasterTextureLimit(2);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);
    EXPECT_EQ(GetMasterTextureLimit(), 2);
    EXPECT_EQ(a->reloads, 1);
    EXPECT_EQ(b->reloads, 1);

    Texture::SetMasterTextureLimit(2);
    EXPECT_EQ(a->reloads, 1);

    // A second real change, which also returns the limit to its initial 0. The count of 2 covers
    // both changes and shows that the repeated call added nothing.
    Texture::SetMasterTextureLimit(0);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);
    EXPECT_EQ(b->reloads, 2);
}

TEST_F(TextureTest, AnisotropicModeBoundsEveryTexturesAnisotropy)
{
    // Mode 2 raises low values to 9 and keeps higher ones, so 1 gives 9 and 12 stays. Mode 0
    // forces 1. Mode 1 keeps the texture's own value up to 16, so 32 gives 16.
    const struct
    {
        int mode;
        int filterMode;
        int aniso;
        int expected;
    } cases[] = {
        {2, 1, 1, 9},  {2, 1, 12, 12}, {0, 1, 8, 1}, {1, 1, 8, 8}, {1, 2, 32, 16},
        {7, 1, 32, 16}, // other modes act as 1
        {2, 0, 4, 1},   // point filtering never samples anisotropically
    };
    TestTexture* texture = Create<TestTexture>();
    // Never entered in knownTextures. It carries the same settings as the other texture, so a
    // second recorded call could only come from the missing registration check.
    TestTexture* unknown = Create<TestTexture>();
    m_Device->knownTextures.insert(texture->GetTextureID());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " filter " << c.filterMode << " aniso " << c.aniso);
        texture->GetSettings().m_FilterMode = c.filterMode;
        texture->GetSettings().m_Aniso = c.aniso;
        unknown->GetSettings() = texture->GetSettings();
        // From another mode, so that each case is a change.
        Texture::SetAnisotropicFilteringMode(c.mode == 1 ? 0 : 1);
        // Forgets the calls made by the preparatory switch, leaving only those of the mode under
        // test.
        m_Device->RemoveCalls("SetTextureParams");
        Texture::SetAnisotropicFilteringMode(c.mode);
        EXPECT_EQ(Texture::GetAnisotropicFilteringMode(), c.mode);
        // The device hears of the texture it knows only.
        ASSERT_EQ(m_Device->TextureParams().size(), 1u);
        EXPECT_EQ(m_Device->TextureParams()[0],
                  (TextureParamsCall{texture->GetTextureID(), 2, c.filterMode, 0, c.expected, false}));
    }

    m_Device->RemoveCalls("SetTextureParams");
    Texture::SetAnisotropicFilteringMode(Texture::GetAnisotropicFilteringMode());
    EXPECT_TRUE(m_Device->TextureParams().empty());
}

TEST_F(TextureTest, OutOfRangeAnisotropyLimitsAreReportedAndKept)
{
    // Both values lie just outside the range 1 to 16. Each gets its own message, and neither is
    // clamped.
    TextureSettings::SetAnisoLimits(0, 17);
    EXPECT_EQ(TextureSettings::GetUserMinAniso(), 0);
    EXPECT_EQ(TextureSettings::GetUserMaxAniso(), 17);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"gUserMinAniso < 1", "gUserMaxAniso > 16"}));
}
} // namespace

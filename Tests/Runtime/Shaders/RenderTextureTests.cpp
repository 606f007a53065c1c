/*
 * Follows a render texture from its description, through the device surface made for it, to its
 * release. Setters fill in the description, Create checks it and asks the device for a surface,
 * SetActive creates on demand and switches the target, and Release or ReleaseAll gives surfaces
 * back. The active target, the enabled switch, the device capabilities and the screen manager are
 * global state. Results are read from the fixture's device, which records viewports and surfaces,
 * and from the collected messages.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// The shared fixture is enough here; the alias gives the tests their own suite name.
typedef GraphicsTest RenderTextureTest;

TEST_F(RenderTextureTest, StartsAsAnUncreatedClampedRectangleOfTheDefaultDescription)
{
    RenderTexture* texture = Create<RenderTexture>();
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_EQ(texture->GetColorFormat(), 0);
    EXPECT_EQ(texture->GetDepthFormat(), 2);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    EXPECT_FALSE(texture->IsCreated());
    // 256 x 256 still counts as a rectangle, because the dimension follows the power-of-two flag
    // and not the size. A later test sets that flag on a 128 x 128 texture and gets 2.
    EXPECT_EQ(texture->GetDimension(), 5);

    // Its stored form, in order.
    TypeTree tree;
    BuildTypeTree(*texture, tree, 0);
    EXPECT_EQ(tree.typeName, "RenderTexture");
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.children)
        fields.push_back(child.m_Name);
    // Both names and order matter: streamed data is read back in this order, and reading by type
    // tree finds fields by name.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name", "m_Width", "m_Height", "m_DepthFormat", "m_ColorFormat",
                                                "m_IsPowerOfTwo", "m_IsCubemap", "m_MipMap", "m_TextureSettings"}));
}

TEST_F(RenderTextureTest, CreateChecksTheDescriptionAgainstTheDevice)
{
    // The device's limit is 2048. Power-of-two textures halve both sides until they fit: 4096 x
    // 1024 becomes 2048 x 512 in one step. 8 x 8192 needs two steps, but its width stops at 4
    // instead of reaching 2. Without the flag, 4096 x 1024 is refused, not shrunk.
    const struct
    {
        bool powerOfTwo;
        int width;
        int height;
        bool cubemap;
        // Makes the device itself refuse a description that passes the checks, which gives the
        // message without a reason.
        bool deviceRefuses;
        const char* message; // null when the texture is created
        // Compared for created textures alone; rows that fail leave both sizes at 0.
        int createdWidth;
        int createdHeight;
    } cases[] = {
        {true, 300, 100, false, false, "RenderTexture.Create failed: width or height is not a power of two", 0, 0},
        {false, 0, 10, false, false, "RenderTexture.Create failed: width & height must be larger than 0", 0, 0},
        {true, 256, 128, true, false,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height", 0, 0},
        {false, 4096, 1024, false, false,
         "RenderTexture.Create failed: width and height must be smaller than max Render Texture Size", 0, 0},
        {false, 100, 50, false, true, "RenderTexture.Create failed", 0, 0},
        // Power-of-two textures shrink to the device's largest size.
        {true, 4096, 1024, false, false, nullptr, 2048, 512},
        {true, 8, 8192, false, false, nullptr, 4, 2048},
        {true, 64, 64, true, false, nullptr, 64, 64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        RenderTexture* texture = Create<RenderTexture>();
        // The setters must come before Create, since a created texture refuses most changes. They
        // accept even a zero size; judging it is left to Create.
        texture->SetIsPowerOfTwo(c.powerOfTwo);
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        texture->SetIsCubemap(c.cubemap);
        // Set for each row, so the refusal asked for by one row does not reach the next.
        m_Device->refuseRenderTextures = c.deviceRefuses;
        // Drops what earlier rows logged, so the comparison below sees this row's messages alone.
        Messages().clear();
        EXPECT_EQ(texture->Create(), c.message == nullptr);
        EXPECT_EQ(texture->IsCreated(), c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
            continue;
        }
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(texture->GetWidth(), c.createdWidth);
        EXPECT_EQ(texture->GetHeight(), c.createdHeight);
        // The texture and its surface must agree on the device texture ID.
        EXPECT_EQ(m_Device->SurfaceTextureID(texture->GetSurface()), texture->GetTextureID());
    }
}

TEST_F(RenderTextureTest, WithoutRenderTexturesNothingIsCreatedAndTheScreenStaysTheTarget)
{
    RenderTexture* texture = Create<RenderTexture>();
    // The capability is a global, so it is switched back on below before the enabled switch is
    // tested by itself.
    gGraphicsCaps.hasRenderToTexture = false;
    EXPECT_FALSE(texture->Create());
    // The texture cannot be created, so the request leaves the screen, reported as null, as the
    // target.
    RenderTexture::SetActive(texture, -1, 0);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    gGraphicsCaps.hasRenderToTexture = true;

    RenderTexture::SetEnabled(false);
    EXPECT_FALSE(RenderTexture::IsEnabled());
    EXPECT_FALSE(texture->Create());
    // Missing support and the disabled switch both make Create fail quietly, unlike a bad
    // description, which logs a message.
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(m_Device->surfaces.empty());
}

// A window of a fixed client size.
class FixedScreen : public ScreenManager
{
public:
    FixedScreen(int width, int height) : m_ClientWidth(width), m_ClientHeight(height) {}

protected:
    // Supplies the size the screen manager works with, so the tests need no real window.
    void GetClientSize(int& width, int& height) const override
    {
        width = m_ClientWidth;
        height = m_ClientHeight;
    }

private:
    int m_ClientWidth;
    int m_ClientHeight;
};

TEST_F(RenderTextureTest, SetActiveCreatesOnDemandAndLeavesAnActiveTargetAlone)
{
    RenderTexture* texture = Create<RenderTexture>();
    texture->SetWidth(64);
    texture->SetHeight(32);
    // Nothing has called Create yet, so SetActive has to make the surface before it can bind it.
    RenderTexture::SetActive(texture, -1, 0);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), texture);
    EXPECT_EQ(m_Device->active, texture->GetSurface());
    EXPECT_EQ(m_Device->Viewports(), (std::vector<std::vector<int>>{{0, 0, 64, 32}}));
    // This device counts rows from the top: textures are drawn upside down.
    EXPECT_TRUE(m_Device->invertProjection);

    // The texture is already the target, so no second viewport is recorded.
    RenderTexture::SetActive(texture, -1, 0);
    EXPECT_EQ(m_Device->Viewports().size(), 1u);

    // The screen takes the render manager's window rectangle, which fills the screen.
    FixedScreen screen(800, 600);
    // The screen is a local object; the global pointer is put back to null as soon as the switch
    // is done.
    SetScreenManager(&screen);
    m_RenderManager->SetWindowRect(Rectf{0, 0, 800, 600});
    RenderTexture::SetActive(nullptr, -1, 0);
    SetScreenManager(nullptr);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    // Window and screen are both 600 rows high, so flipping leaves the vertical offset at 600 -
    // 600 = 0.
    EXPECT_EQ(m_Device->Viewports().back(), (std::vector<int>{0, 0, 800, 600}));
    EXPECT_FALSE(m_Device->invertProjection);

    // Flag bit 0 keeps the viewport.
    RenderTexture::SetActive(texture, -1, 1);
    // The count stays at 2, one for the texture and one for the screen, although the target has
    // changed again.
    EXPECT_EQ(m_Device->Viewports().size(), 2u);
}

TEST_F(RenderTextureTest, TheScreensViewportIsFlippedForDevicesThatCountRowsFromTheTop)
{
    // The screen is 100 rows higher than the window, so a flipped viewport differs from an
    // unflipped one.
    FixedScreen screen(800, 700);
    SetScreenManager(&screen);
    RenderTexture* texture = Create<RenderTexture>();
    m_RenderManager->SetWindowRect(Rectf{0, 0, 800, 600});
    // Moves the target away from the screen, so that going back is a real change and sets a
    // viewport.
    RenderTexture::SetActive(texture, -1, 0);
    // This device counts rows from the top: the 600 rows of the window sit at the bottom
    // of the 700-row screen, 100 rows down from its top.
    RenderTexture::SetActive(nullptr, -1, 0);
    EXPECT_EQ(m_Device->Viewports().back(), (std::vector<int>{0, 100, 800, 600}));
    SetScreenManager(nullptr);
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureReportsItAndForgetsIt)
{
    RenderTexture* texture = Create<RenderTexture>();
    RenderTexture::SetActive(texture, -1, 0);
    // Releasing the current target is allowed but logged; the active texture becomes null and the
    // surface is destroyed once.
    texture->Release();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"});
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(m_Device->destroyedSurfaces, 1);
}

TEST_F(RenderTextureTest, ReleaseAllTargetsTheScreenAndFreesEverySurface)
{
    // Three states are covered: created but idle, active, and without a surface.
    RenderTexture* first = Create<RenderTexture>();
    RenderTexture* second = Create<RenderTexture>();
    RenderTexture* uncreated = Create<RenderTexture>();
    ASSERT_TRUE(first->Create());
    // Also creates the second texture's surface, as it has none yet.
    RenderTexture::SetActive(second, -1, 0);

    RenderTexture::ReleaseAll();
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(m_Device->active, nullptr);
    EXPECT_FALSE(first->IsCreated());
    EXPECT_FALSE(second->IsCreated());
    EXPECT_FALSE(uncreated->IsCreated());
    EXPECT_TRUE(m_Device->surfaces.empty());
    // Two surfaces existed, so two are destroyed; the uncreated texture adds none.
    EXPECT_EQ(m_Device->destroyedSurfaces, 2);
    // The screen became the target first, so nothing active was released.
    EXPECT_TRUE(Messages().empty());

    // Released textures are made again when next used.
    RenderTexture::SetActive(first, -1, 0);
    EXPECT_TRUE(first->IsCreated());
}

TEST_F(RenderTextureTest, DescriptionIsFixedWhileCreatedExceptPowerOfTwo)
{
    RenderTexture* texture = Create<RenderTexture>();
    texture->SetWidth(128);
    texture->SetHeight(128);
    ASSERT_TRUE(texture->Create());
    // Each of the five setters asks for a changed value, logs one message and leaves the
    // description as it was. Width and height report separately, so the resizing message appears
    // twice.
    texture->SetWidth(64);
    texture->SetHeight(64);
    texture->SetDepthFormat(0);
    texture->SetColorFormat(1);
    texture->SetIsCubemap(true);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Resizing of render texture that is loaded not supported!",
                                                    "Resizing of render texture that is loaded not supported!",
                                                    "Setting depth of render texture that is loaded not supported!",
                                                    "Changing format of render texture that is loaded not supported!",
                                                    "Setting cubemap mode of render texture that is loaded not supported!"}));
    EXPECT_EQ(texture->GetWidth(), 128);
    EXPECT_EQ(texture->GetDepthFormat(), 2);
    EXPECT_EQ(texture->GetColorFormat(), 0);
    EXPECT_FALSE(texture->GetIsCubemap());

    // Without mip-mapped render textures the request is false, which is no change.
    Messages().clear();
    texture->SetMipMap(true);
    EXPECT_FALSE(texture->GetMipMap());
    EXPECT_TRUE(Messages().empty());

    // Power-of-two makes the surface again.
    RenderTextureHandle before = texture->GetSurface();
    // Replaces the surface instead of refusing: one is destroyed, one is left, and the dimension
    // changes from rectangle to 2. The 128 x 128 size is already a power of two, so creating it
    // again succeeds.
    texture->SetIsPowerOfTwo(true);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(texture->GetDimension(), 2);
    EXPECT_EQ(m_Device->destroyedSurfaces, 1);
    EXPECT_EQ(m_Device->surfaces.size(), 1u);
    (void)before;
}

TEST_F(RenderTextureTest, AwakeAfterLoadMakesTheDescriptionConsistent)
{
    // With the power-of-two flag, sizes go to the nearest power, and ties go up: 300 to 256, 100
    // to 128, 5 to 4, 12 to 16. A cube map's height follows its width, so 256 x 128 becomes 256 x
    // 256. Without the flag, 0 and -5 are raised to 1. The power nearest to 0x7d7d002c would be
    // 2^31, which a signed int cannot hold, so it ends at 2^30.
    const struct
    {
        bool powerOfTwo;
        bool cubemap;
        int colorFormat;
        int width;
        int height;
        int wrapMode;
        int expectedWidth;
        int expectedHeight;
        // Wrap mode becomes 1, clamp, without the power-of-two flag or with the depth colour
        // format; the other rows keep 0.
        int expectedWrap;
    } cases[] = {
        {true, false, 0, 300, 100, 0, 256, 128, 0},
        {true, false, 0, 3, 6, 0, 4, 8, 0},
        {true, false, 0, 5, 12, 0, 4, 16, 0},
        {true, true, 0, 256, 128, 0, 256, 256, 0},
        {false, false, 0, 0, -5, 0, 1, 1, 1},
        {true, false, RenderTexture::kDepthColorFormat, 64, 64, 0, 64, 64, 1},
        // Sizes from damaged data stop at 2^30 instead of overflowing.
        {true, false, 0, 0x7d7d002c, (1 << 30) + 1, 0, 1 << 30, 1 << 30, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        RenderTexture* texture = Create<RenderTexture>();
        texture->SetIsPowerOfTwo(c.powerOfTwo);
        texture->SetIsCubemap(c.cubemap);
        texture->SetColorFormat(c.colorFormat);
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        // A new texture starts with wrap mode 1, so it is set to 0 here to make forced clamping
        // visible.
        texture->GetSettings().m_WrapMode = c.wrapMode;
        // The texture has no surface yet, so the setters have stored the raw values and this call
        // alone corrects them.
        texture->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_EQ(texture->GetWidth(), c.expectedWidth);
        EXPECT_EQ(texture->GetHeight(), c.expectedHeight);
        EXPECT_EQ(texture->GetSettings().m_WrapMode, c.expectedWrap);
    }
}

TEST_F(RenderTextureTest, RectangleTexturesOfDevicesThatAddressPixelsScaleByTheirSize)
{
    // The texture keeps its default of no power-of-two flag, so the device setting alone decides
    // how it is addressed.
    for (bool rectangles : {true, false})
    {
        m_Device->rectangleRenderTextures = rectangles;
        RenderTexture* texture = Create<RenderTexture>();
        texture->SetWidth(100);
        texture->SetHeight(50);
        if (rectangles)
        {
            // Coordinates count pixels here: the full width is 100 units and one texel is 1 unit.
            EXPECT_EQ(texture->GetUVScaleX(), 100.0f);
            EXPECT_EQ(texture->GetUVScaleY(), 50.0f);
            EXPECT_EQ(texture->GetTexelSizeX(), 1.0f);
        }
        else
        {
            // Coordinates run from 0 to 1 here, so the scale is 1 and a texel is one over the
            // size, 1 / 100 across and 1 / 50 down.
            EXPECT_EQ(texture->GetUVScaleX(), 1.0f);
            EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 100.0f);
            EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 50.0f);
        }
    }
}
} // namespace

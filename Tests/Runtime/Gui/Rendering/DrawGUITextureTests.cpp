/*
 * Draws GUI textures on the null graphics device and judges each draw by what it leaves in the
 * device's shared dynamic vertex buffer. The tests preset the buffer's counts to -1, draw, then
 * read them back, so an unchanged -1 means that nothing was drawn. The last test draws nothing and
 * reads the texture binding from a property sheet instead. The fixture needs its device before a
 * texture is made and keeps it until the textures are gone.
 */
#include "Runtime/Gui/Rendering/DrawGUITexture.h"

#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/Filters/Misc/Font/FontTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
class DrawGUITextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        font_test::EnsureClassesRegistered();
        RegisterNullGfxDeviceCreator();
        CapturedOutput quiet;
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        ASSERT_TRUE(CreateGfxDevice(choice));
    }

    void TearDown() override
    {
        // The textures go first, while the device they were uploaded to still exists.
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        DestroyGfxDevice();
    }

    Texture2D* MakeTexture(int width, int height)
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32));
        texture->UpdateImageData();
        return texture;
    }

    std::vector<Texture2D*> m_Textures;
};
} // namespace

TEST_F(DrawGUITextureTest, BordersChooseTheNineSliceGridElseOneQuad)
{
    Texture2D* texture = MakeTexture(16, 16);
    struct Case
    {
        int left, right, top, bottom;
        int vertices, indices;
    };
    // One non-zero border is enough for the full grid: 4 x 4 = 16 vertices and 9 cells of 6
    // indices, 54 in all. Without borders a single quad has 4 vertices and 6 indices.
    const Case cases[] = {{0, 0, 0, 0, 4, 6}, {1, 0, 0, 0, 16, 54}, {0, 0, 0, 3, 16, 54}, {2, 2, 2, 2, 16, 54}};
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.left << c.right << c.top << c.bottom);
        // The buffer outlives each case, so without this reset a draw that did nothing could pass
        // on the counts of the case before.
        vbo.vertexCount = vbo.indexCount = -1;
        std::string messages;
        {
            CapturedOutput output;
            DrawGUITexture(Rectf{10.0f, 20.0f, 30.0f, 40.0f}, texture, Rectf{0.0f, 0.0f, 1.0f, 1.0f}, c.left,
                           c.right, c.top, c.bottom, ColorRGBA32{128, 128, 128, 255}, nullptr);
            messages = output.Text();
        }
        EXPECT_EQ(messages.find("DrawGUITexture"), std::string::npos) << messages;
        EXPECT_EQ(vbo.channelMask, 13);
        EXPECT_EQ(vbo.stride, 24);
        EXPECT_EQ(vbo.vertexCount, c.vertices);
        EXPECT_EQ(vbo.indexCount, c.indices);
    }
}

TEST_F(DrawGUITextureTest, NullTexturesAndUnroundableRectanglesDrawNothing)
{
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    // One preset serves both refused draws below, as neither may touch the buffer.
    vbo.vertexCount = -1;
    std::string messages;
    {
        CapturedOutput output;
        DrawGUITextureNoBorders(Rectf{0.0f, 0.0f, 8.0f, 8.0f}, nullptr, ColorRGBA32{}, nullptr);
        messages = output.Text();
    }
    EXPECT_NE(messages.find("DrawGUITexture: texture is null"), std::string::npos) << messages;
    DrawGUITextureWithBorders(Rectf{std::numeric_limits<float>::quiet_NaN(), 0.0f, 8.0f, 8.0f}, MakeTexture(4, 4), 1,
                              1, 1, 1, ColorRGBA32{}, nullptr);
    EXPECT_EQ(vbo.vertexCount, -1);
}

TEST_F(DrawGUITextureTest, TexturesOfOtherThanPowerOfTwoSizesAreReadUnpaddedAndScaled)
{
    static const FastPropertyName kMainTex("_MainTex");
    struct Case
    {
        int width, height;
        bool padded;
    };
    const Case cases[] = {{100, 60, true}, {64, 32, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Texture2D* texture = MakeTexture(c.width, c.height);
        PropertySheet sheet;
        BindGUITexture(sheet, *texture);
        const TexEnv* environment = sheet.FindTexEnv(kMainTex.GetIndex());
        ASSERT_NE(environment, nullptr);
        if (!c.padded)
        {
            EXPECT_EQ(environment->GetDeviceTexture(), texture->GetTextureID());
            continue;
        }
        // Were the uploaded width still 100, the size ratio below would be 1 and the scale checks
        // would prove nothing.
        ASSERT_NE(texture->GetGLWidth(), c.width) << "the test needs a padded upload";
        EXPECT_EQ(environment->GetDeviceTexture(), texture->GetUnscaledTextureID());
        // The scale shrinks by the ratio of real to uploaded size: an uploaded width of 128, for
        // example, would give 100 / 128 = 0.78125 times the texture's own scale.
        EXPECT_FLOAT_EQ(environment->uvScale[0], texture->GetUVScaleX() * c.width / texture->GetGLWidth());
        EXPECT_FLOAT_EQ(environment->uvScale[1], texture->GetUVScaleY() * c.height / texture->GetGLHeight());
    }
}

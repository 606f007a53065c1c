// Cube maps, volume textures and rectangle textures: their size rules and texts, their
// device uploads, the clamp after cube and rectangle uploads, and data kept in memory
// whether or not the texture is readable.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureRect.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
typedef GraphicsTest CubemapVolumeRectTest;

TEST_F(CubemapVolumeRectTest, SizeRulesRefuseWithTheirTexts)
{
    // Most refused rows break a single rule: 48 x 48 is square but no power of two, 8 x 8 x 3
    // fails by its depth alone and 8 x 12 x 4 by its height alone. The last rectangle row shows
    // that an image count of 3 is accepted there, although a volume refuses it.
    const struct
    {
        int classID;
        int width, height, count;
        const char* message; // null when accepted
    } cases[] = {
        {Cubemap::kClassID, 64, 32, 1, "Cubemap faces must be square"},
        {Cubemap::kClassID, 48, 48, 1, "Texture has non-power of two size"},
        {Cubemap::kClassID, 32, 32, 1, nullptr},
        {Texture3D::kClassID, 8, 8, 3, "Texture has non-power of two size"},
        {Texture3D::kClassID, 8, 12, 4, "Texture has non-power of two size"},
        {Texture3D::kClassID, 8, 4, 2, nullptr},
        {TextureRect::kClassID, 100, 100, 1, "Texture has non-power of two size"},
        {TextureRect::kClassID, 128, 64, 1, nullptr},
        {TextureRect::kClassID, 128, 64, 3, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "class " << c.classID << " " << c.width << " x " << c.height << " x "
                                        << c.count);
        auto* texture = static_cast<Texture2D*>(
            CreateObjectOfClass(c.classID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(texture->GetInstanceID());
        // Cleared after creation, so that the exact comparison below sees just what InitTexture
        // reports.
        Messages().clear();
        EXPECT_EQ(texture->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, c.count), c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
            // A refused size leaves the texture without image data, so callers must look at the
            // result before writing pixels.
            EXPECT_EQ(texture->GetRawImageData(), nullptr);
            continue;
        }
        // A cube map always has six faces.
        EXPECT_EQ(texture->GetImageCount(), c.classID == Cubemap::kClassID ? 6 : c.count);
    }
}

TEST_F(CubemapVolumeRectTest, UploadsGoThroughTheirDeviceCallAndKeepTheData)
{
    gGraphicsCaps.hasCubeMap = true;
    const struct
    {
        int classID;
        int kind;
        int count;
        // Wrap mode 1 is the clamp that cube and rectangle uploads force; the volume texture keeps
        // the 0 it is given below.
        int expectedWrap;
    } cases[] = {
        {Cubemap::kClassID, 4, 6, 1},
        {Texture3D::kClassID, 3, 4, 0},
        {TextureRect::kClassID, 5, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "class " << c.classID);
        auto* texture = static_cast<Texture2D*>(
            CreateObjectOfClass(c.classID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(texture->GetInstanceID());
        ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatAlpha8, 0, c.count));
        // Numbers the bytes modulo 256 across all images. The cube has 64 * 6 = 384 bytes, so its
        // last one is 383 - 256 = 127, and a match on the final byte shows that the upload reached
        // the last face.
        for (int i = 0; i < 64 * c.count; ++i)
            texture->GetRawImageData()[i] = static_cast<std::uint8_t>(i);
        // Starts from the mode that is not clamp, so a change made by the upload can be seen.
        texture->GetSettings().m_WrapMode = 0;
        // Not readable is the harder case: even then the data must still be in memory after the
        // upload, as the last check asks.
        texture->SetIsReadable(false);
        // Drops what was recorded so far, so the single upload expected below must come from
        // UpdateImageData.
        m_Device->RemoveUploads();
        texture->UpdateImageData();

        ASSERT_EQ(m_Device->Uploads().size(), 1u);
        const TextureUploadCall call = m_Device->Uploads()[0];
        EXPECT_EQ(call.kind, c.kind);
        EXPECT_EQ(call.textureID, texture->GetTextureID());
        EXPECT_EQ(call.width, 8);
        EXPECT_EQ(call.depth, c.kind == 5 ? 1 : c.count);
        ASSERT_EQ(call.bytes.size(), 64u * (c.kind == 5 ? 1 : c.count));
        EXPECT_EQ(call.bytes.back(), static_cast<std::uint8_t>(call.bytes.size() - 1));
        EXPECT_EQ(texture->GetSettings().m_WrapMode, c.expectedWrap);
        // The sampling parameters have to be sent for the same dimension as the upload, or they
        // would apply to another kind of texture.
        EXPECT_EQ(m_Device->TextureParams().back().dimension, c.kind);
        EXPECT_EQ(texture->GetDimension(), c.kind);
        // None of them frees its data after upload.
        EXPECT_NE(texture->GetRawImageData(), nullptr);
    }
}

TEST_F(CubemapVolumeRectTest, CubemapWithoutDeviceSupportStaysOffTheDevice)
{
    gGraphicsCaps.hasCubeMap = false;
    Cubemap* cube = Create<Cubemap>();
    // Creating the image does not depend on the device: the pixels are allocated in memory, and
    // support matters only when UpdateImageData tries to upload them.
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGB24));
    cube->UpdateImageData();
    EXPECT_TRUE(m_Device->Uploads().empty());
    EXPECT_FALSE(cube->IsUploaded());
    // Faces are images: face 6 is refused like any image the texture does not have.
    cube->SetPixel(6, 0, 0, ColorRGBAf{});
    EXPECT_EQ(Messages(), std::vector<std::string>{"GetPixel called on an undefined image (valid values are 0 - 5"});
}
} // namespace

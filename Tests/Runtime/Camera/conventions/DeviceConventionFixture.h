#pragma once
// The scene of the device-convention pixel tests: the cameras' pixel scene, on each device,
// with a pattern texture whose neighbouring texels lie far apart, render textures, and
// quads drawn through the device's immediate mode. Pictures are read the way scripts read
// them (`Texture2D::ReadPixels`, flipped while the projection is inverted), bottom row
// first, and compared whole.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A picture read back, bottom row first.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<RGB> pixels;
    const RGB& At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Every pixel of the picture against the expected colour at its position (none: not
// checked, as on the edge of a shape): the number of pixels off by more than the
// tolerance, and the first of them.
inline testing::AssertionResult Matches(const Picture& picture,
                                        const std::function<std::optional<RGB>(int, int)>& expected)
{
    int wrong = 0;
    std::string first;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const std::optional<RGB> colour = expected(x, y);
            if (!colour)
                continue;
            const testing::AssertionResult near = Near(picture.At(x, y), *colour);
            if (!near && wrong++ == 0)
                first = "at (" + std::to_string(x) + ", " + std::to_string(y) + ") " + near.message();
        }
    if (wrong == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " of " << picture.width * picture.height << " pixels wrong, first "
                                       << first;
}

// Where a pixel lies against the rectangle of pixel columns x0 to x1 - 1 and rows y0 to
// y1 - 1: inside, outside, or within `slack` pixels of its edge (where rasterisation rules
// may differ by a pixel).
enum class Where
{
    kInside,
    kOutside,
    kEdge,
};
inline Where Locate(int x, int y, int x0, int y0, int x1, int y1, int slack)
{
    if (x >= x0 + slack && x < x1 - slack && y >= y0 + slack && y < y1 - slack)
        return Where::kInside;
    if (x < x0 - slack || x >= x1 + slack || y < y0 - slack || y >= y1 + slack)
        return Where::kOutside;
    return Where::kEdge;
}

class DeviceConventionScene : public CameraPixelScene
{
protected:
    void SetUp() override
    {
        CameraPixelScene::SetUp();
        UseRenderBufferManager();
    }

    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, -1, 0);
        CameraPixelScene::TearDown();
    }

    // A material that shows its "_MainTex" unlit, both faces, without depth.
    Material* MakeTextureMaterial(Texture* texture)
    {
        Material* material =
            MakeMaterial("Shader \"Test/Show\" { Properties { _MainTex (\"\", any) = \"\" {} } SubShader { Pass { "
                         "ZTest Always ZWrite Off Cull Off Fog { Mode Off } SetTexture [_MainTex] { combine texture } "
                         "} } }");
        material->SetTexture(FastPropertyName("_MainTex").GetIndex(), texture);
        return material;
    }

    // A flat colour, unlit, both faces.
    Material* MakeColorMaterial(const char* color, const char* cull = "Off")
    {
        return MakeMaterial(std::string("Shader \"Test/Flat\" { SubShader { Pass { ZTest Always ZWrite Off Fog { Mode "
                                        "Off } Cull ") +
                            cull + " Color " + color + " } } }");
    }

    // Channels that change by at least 40 from each texel to its neighbours in x and in y,
    // so that a sample half a texel off lands 20 or more away.
    static RGB PatternTexel(int x, int y)
    {
        return {(x * 40) % 256, (y * 72 + 16) % 256, ((x + 2 * y) * 56 + 8) % 256};
    }

    // The pattern as an ARGB32 texture, filtered bilinearly, clamped, without mip levels.
    Texture2D* MakePatternTexture(int width, int height)
    {
        Texture2D* texture = MakeTexture(width, height, [](int x, int y) {
            const RGB texel = PatternTexel(x, y);
            return ColorRGBAf{texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, 1};
        });
        texture->SetFilterMode(kTexFilterBilinear);
        texture->SetWrapMode(kTexWrapClamp);
        return texture;
    }

    RenderTexture* MakeTarget(int width, int height, bool powerOfTwo = true)
    {
        auto* target = CreateAsset<RenderTexture>();
        target->SetWidth(width);
        target->SetHeight(height);
        target->SetIsPowerOfTwo(powerOfTwo);
        EXPECT_TRUE(target->Create());
        target->SetFilterMode(kTexFilterNearest);
        return target;
    }

    // One camera's frame as the render manager draws it.
    static void RenderCamera(Camera& camera)
    {
        UpdateChangedRenderers();
        camera.Cull(false);
        camera.Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
    }

    // A quad from (x0, y0) to (x1, y1) in the current matrices, its texture coordinates
    // running from 0 at the first corner to 1 at the second.
    static void DrawQuad(float x0, float y0, float x1, float y1)
    {
        GfxDevice& device = GetGfxDevice();
        device.ImmediateBegin(kPrimitiveQuads);
        device.ImmediateTexCoordAll(0, 0, 0);
        device.ImmediateVertex(x0, y0, 0);
        device.ImmediateTexCoordAll(0, 1, 0);
        device.ImmediateVertex(x0, y1, 0);
        device.ImmediateTexCoordAll(1, 1, 0);
        device.ImmediateVertex(x1, y1, 0);
        device.ImmediateTexCoordAll(1, 0, 0);
        device.ImmediateVertex(x1, y0, 0);
        device.ImmediateEnd();
    }

    // A rectangle of the active target (rows counted from the bottom) as scripts read it.
    Picture Read(int x, int y, int width, int height)
    {
        auto* image = CreateAsset<Texture2D>();
        EXPECT_TRUE(image->InitTexture(width, height, kTexFormatARGB32));
        image->ReadPixels(0, x, y, width, height, 0, 0, GetGfxDevice().GetInvertProjectionMatrix(), false);
        Picture picture;
        picture.width = width;
        picture.height = height;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                const ColorRGBAf c = image->GetPixel(0, column, row);
                picture.pixels.push_back(ToBytes(c.r, c.g, c.b));
            }
        return picture;
    }
};

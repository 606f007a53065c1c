// The conventions in which the devices differ, checked in pixels on both: OpenGL (pixel
// centres half a pixel off the grid, rows counted from the bottom, render textures the
// screen's way up) and Direct3D 9 on the reference rasteriser (pixel centres on the grid,
// rows counted from the top, render textures drawn through an inverted projection). The
// engine's pixel and unit-square matrices, viewport flips, grabs and winding flags must
// hide the difference: each expectation is worked out from the geometry and holds on
// both devices alike, except where a line says otherwise.

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Camera/conventions/DeviceConventionFixture.h"

namespace
{
using DeviceConventionPixelTest = OnPixelDevices<DeviceConventionScene>;

enum class Matrices
{
    // `LoadPixelMatrix` over the target's pixels, the quad in pixels.
    kPixel,
    // The same with rows counted downwards (a negative height, said to draw upside
    // down): the picture turns over.
    kPixelDownwards,
    // `LoadOrtho`, the quad over the unit square.
    kOrtho,
};

// A texture the size of its target, drawn over the whole target, lands texel on pixel:
// each pixel centre samples its texel's centre, so even bilinear filtering reads the
// texel alone. Half a texel off in either direction mixes neighbours 20/255 or more apart.
TEST_P(DeviceConventionPixelTest, ATextureDrawnOneToOneReadsBackTexelForTexel)
{
    struct Case
    {
        const char* name;
        // 0: the screen.
        int targetSize;
        Matrices matrices;
    };
    const Case cases[] = {
        {"screen, pixel matrix", 0, Matrices::kPixel},
        {"screen, unit square", 0, Matrices::kOrtho},
        {"screen, pixel matrix downwards", 0, Matrices::kPixelDownwards},
        {"render texture, pixel matrix", 64, Matrices::kPixel},
        {"render texture, unit square", 64, Matrices::kOrtho},
        {"render texture, pixel matrix downwards", 64, Matrices::kPixelDownwards},
        {"smaller render texture, pixel matrix", 32, Matrices::kPixel},
        {"smaller render texture, unit square", 32, Matrices::kOrtho},
    };
    GfxDevice& device = GetGfxDevice();
    for (const Case& c : cases)
    {
        const int size = c.targetSize == 0 ? kSize : c.targetSize;
        RenderTexture* target = c.targetSize == 0 ? nullptr : MakeTarget(size, size);
        RenderTexture::SetActive(target, -1, 0);
        device.Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
        Material* material = MakeTextureMaterial(MakePatternTexture(size, size));
        const float extent = c.matrices == Matrices::kOrtho ? 1.0f : static_cast<float>(size);
        if (c.matrices == Matrices::kPixel)
            LoadPixelMatrix(Rectf{0, 0, extent, extent}, device, true, false);
        else if (c.matrices == Matrices::kPixelDownwards)
            LoadPixelMatrix(Rectf{0, extent, extent, -extent}, device, true, true);
        else
            LoadOrtho(device);
        ASSERT_TRUE(material->SetPass(0));
        DrawQuad(0, 0, extent, extent);

        const bool downwards = c.matrices == Matrices::kPixelDownwards;
        const Picture picture = Read(0, 0, size, size);
        EXPECT_TRUE(Matches(picture, [&](int x, int y) { return PatternTexel(x, downwards ? size - 1 - y : y); }))
            << c.name;
        RenderTexture::SetActive(nullptr, -1, 0);
    }
}

// A camera renders into a render texture: red above the middle, green below it, and a
// square turned away from the camera on the left that back-face culling removes. Shown
// on the screen over the unit square, the picture stands as the camera saw it.
TEST_P(DeviceConventionPixelTest, ACameraRenderTextureShownOnAQuadIsUpright)
{
    RenderTexture* target = MakeTarget(kSize, kSize);
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    // Eight units over 64 pixels: 8 pixels a unit, the origin at pixel 32.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(4.0f);
    camera->SetTargetTexture(target);
    // Culling as the material default: back faces.
    const char* kBack = "Back";
    MakeSquare("red", {0, 2, 10}, MakeColorMaterial("(1, 0, 0, 1)", kBack));
    MakeSquare("green", {0, -2, 10}, MakeColorMaterial("(0, 1, 0, 1)", kBack));
    TestBoxRenderer* away = MakeSquare("away", {-2.5f, 0, 10}, MakeColorMaterial("(0, 0, 1, 1)", kBack));
    away->GetGameObject()->QueryComponent<Transform>()->SetRotation(
        AxisAngleToQuaternion(Vector3f{0, 1, 0}, 3.14159265f));

    RenderCamera(*camera);
    RenderTexture::SetActive(nullptr, -1, 0);
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(0, 0, kSize, kSize);
    device.Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
    LoadOrtho(device);
    ASSERT_TRUE(MakeTextureMaterial(target)->SetPass(0));
    DrawQuad(0, 0, 1, 1);

    // Red covers y 1..3 (rows 40 to 55), green y -3..-1 (rows 8 to 23), columns 24 to 39;
    // the turned square would cover x -3.5..-1.5 (columns 4 to 19) at rows 24 to 39.
    const Picture picture = Read(0, 0, kSize, kSize);
    EXPECT_TRUE(Matches(picture, [](int x, int y) -> std::optional<RGB> {
        const Where red = Locate(x, y, 24, 40, 40, 56, 1);
        const Where green = Locate(x, y, 24, 8, 40, 24, 1);
        if (red == Where::kEdge || green == Where::kEdge)
            return std::nullopt;
        if (red == Where::kInside)
            return RGB{255, 0, 0};
        if (green == Where::kInside)
            return RGB{0, 255, 0};
        return RGB{0, 0, 0};
    }));
}

// One rectangle of the target given three ways, rows counted from the bottom: a camera's
// pixel rect (its scissored clear), `GL.Viewport` (a quad over the viewport) and a
// scissored clear of the whole viewport. Each colours exactly that rectangle, on the screen
// and in a render texture.
TEST_P(DeviceConventionPixelTest, APixelRectAViewportAndAScissoredClearLandOnTheSamePixels)
{
    // Columns 16 to 47, rows 32 to 47: off the vertical middle, so a flip would show.
    const int rect[4] = {16, 32, 32, 16};
    const auto expected = [&](const ColorRGBAf& colour) {
        const RGB bytes{static_cast<int>(std::lround(colour.r * 255)), static_cast<int>(std::lround(colour.g * 255)),
                        static_cast<int>(std::lround(colour.b * 255))};
        return [=](int x, int y) -> std::optional<RGB> {
            return Locate(x, y, rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3], 0) == Where::kInside
                       ? bytes
                       : RGB{0, 0, 0};
        };
    };
    GfxDevice& device = GetGfxDevice();
    for (const bool toTexture : {false, true})
    {
        SCOPED_TRACE(toTexture ? "render texture" : "screen");
        RenderTexture* target = toTexture ? MakeTarget(kSize, kSize) : nullptr;
        const auto begin = [&] {
            RenderTexture::SetActive(target, -1, 0);
            device.SetViewport(0, 0, kSize, kSize);
            device.Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
        };

        begin();
        const ColorRGBAf red{1, 0, 0, 1};
        Camera* camera = MakeCamera("camera", kClearSolidColor, red);
        camera->SetTargetTexture(target);
        camera->SetNormalizedViewportRect(Rectf{0.25f, 0.5f, 0.5f, 0.25f});
        RenderCamera(*camera);
        RenderTexture::SetActive(target, -1, 0);
        EXPECT_TRUE(Matches(Read(0, 0, kSize, kSize), expected(red))) << "pixel rect";

        begin();
        int viewport[4] = {rect[0], rect[1], rect[2], rect[3]};
        FlipRectForDevice(device, viewport);
        device.SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        LoadOrtho(device);
        ASSERT_TRUE(MakeColorMaterial("(0, 1, 0, 1)")->SetPass(0));
        DrawQuad(0, 0, 1, 1);
        device.SetViewport(0, 0, kSize, kSize);
        EXPECT_TRUE(Matches(Read(0, 0, kSize, kSize), expected({0, 1, 0, 1}))) << "viewport";

        begin();
        int scissor[4] = {rect[0], rect[1], rect[2], rect[3]};
        FlipRectForDevice(device, scissor);
        device.SetScissorRect(scissor[0], scissor[1], scissor[2], scissor[3]);
        device.SetScissorEnabled(true);
        device.Clear(true, true, ColorRGBAf{0, 0, 1, 1}, 1.0f);
        device.SetScissorEnabled(false);
        EXPECT_TRUE(Matches(Read(0, 0, kSize, kSize), expected({0, 0, 1, 1}))) << "scissor";
        RenderTexture::SetActive(nullptr, -1, 0);
    }
}

// The pattern drawn texel for texel on the screen and into a render texture; one rectangle
// of it, off the vertical middle, read by `ReadPixels` and grabbed into a render texture,
// which is then drawn texel for texel in the lower left corner of the screen and read
// there. Both hold the same rows of the pattern.
TEST_P(DeviceConventionPixelTest, AGrabAndReadPixelsHoldTheSameRows)
{
    GfxDevice& device = GetGfxDevice();
    const float size = static_cast<float>(kSize);
    Material* material = MakeTextureMaterial(MakePatternTexture(kSize, kSize));
    const int x = 8, y = 4, width = 32, height = 16;
    for (const bool fromTexture : {false, true})
    {
        SCOPED_TRACE(fromTexture ? "from a render texture" : "from the screen");
        RenderTexture* source = fromTexture ? MakeTarget(kSize, kSize) : nullptr;
        RenderTexture::SetActive(source, -1, 0);
        device.SetViewport(0, 0, kSize, kSize);
        LoadPixelMatrix(Rectf{0, 0, size, size}, device, true, false);
        ASSERT_TRUE(material->SetPass(0));
        DrawQuad(0, 0, size, size);

        const Picture read = Read(x, y, width, height);
        EXPECT_TRUE(Matches(read, [&](int column, int row) { return PatternTexel(x + column, y + row); }))
            << "read";

        // As the cameras' grabs, into a texture whose size need not be a power of two.
        RenderTexture* grab = MakeTarget(width, height, false);
        grab->GrabPixels(x, y, width, height);
        RenderTexture::SetActive(nullptr, -1, 0);
        device.SetViewport(0, 0, kSize, kSize);
        device.Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
        LoadPixelMatrix(Rectf{0, 0, size, size}, device, true, false);
        ASSERT_TRUE(MakeTextureMaterial(grab)->SetPass(0));
        DrawQuad(0, 0, static_cast<float>(width), static_cast<float>(height));
        const Picture grabbed = Read(0, 0, width, height);
        // A device that counts window rows from the top grabs the screen's top row first:
        // the cameras give such a grab a negative texel height before their image filters
        // sample it. Render textures hold their rows upwards on every device.
        const bool topRowFirst = !fromTexture && !device.bottomUpWindowCoordinates;
        EXPECT_TRUE(Matches(grabbed, [&](int column, int row) {
            return PatternTexel(x + column, y + (topRowFirst ? height - 1 - row : row));
        })) << "grab";
    }
}

// Two triangles, symmetric about the middle row: on the left one wound clockwise (rows
// counted upwards; the engine's front face), on the right one counter-clockwise (a back
// face), drawn culling back faces. A mirroring modelview with the odd-negative-scale flag, an inverted
// projection with its flag, and both, keep the same triangle; reverted backfacing keeps
// the other one.
TEST_P(DeviceConventionPixelTest, EveryWindingFlagCombinationKeepsTheSameFaces)
{
    GfxDevice& device = GetGfxDevice();
    Material* whiteMaterial = MakeColorMaterial("(1, 1, 1, 1)", "Back");
    const float size = static_cast<float>(kSize);
    for (int combination = 0; combination < 8; ++combination)
    {
        const bool revert = (combination & 1) != 0;
        const bool mirror = (combination & 2) != 0;
        const bool invert = (combination & 4) != 0;
        SCOPED_TRACE(testing::Message() << "revert " << revert << ", mirrored " << mirror << ", inverted " << invert);
        device.Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
        ASSERT_TRUE(whiteMaterial->SetPass(0));
        device.SetInvertProjectionMatrix(invert);
        LoadPixelMatrix(Rectf{0, 0, size, size}, device, true, false);
        if (mirror)
        {
            // x becomes 64 - x.
            Matrix4x4f modelview;
            modelview.SetScale(Vector3f{-1, 1, 1});
            modelview.Get(0, 3) = size;
            device.SetModelviewMatrix(modelview);
        }
        device.SetOddNegativeScale(mirror);
        device.SetRevertBackfacing(revert);
        device.ImmediateBegin(kPrimitiveTriangles);
        // Left, clockwise.
        device.ImmediateVertex(4, 8, 0);
        device.ImmediateVertex(4, 56, 0);
        device.ImmediateVertex(28, 32, 0);
        // Right, counter-clockwise.
        device.ImmediateVertex(36, 8, 0);
        device.ImmediateVertex(60, 32, 0);
        device.ImmediateVertex(36, 56, 0);
        device.ImmediateEnd();
        device.SetRevertBackfacing(false);
        device.SetOddNegativeScale(false);
        device.SetInvertProjectionMatrix(false);
        device.LoadIdentityModelview();

        // The kept triangle's side on the screen, after the mirror; inverting the
        // projection leaves both symmetric triangles where they were.
        const bool keptOnLeft = revert == mirror;
        const Picture picture = Read(0, 0, kSize, kSize);
        const RGB white{255, 255, 255}, black{0, 0, 0};
        EXPECT_TRUE(Near(picture.At(12, 32), keptOnLeft ? white : black));
        EXPECT_TRUE(Near(picture.At(51, 32), keptOnLeft ? black : white));
    }
}
INSTANTIATE_PIXEL_DEVICE_SUITE(DeviceConventionPixelTest);
} // namespace

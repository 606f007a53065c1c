/*
 * Checks that the null device answers with fixed values, reports success and leaves the caller's
 * memory alone. Its capabilities go into the global gGraphicsCaps, which both FillCaps and
 * CreateNullGfxDevice overwrite, so the tests first put other values there to see them replaced.
 * In the same way, output arguments start at -1, so that an answer of 0 has to come from the
 * device.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <memory>

// The fields set first are ones whose null value is false or 0; a FillCaps that wrote only the
// fields it cares about would leave them standing. The log is compared whole, so its spacing
// counts too.
TEST(NullGfxDeviceCaps, FillCapsWritesTheNullValuesOverAnyEarlierRecord)
{
    // Leftovers of another device's factory must not survive.
    gGraphicsCaps.hasVBO = true;
    gGraphicsCaps.usesBGRAVertexColors = true;
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    gGraphicsCaps.maxVertexAttributes = 16;
    gGraphicsCaps.rgbaEncodeBias = -0.5f / 255.0f;

    CapturedOutput output;
    NullGfxDevice::FillCaps();
    EXPECT_EQ(output.Text(), "NullGfxDevice:\n"
                             "    Version:  NULL 1.0 [1.0]\n"
                             "    Renderer: Null Device\n"
                             "    Vendor:   Quarn Technologies\n");

    const GraphicsCaps& caps = gGraphicsCaps;
    EXPECT_EQ(caps.rendererString, "Null Device");
    EXPECT_EQ(caps.vendorString, "Quarn Technologies");
    EXPECT_EQ(caps.versionString, "1.0");
    EXPECT_EQ(caps.fullVersionString, "NULL 1.0 [1.0]");
    EXPECT_EQ(caps.driverString, "(null)");
    EXPECT_EQ(caps.videoMemoryMB, 64.0f);
    EXPECT_EQ(caps.shaderCaps, 5);
    EXPECT_EQ(caps.maxLights, 8);
    EXPECT_EQ(caps.maxAnisoLevel, 0);
    EXPECT_EQ(caps.maxTexImageUnits, 2);
    EXPECT_EQ(caps.maxTexCoords, 2);
    EXPECT_EQ(caps.maxTexUnits, 2);
    EXPECT_EQ(caps.maxTextureSize, 1024);
    EXPECT_EQ(caps.maxCubeMapSize, 0);
    EXPECT_EQ(caps.maxRenderTextureSize, 0);
    EXPECT_TRUE(caps.hasMultitexture);
    EXPECT_EQ(caps.additivePassDepthOffsetFactor, 0.0f);
    EXPECT_EQ(caps.additivePassDepthOffsetUnits, 0.0f);
    EXPECT_EQ(caps.rgbaEncodeBias, 0.0f);
    EXPECT_EQ(caps.maxVertexAttributes, 0);
    EXPECT_FALSE(caps.hasVBO);
    EXPECT_FALSE(caps.usesBGRAVertexColors);
    EXPECT_FALSE(caps.hasMultisample);
    EXPECT_FALSE(caps.hasRenderToTexture);
    // Runs one step past both ends of the format range: -1 and kRTFormatCount have to give false
    // as well, not an index outside the table.
    for (int format = -1; format <= kRTFormatCount; ++format)
        EXPECT_FALSE(caps.SupportsRenderTextureFormat(format)) << format;
}

TEST(NullGfxDevice, CreationFillsCapsAndSetsTheNullBaseState)
{
    // FillCaps writes 2 here, so the 7 can only disappear if creating the device runs it.
    gGraphicsCaps.maxTexUnits = 7;
    CapturedOutput output;
    std::unique_ptr<GfxDevice> device(CreateNullGfxDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(gGraphicsCaps.maxTexUnits, 2);
    EXPECT_EQ(device->rendererType, kGfxRendererNull);
    EXPECT_FALSE(device->bottomUpWindowCoordinates);
    EXPECT_FALSE(device->usesHalfTexelOffset);
    EXPECT_FALSE(device->rectangleRenderTextures);
    EXPECT_EQ(device->maxQueuedFrames, -1);
    EXPECT_EQ(device->screenSurface.bytes, 49152);
}

TEST(NullGfxDevice, QueriesGiveFixedAnswersWhateverWasSet)
{
    NullGfxDevice device;
    device.SetViewport(10, 20, 300, 400);
    device.SetScissorRect(5, 6, 7, 8);
    device.SetScissorEnabled(true);
    device.SetInvertProjectionMatrix(true);
    device.SetGpuPrograms(kGpuProgramVertexARB, 1, kGpuProgramFragmentARB, 2);

    int viewport[4] = {-1, -1, -1, -1};
    device.GetViewport(viewport);
    // The bitwise or is 0 only when both are 0; the position set above would give 10 | 20 = 30,
    // and an untouched array -1.
    EXPECT_EQ(viewport[0] | viewport[1], 0);
    // A 1 by 1 size gives 1 & 1 = 1, while the size set above would give 300 & 400 = 256.
    EXPECT_EQ(viewport[2] & viewport[3], 1);
    int scissor[4] = {-1, -1, -1, -1};
    device.GetScissorRect(scissor);
    EXPECT_EQ(scissor[0] | scissor[1], 0);
    EXPECT_EQ(scissor[2] & scissor[3], 1);

    Matrix4x4f modelview;
    modelview.SetIdentity();
    device.SetModelviewMatrix(modelview);
    // The same variable takes the answer, so the identity just set has to be overwritten with a
    // default-constructed matrix.
    device.GetModelviewMatrix(modelview);
    EXPECT_EQ(modelview, Matrix4x4f());

    EXPECT_FALSE(device.GetInvertProjectionMatrix());
    EXPECT_FALSE(device.IsScissorEnabled());
    EXPECT_FALSE(device.IsShaderActive(kGpuProgramStageVertex));
    EXPECT_FALSE(device.IsShaderActive(kGpuProgramStageFragment));
    EXPECT_FALSE(device.IsTexture(2));
    EXPECT_FALSE(device.IsOutsideFrame());
    EXPECT_TRUE(device.HasTexGen(0));
    EXPECT_TRUE(device.IsValidState());
}

TEST(NullGfxDevice, EveryPassIsSupportedAndNoRenderTextureIsMade)
{
    NullGfxDevice device;
    TextureCombinersHandle combiners = device.CreateTextureCombiners(3, nullptr, true, false);
    EXPECT_NE(combiners, nullptr);
    device.SetTextureCombiners(combiners, 0);
    // Takes the handle by reference and clears it, so the caller is not left with a stale one.
    device.DeleteTextureCombiners(combiners);
    EXPECT_EQ(combiners, nullptr);

    int bytes = -1;
    RenderTextureHandle texture = device.CreateRenderTexture(4, 256, 256, kDepthFormat24, true, false, false,
                                                             kRTFormatARGB32, bytes);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(device.renderTextureBytes, 0);
    EXPECT_EQ(device.EstimateRenderTextureSize(256, 256, kDepthFormat24, false, false, kRTFormatARGB32), 0);
    // Activating the null handle is accepted, and the face passed with it is not remembered: the
    // query below gives kCubeFaceUnknown.
    device.SetActiveRenderTexture(texture, kCubeFacePX);
    EXPECT_EQ(device.GetActiveRenderTexture(), nullptr);
    EXPECT_EQ(device.GetActiveRenderTextureFace(), kCubeFaceUnknown);
}

TEST(NullGfxDevice, ReadBackSucceedsAndLeavesTheDestinationAsItWas)
{
    NullGfxDevice device;
    std::uint8_t pixels[4 * 4 * 4];
    for (int i = 0; i < 64; ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 3);
    // Success is reported although nothing is written. The pattern i * 3 ends at 189, so it fits a
    // byte without wrapping, and any written pixel would most likely break it.
    EXPECT_TRUE(device.ReadPixels(0, 0, 4, 4, pixels));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(pixels[i], static_cast<std::uint8_t>(i * 3));

    Image image(4, 4, kTexFormatRGBA32);
    image.ClearImage(ColorRGBA32{1, 2, 3, 4}, 3);
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    // The clear colour repeats as bytes 1, 2, 3, 4: byte 5 is 5 % 4 + 1 = 2.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(image.GetImageData()[i], i % 4 + 1);
}

TEST(NullGfxDevice, VertexBuffersComeFromTheDevice)
{
    NullGfxDevice device;
    DynamicVBO& dynamic = device.GetDynamicVBO();
    EXPECT_EQ(&device.GetDynamicVBO(), &dynamic);
    void* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    // A chunk goes through get, release and draw in this order; the counts given to the release
    // are those that were asked for.
    ASSERT_TRUE(dynamic.GetChunk(1 << kShaderChannelVertex, 3, 3, kDynamicVBOIndexedTriangles, &vertices, &indices));
    dynamic.ReleaseChunk(3, 3);
    dynamic.DrawChunk(ChannelAssigns());

    VBO* vbo = device.CreateVBO();
    ASSERT_NE(vbo, nullptr);
    EXPECT_FALSE(vbo->IsVertexBufferLost());
    // A buffer from CreateVBO goes back to the device that made it; a null one is accepted too.
    device.DeleteVBO(vbo);
    device.DeleteVBO(nullptr);
}

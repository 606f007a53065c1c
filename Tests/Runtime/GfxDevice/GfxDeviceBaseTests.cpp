/*
 * Covers what devices share before any real graphics API is involved: the starting state, the
 * table of built-in vector parameters, the texture unit and light records, and the free functions
 * that turn settings into decisions. NullGfxDevice serves as the device where one is needed. Most
 * checks are tables of inputs and results. The multisample test also writes the global
 * gGraphicsCaps and has to restore it.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"

#include <gtest/gtest.h>

#include <climits>

TEST(GfxDeviceBase, StartsWithTheDocumentedState)
{
    NullGfxDevice device;
    EXPECT_EQ(device.builtInVectorParamCount, 0);
    EXPECT_EQ(device.screenSurface.width, 64);
    EXPECT_EQ(device.screenSurface.height, 64);
    EXPECT_EQ(device.screenSurface.sampleCount, 0);
    // 64 x 64 pixels at 12 bytes each.
    EXPECT_EQ(device.screenSurface.bytes, 49152);
    EXPECT_EQ(device.renderTextureBytes, 0);
    EXPECT_EQ(device.extraDepthOffsetFactor, 0.0f);
    EXPECT_EQ(device.extraDepthOffsetUnits, 0.0f);
    EXPECT_EQ(device.maxQueuedFrames, -1);
    // Joining the two values with a bitwise or makes one comparison enough: the result is 0 only
    // when both are 0.
    for (const BindingRecord& record : device.textureUnitRecords)
        EXPECT_EQ(record.first | record.second, 0);
    for (const BindingRecord& record : device.lightRecords)
        EXPECT_EQ(record.first | record.second, 0);
}

TEST(GfxDeviceStats, ScreenSurfaceBytesCountSamplesOnColourAndDepthOnly)
{
    struct Case
    {
        int width, height, colorBytes, frontBytes, depthBytes, samples;
        std::int32_t bytes;
    };
    // Colour and depth are multiplied by the samples and the front buffer is not, so 4 samples
    // give (4 + 4) * 4 + 4 = 36 bytes a pixel. Counts of 0 and 1 cost the same. The last row needs
    // 260 bytes for each of 268435456 pixels, far above INT_MAX.
    const Case cases[] = {
        {800, 600, 4, 4, 4, 0, 800 * 600 * 12},
        {800, 600, 4, 4, 4, 1, 800 * 600 * 12},
        {800, 600, 4, 4, 4, 4, 800 * 600 * 36},
        {1024, 768, 4, 0, 2, 2, 1024 * 768 * 12},
        // Too large for 32 bits: kept at the largest value instead of wrapping.
        {16384, 16384, 8, 4, 8, 16, INT_MAX},
    };
    for (const Case& c : cases)
    {
        GfxDeviceStats stats;
        stats.SetScreenSurface(c.width, c.height, c.colorBytes, c.frontBytes, c.depthBytes, c.samples);
        EXPECT_EQ(stats.width, c.width);
        EXPECT_EQ(stats.height, c.height);
        EXPECT_EQ(stats.sampleCount, c.samples);
        EXPECT_EQ(stats.bytes, c.bytes) << c.width << "x" << c.height << " samples " << c.samples;
    }
}

TEST(GfxDeviceBase, BuiltinVectorParamsUpdateEveryUsedEntryOfTheKey)
{
    NullGfxDevice device;
    const float value[4] = {1, 2, 3, 4};
    const float zero[4] = {};
    device.SetBuiltinVectorParam(7, value); // empty table: nothing to change

    // Entries 0 and 2 share key 7 for different program kinds, so one set call has to reach both
    // and pass over key 9 between them.
    device.AddBuiltinVectorParam(kGpuProgramVertexARB, 0, 7, zero);
    device.AddBuiltinVectorParam(kGpuProgramFragmentARB, 3, 9, zero);
    device.AddBuiltinVectorParam(kGpuProgramGLSL, 5, 7, zero);
    // An entry past the count is stale data of earlier programs and keeps its value.
    device.builtInVectorParams[3].key = 7;

    // Key -1 stands for no parameter and leaves the table alone.
    device.SetBuiltinVectorParam(-1, value);
    device.SetBuiltinVectorParam(7, value);
    EXPECT_EQ(device.builtInVectorParamCount, 3);
    EXPECT_EQ(device.builtInVectorParams[0].value[3], 4.0f);
    EXPECT_EQ(device.builtInVectorParams[1].value[3], 0.0f);
    EXPECT_EQ(device.builtInVectorParams[2].value[0], 1.0f);
    EXPECT_EQ(device.builtInVectorParams[2].slot, 5);
    EXPECT_EQ(device.builtInVectorParams[3].value[0], 0.0f);

    // Three entries are in use, so value i lands at index 3 + i: index 15 gets i = 12 and key 112.
    // Adds beyond kMaxBuiltinVectorParams are dropped without moving the count.
    for (int i = 0; i < 20; ++i)
        device.AddBuiltinVectorParam(kGpuProgramVertexARB, i, 100 + i, value);
    EXPECT_EQ(device.builtInVectorParamCount, kMaxBuiltinVectorParams);
    EXPECT_EQ(device.builtInVectorParams[15].key, 112);
}

TEST(GfxDeviceBase, KeyMinusOneChangesNothingEvenWhenEntriesHoldIt)
{
    NullGfxDevice device;
    const float zero[4] = {};
    const float value[4] = {1, 1, 1, 1};
    // The entry really holds -1, so a plain search for the key would find it; the set call must
    // turn the key away before searching.
    device.AddBuiltinVectorParam(kGpuProgramVertexARB, 0, -1, zero);
    device.SetBuiltinVectorParam(-1, value);
    EXPECT_EQ(device.builtInVectorParams[0].value[0], 0.0f);
}

TEST(GfxDeviceBase, RecordClearsIgnoreUnitsAndLightsOutsideTheRecords)
{
    NullGfxDevice device;
    for (BindingRecord& record : device.textureUnitRecords)
        record = {5, 6};
    for (BindingRecord& record : device.lightRecords)
        record = {5, 6};
    // These three indices lie just outside the records. The values checked further down show that
    // neighbouring entries kept their 5 and 6.
    device.ClearTextureUnitRecord(-1);
    device.ClearTextureUnitRecord(kMaxSupportedTextureUnits);
    device.ClearLightRecord(kMaxSupportedVertexLights);
    device.ClearTextureUnitRecord(15);
    device.ClearLightRecord(0);
    EXPECT_EQ(device.textureUnitRecords[15].first, 0);
    EXPECT_EQ(device.textureUnitRecords[14].first, 5);
    EXPECT_EQ(device.lightRecords[0].second, 0);
    EXPECT_EQ(device.lightRecords[7].second, 6);
    device.ClearTextureUnitRecords();
    device.ClearLightRecords();
    EXPECT_EQ(device.textureUnitRecords[14].first, 0);
    EXPECT_EQ(device.lightRecords[7].second, 0);
}

TEST(FitMultisampleToVideoMemory, HalvesUntilTheSurfaceFitsTheBudget)
{
    struct Case
    {
        bool hasMultisample;
        float videoMemoryMB;
        int width, height, samples;
        int expected;
    };
    // 64 MB: budget min(65536 - 16384, 65536 × 0.8) = 49152 KB. At 1024 × 768 with 4 bytes
    // each, 8 samples take 52224 KB, 4 samples 27648 KB.
    const Case cases[] = {
        {false, 64.0f, 1024, 768, 8, 0},
        {true, 64.0f, 1024, 768, 8, 4},
        {true, 64.0f, 1024, 768, 4, 4},
        {true, 64.0f, 1024, 768, 1, 0},
        {true, 64.0f, 1024, 768, 0, 0},
        // 16 MB leaves a budget of 0: nothing fits, down to no multisampling.
        {true, 16.0f, 640, 480, 8, 0},
        // 256 MB: budget min(245760, 209715). 2048 × 1024 takes 270336 KB at 16 samples,
        // 139264 KB at 8; 4096 × 4096 still takes 327680 KB at 2.
        {true, 256.0f, 2048, 1024, 16, 8},
        {true, 256.0f, 4096, 4096, 16, 0},
    };
    // The caps are global and other tests read them. The loop uses EXPECT, which does not leave
    // the function on failure, so the restore below is still reached.
    const GraphicsCaps saved = gGraphicsCaps;
    for (const Case& c : cases)
    {
        gGraphicsCaps.hasMultisample = c.hasMultisample;
        gGraphicsCaps.videoMemoryMB = c.videoMemoryMB;
        // The count is halved until the surface fits, and a result of 1 comes back as 0, the value
        // for no multisampling. With 64 MB, 8 samples exceed the budget and 4 fit.
        EXPECT_EQ(FitMultisampleToVideoMemory(c.width, c.height, 4, 4, 4, c.samples), c.expected)
            << c.videoMemoryMB << " MB, " << c.width << "x" << c.height << ", " << c.samples << " samples";
    }
    gGraphicsCaps = saved;
}

TEST(GfxDeviceRules, DepthBufferFormatFromBits)
{
    // Zero and negative bits mean no depth buffer, 1 to 16 give the 16 bit format, and anything
    // above gives 24, even a request for 32.
    const int cases[][2] = {{-8, kDepthFormatNone}, {0, kDepthFormatNone}, {1, kDepthFormat16}, {16, kDepthFormat16},
                            {17, kDepthFormat24}, {24, kDepthFormat24}, {32, kDepthFormat24}};
    for (const auto& c : cases)
        EXPECT_EQ(DepthBufferFormatFromBits(c[0]), c[1]) << c[0];
}

TEST(GfxDeviceRules, FrontFacesAreClockwiseForAnEvenNumberOfWindingFlags)
{
    for (int flags = 0; flags < 8; ++flags)
    {
        // Conversion to bool turns the 2 and 4 into 1, so the sum below counts flags. Flags 3, for
        // example, sets two of them and leaves clockwise as front.
        const bool revert = flags & 1, odd = flags & 2, invert = flags & 4;
        const int set = revert + odd + invert;
        EXPECT_EQ(IsFrontFaceClockwise(revert, odd, invert), set != 1 && set != 3) << flags;
    }
}

TEST(GfxDeviceRules, BlendingIsOffExactlyForOneZeroAlsoThroughTheIndirectFactors)
{
    struct Case
    {
        int src, dst, indirectA, indirectB;
        bool off;
    };
    // Indirect factors are replaced before the comparison. In the sixth row the source reads B,
    // which is one, and the destination reads A, which is zero, so blending is off although the
    // pair is named the other way round.
    const Case cases[] = {
        {kBlendOne, kBlendZero, kBlendOne, kBlendZero, true},
        {kBlendZero, kBlendOne, kBlendOne, kBlendZero, false},
        {kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero, false},
        {kBlendIndirectA, kBlendIndirectB, kBlendOne, kBlendZero, true},
        {kBlendIndirectA, kBlendIndirectB, kBlendSrcAlpha, kBlendOneMinusSrcAlpha, false},
        {kBlendIndirectB, kBlendIndirectA, kBlendZero, kBlendOne, true},
        {kBlendOne, kBlendIndirectB, kBlendSrcAlpha, kBlendZero, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBlendingDisabled(c.src, c.dst, c.indirectA, c.indirectB), c.off)
            << c.src << " " << c.dst << " " << c.indirectA << " " << c.indirectB;
    EXPECT_EQ(ResolveBlendFactor(kBlendDstColor, kBlendOne, kBlendZero), kBlendDstColor);
}

TEST(GfxDeviceRules, DepthWriteIndexTwoReadsTheIndirectValue)
{
    // The second argument contradicts the first here, to show that it is ignored unless the index
    // is kDepthWriteIndirect.
    EXPECT_FALSE(ResolveDepthWrite(kDepthWriteOff, true));
    EXPECT_TRUE(ResolveDepthWrite(kDepthWriteOn, false));
    EXPECT_TRUE(ResolveDepthWrite(kDepthWriteIndirect, true));
    EXPECT_FALSE(ResolveDepthWrite(kDepthWriteIndirect, false));
}

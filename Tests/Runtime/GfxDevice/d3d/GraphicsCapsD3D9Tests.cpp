#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The memory query is a plain function with no argument for context, so its answer has to be
// passed through this global. FillCaps sets it before each run.
int gTestVideoMemory = 0;
void TestVideoMemory(int& outMegabytes)
{
    outMegabytes = gTestVideoMemory;
}

// A hardware board: the reference adapter's abilities under another name.
StandInAdapterProfile MakeBoard(DWORD vendor, WORD v0, WORD v1, WORD v2, WORD v3)
{
    // Starting from the reference adapter means that a table entry states only what differs, and
    // everything it leaves alone keeps the reference abilities.
    StandInAdapterProfile adapter = MakeStandInReferenceAdapter();
    const WORD version[4] = {v0, v1, v2, v3};
    SetStandInAdapterIdentity(adapter, "Board", "board.dll", vendor, version);
    // The table asks for D3DDEVTYPE_HAL, so these boards are marked as having a hardware device.
    adapter.hasHardwareDevice = true;
    return adapter;
}


// Keeps copies of everything a run produced, so checks can be made after the Direct3D object is
// gone.
struct CapsResult
{
    GraphicsCaps caps;
    D3DCAPS9 d3dCaps = {};
    std::string console;
};

// Runs one detection from start to finish, with setup and teardown inside, so that runs leave
// nothing behind for each other. The amount of video memory is given in megabytes.
CapsResult FillCaps(const StandInAdapterProfile& adapter, D3DDEVTYPE type, int videoMemory)
{
    StandInProfile profile;
    profile.adapters.push_back(adapter);
    // Created with new but let go through Release, as a COM object is; it must not also be
    // deleted.
    IDirect3D9* d3d = new StandInDirect3D(profile);
    gTestVideoMemory = videoMemory;
    SetD3D9VideoMemoryQuery(&TestVideoMemory);
    CapsResult result;
    {
        // The capture lives only in this block, so the text must be copied out before the block
        // ends.
        CapturedOutput output;
        InitD3D9Caps(result.caps, result.d3dCaps, *d3d, type, D3DFMT_X8R8G8B8);
        result.console = output.Text();
    }
    // The query is a process-wide setting. Clearing it keeps later code from calling into this
    // test's function.
    SetD3D9VideoMemoryQuery(nullptr);
    d3d->Release();
    return result;
}
} // namespace

TEST(GraphicsCapsD3D9, TheReferenceAdapterFillsEveryField)
{
    // The fake query would answer 4 MB, yet 128 MB is expected below, so the reference device's
    // amount does not come from the query.
    const CapsResult result = FillCaps(MakeStandInReferenceAdapter(), D3DDEVTYPE_REF, 4);
    const GraphicsCaps& caps = result.caps;
    EXPECT_EQ(result.console, "Direct3D:\n"
                              "    Version:  Direct3D 9.0c [quarn_d3d9_standin.dll 9.0.0.1]\n"
                              "    Renderer: REF on Quarn Direct3D 9 stand-in\n"
                              "    Vendor:   REFERENCE\n"
                              "    VRAM:     128 MB\n");
    EXPECT_EQ(caps.rendererString, "REF on Quarn Direct3D 9 stand-in");
    EXPECT_EQ(caps.vendorString, "REFERENCE");
    EXPECT_EQ(caps.versionString, "quarn_d3d9_standin.dll 9.0.0.1");
    EXPECT_EQ(caps.driverString, caps.versionString);
    EXPECT_EQ(caps.fullVersionString, "Direct3D 9.0c [quarn_d3d9_standin.dll 9.0.0.1]");
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_TRUE(caps.usesBGRAVertexColors);
    EXPECT_EQ(caps.maxLights, 8);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxCubeMapSize, 4096);
    EXPECT_EQ(caps.maxRenderTextureSize, 4096);
    EXPECT_TRUE(caps.hasVertexPrograms);
    EXPECT_TRUE(caps.hasFragmentPrograms);
    EXPECT_TRUE(caps.d3dHasPixelShaders);
    EXPECT_TRUE(caps.d3dHasVertexShader20);
    // No depth offset is needed here; the board with 1.1 vertex shaders in the table expects -1
    // for both values.
    EXPECT_EQ(caps.additivePassDepthOffsetFactor, 0.0f);
    EXPECT_EQ(caps.additivePassDepthOffsetUnits, 0.0f);
    EXPECT_TRUE(caps.has3DTexture && caps.hasCubeMap && caps.hasProjectedTextures);
    EXPECT_EQ(caps.maxTexUnits, 8);
    EXPECT_EQ(caps.maxTexImageUnits, 8);
    EXPECT_EQ(caps.maxTexCoords, 8);
    EXPECT_TRUE(caps.hasMultitexture);
    EXPECT_TRUE(caps.hasAnisoFilter);
    EXPECT_EQ(caps.maxAnisoLevel, 16);
    EXPECT_TRUE(caps.hasMipLevelBias);
    // Indexed by texture format number, so the order must follow that enumeration. Rows 0 and 6
    // are the two expected to be unsupported, and a failure prints its row.
    const bool expectedFormats[13] = {false, true, true, true, true, true, false, true, true, true, true, true, true};
    for (int row = 0; row < 13; ++row)
        EXPECT_EQ(caps.d3dTextureFormatSupported[row], expectedFormats[row]) << row;
    EXPECT_TRUE(caps.d3dHasA8 && caps.d3dHasL8 && caps.d3dHasA8L8 && caps.d3dHasL16);
    EXPECT_EQ(caps.d3dFallbackTextureFormat, kTexFormatARGB32);
    EXPECT_TRUE(caps.hasS3TC);
    EXPECT_TRUE(caps.hasTextureRect);
    EXPECT_TRUE(caps.hasEdgeClamp && caps.hasBorderColor);
    EXPECT_TRUE(caps.hasBlendColor && caps.hasBlendSquare);
    EXPECT_TRUE(caps.hasAutoMipMapGeneration);
    for (int format = 0; format < kRTFormatCount; ++format)
        EXPECT_TRUE(caps.SupportsRenderTextureFormat(format)) << format;
    EXPECT_TRUE(caps.hasRenderToTexture && caps.hasRenderToRectTexture && caps.hasRenderToCubemap);
    EXPECT_TRUE(caps.hasFragmentProgramsOrThreeUnits);
    EXPECT_TRUE(caps.hasMultisample);
    // Minus half of one 8-bit step: 1/255 divided by 2, about -0.00196. Some boards in the table
    // expect slightly different values.
    EXPECT_FLOAT_EQ(caps.rgbaEncodeBias, -1.0f / 510.0f);
    // The reference adapter must trigger none of the vendor workarounds.
    EXPECT_FALSE(caps.noRenderToCubemap || caps.noFullscreenAntialiasing || caps.d3dATITextureMatrixWorkaround ||
                 caps.d3dNVTextureMatrixWorkaround);
    EXPECT_EQ(result.d3dCaps.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(result.d3dCaps.VertexShaderVersion, D3DVS_VERSION(2, 0));
}

namespace
{
// One board and what detection must make of it. The fields are filled by position in the table, so
// their order here matters.
struct WorkaroundCase
{
    const char* name;
    // The board: the reference adapter under the vendor and driver version, then changed.
    DWORD vendor;
    WORD driver[4];
    // May be null when identity and memory alone make the case; the loop tests it before calling.
    std::function<void(StandInAdapterProfile&)> change;
    int videoMemory;
    std::function<void(const CapsResult&)> check;
    // The exact text expected after the summary, in printing order. An empty string demands that
    // no notice appears.
    const char* notices;
};
} // namespace

TEST(GraphicsCapsD3D9, VendorDriverAndBoardRules)
{
    // Neighbouring entries often differ by a single value, such as the last part of the driver
    // version, to fix which side of a limit each rule falls on.
    const WorkaroundCase cases[] = {
        {"NVIDIA ps 2.0 on driver 6.14.10.9147",
         0x10DE, {6, 14, 10, 9147}, nullptr, 256,
         [](const CapsResult& r) {
             EXPECT_TRUE(r.caps.noRenderToCubemap);
             // The version ending in 9147 is the last one here to lose antialiasing; the next
             // entry, 9148, keeps it. The cubemap rule applies to both.
             EXPECT_TRUE(r.caps.noFullscreenAntialiasing);
             // This is -0.48/255, a little smaller in size than the reference adapter's -0.5/255.
             EXPECT_FLOAT_EQ(r.caps.rgbaEncodeBias, -0.0018823529f);
             EXPECT_EQ(r.caps.vendorString, "NVIDIA");
             EXPECT_EQ(r.caps.videoMemoryMB, 256.0f);
             EXPECT_EQ(r.caps.rendererString, "Board");
         },
         "D3D: disabling render to cubemap on pre-GeForce6\n"
         "D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n"},
        {"NVIDIA ps 2.0 on driver 6.14.10.9148",
         0x10DE, {6, 14, 10, 9148}, nullptr, 256,
         [](const CapsResult& r) {
             EXPECT_TRUE(r.caps.noRenderToCubemap);
             EXPECT_FALSE(r.caps.noFullscreenAntialiasing);
         },
         "D3D: disabling render to cubemap on pre-GeForce6\n"},
        {"NVIDIA without pixel shaders and two units",
         0x10DE, {6, 14, 10, 9148},
         [](StandInAdapterProfile& board) {
             board.caps.PixelShaderVersion = 0;
             board.caps.MaxSimultaneousTextures = 2;
         },
         64,
         [](const CapsResult& r) {
             // The board still reports vertex shaders 2.0, so the zero shows that detection also
             // edits the D3DCAPS9 structure it hands back, not just the engine's own.
             EXPECT_EQ(r.d3dCaps.VertexShaderVersion, 0u);
             EXPECT_TRUE(r.caps.d3dNVTextureMatrixWorkaround);
             EXPECT_EQ(r.caps.shaderCaps, 7);
         },
         "D3D: disabling render to cubemap on pre-GeForce6\n"},
        {"ATI ps 3.0 with 32768 slots",
         0x1002, {6, 14, 10, 1},
         [](StandInAdapterProfile& board) {
             board.caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
             // The slot count separates two kinds of ps 3.0 board from this vendor: 32768 expects
             // a bias of -0.49/255, while 512 in the next entry expects -0.66/255.
             board.caps.MaxPixelShader30InstructionSlots = 32768;
         },
         256,
         [](const CapsResult& r) {
             EXPECT_FLOAT_EQ(r.caps.rgbaEncodeBias, -0.0019215686f);
             EXPECT_EQ(r.caps.shaderCaps, 30);
             EXPECT_FALSE(r.caps.d3dATITextureMatrixWorkaround);
         },
         ""},
        {"ATI ps 3.0 with 512 slots",
         0x1002, {6, 14, 10, 1},
         [](StandInAdapterProfile& board) {
             board.caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
             board.caps.MaxPixelShader30InstructionSlots = 512;
         },
         256, [](const CapsResult& r) { EXPECT_FLOAT_EQ(r.caps.rgbaEncodeBias, -0.002588235f); }, ""},
        {"ATI ps 2.0 with three units",
         0x1002, {6, 14, 10, 1},
         [](StandInAdapterProfile& board) {
             board.caps.MaxSimultaneousTextures = 3;
         },
         256,
         [](const CapsResult& r) {
             // Equal to -0.61/255, a third value for this vendor when the board has ps 2.0.
             EXPECT_FLOAT_EQ(r.caps.rgbaEncodeBias, -0.002392157f);
             // Expected with ps 2.0 but not on the ps 3.0 board above.
             EXPECT_TRUE(r.caps.d3dATITextureMatrixWorkaround);
             // Fewer than four units: level 7.
             EXPECT_EQ(r.caps.shaderCaps, 7);
         },
         ""},
        {"Intel without ps 2.0 on driver 6.14.10.3750",
         0x8086, {6, 14, 10, 3750},
         [](StandInAdapterProfile& board) {
             board.caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
         },
         128,
         [](const CapsResult& r) {
             EXPECT_EQ(r.caps.maxTextureSize, 1024);
             // Half of the 1024 texture limit, because of the driver version. One build later, in
             // the next entry, the render texture size is simply held to 1024.
             EXPECT_EQ(r.caps.maxRenderTextureSize, 512);
             EXPECT_EQ(r.caps.maxCubeMapSize, 1024);
             EXPECT_EQ(r.caps.shaderCaps, 10);
         },
         "D3D: forcing max. texture size of 1024 on old Intel cards\n"
         "D3D: forcing max. render texture size of 512 on buggy Intel driver\n"},
        {"Intel without ps 2.0 on driver 6.14.10.3751",
         0x8086, {6, 14, 10, 3751},
         [](StandInAdapterProfile& board) {
             board.caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
         },
         128, [](const CapsResult& r) { EXPECT_EQ(r.caps.maxRenderTextureSize, 1024); },
         "D3D: forcing max. texture size of 1024 on old Intel cards\n"},
        {"SiS with ps 2.0 and 16 MB",
         0x1039, {6, 14, 10, 1}, nullptr, 16,
         [](const CapsResult& r) {
             // The board reports ps 2.0, but detection takes it away, and the shader level drops
             // from 20 to 10. This has to happen before the memory check: with ps 2.0 still on, 16
             // MB would be raised to 32, as in the later entry for a ps 2.0 board.
             EXPECT_FALSE(r.caps.hasFragmentPrograms);
             EXPECT_EQ(r.caps.shaderCaps, 10);
             // The floor is 8 MB without ps 2.0, so 16 stays and render textures go.
             EXPECT_EQ(r.caps.videoMemoryMB, 16.0f);
             EXPECT_FALSE(r.caps.hasRenderToTexture);
         },
         "D3D: disabling ps2.0 due to SiS bugs\n"
         "D3D: forcing max. texture size of 1024, turning off render textures (16MB card)\n"},
        {"S3 with two units",
         0x5333, {6, 14, 10, 1},
         [](StandInAdapterProfile& board) {
             board.caps.MaxSimultaneousTextures = 2;
         },
         256,
         [](const CapsResult& r) {
             // Losing the ARGB32 render format goes together with losing render to texture and
             // render to rectangle textures.
             EXPECT_FALSE(r.caps.SupportsRenderTextureFormat(kRTFormatARGB32));
             EXPECT_FALSE(r.caps.hasRenderToTexture);
             EXPECT_FALSE(r.caps.hasRenderToRectTexture);
             EXPECT_EQ(r.caps.vendorString, "S3");
         },
         "D3D: disable render textures on old S3 card\n"},
        {"unknown vendor",
         0xABCD, {1, 2, 3, 4}, nullptr, 256,
         [](const CapsResult& r) {
             // An unlisted vendor is shown by its identifier in lower-case hexadecimal, so 0xABCD
             // becomes abcd.
             EXPECT_EQ(r.caps.vendorString, "Unknown (ID=abcd)");
             EXPECT_EQ(r.caps.driverString, "board.dll 1.2.3.4");
         },
         ""},
        {"ps 2.0 reporting 16 MB",
         0xABCD, {6, 14, 10, 9999}, nullptr, 16,
         [](const CapsResult& r) {
             // A ps 2.0 board is not believed when it reports less than 32 MB. The amount is
             // raised from 16 to 32, and the limits for small cards do not apply, so render
             // textures and multisampling stay.
             EXPECT_EQ(r.caps.videoMemoryMB, 32.0f);
             EXPECT_TRUE(r.caps.hasRenderToTexture);
             EXPECT_TRUE(r.caps.hasMultisample);
         },
         "D3D: VRAM amount suspiciously low (less than 32MB for PS2.0 card)\n"},
        {"ps 1.1 only with 16 MB",
         0x1002, {6, 14, 10, 1},
         [](StandInAdapterProfile& board) {
             board.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
         },
         16,
         [](const CapsResult& r) {
             // Fragment programs need ps 2.0, while the plain pixel shader flag is already met by
             // 1.1. The two must not be treated as the same thing.
             EXPECT_FALSE(r.caps.hasFragmentPrograms);
             EXPECT_TRUE(r.caps.d3dHasPixelShaders);
             // Without ps 2.0 the 16 MB is taken as real, so render textures and multisampling go
             // and textures stop at 1024.
             EXPECT_FALSE(r.caps.hasRenderToTexture);
             EXPECT_FALSE(r.caps.hasMultisample);
             EXPECT_EQ(r.caps.maxTextureSize, 1024);
             EXPECT_EQ(r.caps.shaderCaps, 10);
         },
         "D3D: forcing max. texture size of 1024, turning off render textures (16MB card)\n"},
        {"ps 1.1 only with 32 MB",
         0x1002, {6, 14, 10, 1},
         [](StandInAdapterProfile& board) {
             board.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
         },
         32,
         [](const CapsResult& r) {
             EXPECT_EQ(r.caps.maxTextureSize, 1024);
             // The middle step: 32 MB keeps render textures but halves their size against the
             // texture limit.
             EXPECT_EQ(r.caps.maxRenderTextureSize, 512);
             EXPECT_TRUE(r.caps.hasRenderToTexture);
         },
         "D3D: forcing max. texture size of 1024 and RT size of 512 (32MB card)\n"},
        {"without DXT",
         0x10DE, {7, 15, 11, 1},
         [](StandInAdapterProfile& board) {
             // Removing DXT3 alone is enough to clear hasS3TC, even though the DXT1 row stays
             // supported.
             RemoveStandInFormat(board, D3DFMT_DXT3);
         },
         256,
         [](const CapsResult& r) {
             EXPECT_FALSE(r.caps.hasS3TC);
             EXPECT_TRUE(r.caps.d3dTextureFormatSupported[kTexFormatDXT1]);
             EXPECT_FALSE(r.caps.d3dTextureFormatSupported[kTexFormatDXT3]);
         },
         "D3D: disabling render to cubemap on pre-GeForce6\n"},
        {"without A8 but with A8L8",
         0xABCD, {1, 0, 0, 0},
         [](StandInAdapterProfile& board) {
             RemoveStandInFormat(board, D3DFMT_A8);
         },
         256,
         [](const CapsResult& r) {
             EXPECT_FALSE(r.caps.d3dHasA8);
             // The Alpha8 row follows A8 itself and stays off even though A8L8 is present.
             EXPECT_FALSE(r.caps.d3dTextureFormatSupported[kTexFormatAlpha8]);
             EXPECT_TRUE(r.caps.d3dHasA8L8);
         },
         ""},
        {"without A8 and A8L8, ARGB32 or ARGB4444",
         0xABCD, {1, 0, 0, 0},
         [](StandInAdapterProfile& board) {
             for (D3DFORMAT format : {D3DFMT_A8, D3DFMT_A8L8, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4})
                 RemoveStandInFormat(board, format);
         },
         256,
         [](const CapsResult& r) {
             EXPECT_FALSE(r.caps.d3dHasA8 || r.caps.d3dHasA8L8);
             // With ARGB32 and ARGB4444 both removed, the fallback moves on to RGB565; the
             // reference adapter uses ARGB32.
             EXPECT_EQ(r.caps.d3dFallbackTextureFormat, kTexFormatRGB565);
             EXPECT_FALSE(r.caps.hasRenderToTexture);
             EXPECT_FALSE(r.caps.hasRenderToCubemap);
         },
         ""},
        {"without automatic mip maps, pixel shaders or dot3",
         0xABCD, {1, 0, 0, 0},
         [](StandInAdapterProfile& board) {
             board.caps.Caps2 = 0;
             board.caps.PixelShaderVersion = 0;
             // Clears just the dot product bit and keeps the other texture operations, whereas
             // Caps2 above is wiped whole.
             board.caps.TextureOpCaps &= ~D3DTEXOPCAPS_DOTPRODUCT3;
         },
         256,
         [](const CapsResult& r) {
             EXPECT_FALSE(r.caps.hasAutoMipMapGeneration);
             EXPECT_FALSE(r.caps.d3dHasPixelShaders);
             // The earlier board without pixel shaders still had the dot product and reached 7
             // with only two units.
             EXPECT_EQ(r.caps.shaderCaps, 6);
         },
         ""},
        {"vertex shaders 1.1 without T&L and one unit",
         0xABCD, {1, 0, 0, 0},
         [](StandInAdapterProfile& board) {
             board.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
             // Zero clears all the device capability bits at once, hardware transform and lighting
             // among them.
             board.caps.DevCaps = 0;
             board.caps.MaxActiveLights = 0;
             board.caps.MaxSimultaneousTextures = 1;
         },
         256,
         [](const CapsResult& r) {
             EXPECT_FALSE(r.caps.d3dHasVertexShader20);
             EXPECT_EQ(r.caps.additivePassDepthOffsetFactor, -1.0f);
             EXPECT_EQ(r.caps.additivePassDepthOffsetUnits, -1.0f);
             // Eight lights are expected even though the board reports none.
             EXPECT_EQ(r.caps.maxLights, 8);
             EXPECT_EQ(r.caps.maxTexUnits, 1);
             EXPECT_EQ(r.caps.maxTexCoords, 1);
             EXPECT_FALSE(r.caps.hasMultitexture);
             // The lowest level in the table, for a board with a single texture unit.
             EXPECT_EQ(r.caps.shaderCaps, 5);
         },
         ""},
        {"ps 3.0 without volume textures",
         0xABCD, {1, 0, 0, 0},
         [](StandInAdapterProfile& board) {
             board.caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
             board.caps.TextureCaps &= ~D3DPTEXTURECAPS_VOLUMEMAP;
         },
         256, [](const CapsResult& r) { EXPECT_EQ(r.caps.shaderCaps, 7); }, ""},
    };
    for (const WorkaroundCase& entry : cases)
    {
        // Adds the entry's name to each failure inside the loop, including those raised in its
        // check function.
        SCOPED_TRACE(entry.name);
        StandInAdapterProfile board =
            MakeBoard(entry.vendor, entry.driver[0], entry.driver[1], entry.driver[2], entry.driver[3]);
        // Calling an empty std::function throws, hence the test first.
        if (entry.change)
            entry.change(board);
        const CapsResult result = FillCaps(board, D3DDEVTYPE_HAL, entry.videoMemory);
        // The notices follow the five summary lines.
        const std::size_t summaryEnd = result.console.find(" MB\n");
        // Must be fatal: npos + 4 would wrap round to 3, and the comparison below would start
        // inside the summary.
        ASSERT_NE(summaryEnd, std::string::npos);
        // Four is the length of the text searched for, so the comparison starts right after the
        // memory line. Notices write sizes as 16MB without a space and cannot be mistaken for it.
        EXPECT_EQ(result.console.substr(summaryEnd + 4), entry.notices);
        entry.check(result);
        // These two limits hold for every board: whenever a rule lowers the texture size, render
        // textures and cubemaps must come down with it.
        EXPECT_LE(result.caps.maxRenderTextureSize, result.caps.maxTextureSize);
        EXPECT_LE(result.caps.maxCubeMapSize, result.caps.maxTextureSize);
    }
}

TEST(GraphicsCapsD3D9, VendorTable)
{
    // Identifier 0 is the reference adapter's vendor, not an unknown one.
    EXPECT_EQ(GetD3D9VendorName(0x0000), "REFERENCE");
    EXPECT_EQ(GetD3D9VendorName(0x104A), "Imagination Technologies");
    EXPECT_EQ(GetD3D9VendorName(0x1106), "VIA/S3");
    EXPECT_EQ(GetD3D9VendorName(0x15AD), "VMWare");
    // An identifier outside the table still gives a usable string, with its digits in hexadecimal.
    EXPECT_EQ(GetD3D9VendorName(0x1234), "Unknown (ID=1234)");
}

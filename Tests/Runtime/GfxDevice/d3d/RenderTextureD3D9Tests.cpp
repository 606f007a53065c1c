#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Runtime/GfxDevice/d3d/RenderTextureD3D9.h"
#include "Runtime/GfxDevice/d3d/TexturesD3D9.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Ids passed to the unbind callback. The callback is a plain function without a context argument,
// so the list lives at namespace scope and is emptied for each test.
std::vector<int> gUnbound;
void RecordUnbind(int textureID)
{
    gUnbound.push_back(textureID);
}

// The reference device made through the context, so that targets can be bound.
struct D3D9RenderTextureTest : ::testing::Test
{
    D3D9TextureMap textures;

    // The order matters: the profile and the library must be in place before InitializeD3D9, and
    // the capabilities are read from the Direct3D object before the device is created.
    D3D9RenderTextureTest()
    {
        StandInProfile profile;
        profile.adapters.push_back(MakeStandInReferenceAdapter());
        SetStandInProfile(profile);
        OfferStandInD3D9Library(true);
        CapturedOutput quiet;
        EXPECT_TRUE(InitializeD3D9(D3DDEVTYPE_REF));
        InitD3D9Caps(gGraphicsCaps, gD3D9Caps, *GetD3D9Object(), D3DDEVTYPE_REF, GetD3D9DefaultAdapterFormat());
        D3D9SurfaceValues surface;
        EXPECT_TRUE(InitializeD3D9Device(nullptr, 640, 480, 60, false, true, 0, surface));
        RestoreD3D9BackBufferTarget();
        gUnbound.clear();
        SetD3D9UnbindTextureFunction(&RecordUnbind);
    }
    // Tears down in reverse: the back buffer becomes the target again while the device still
    // exists, then the callback, device and library go. The globals are reset so that the next
    // test does not inherit them.
    ~D3D9RenderTextureTest() override
    {
        SetRenderTargetD3D9(nullptr, -1);
        SetD3D9UnbindTextureFunction(nullptr);
        ReleaseD3D9Device();
        ShutdownD3D9();
        OfferStandInD3D9Library(false);
        ResetStandInProfile();
        gGraphicsCaps = GraphicsCaps();
    }
    StandInDevice& Device() { return *static_cast<StandInDevice*>(GetD3DDevice()); }
};
} // namespace

TEST_F(D3D9RenderTextureTest, BytesOfTexturesAndDepth)
{
    std::int64_t bytes = 0;
    // Colour takes 256 x 256 x 4 = 262144 bytes, and the depth surface asked for with 2 takes the
    // same again: 524288.
    RenderTextureD3D* plain = NewRenderTextureD3D9(Device(), 10, 256, 256, 2, true, false, false, 0, textures, bytes);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(bytes, 524288);
    EXPECT_EQ(EstimateRenderTextureSizeD3D9(256, 256, 2, false, false, 0), 524288);
    // With mip maps the colour part counts as 262144 x 4 / 3 = 349525, rounded down; adding 262144
    // for depth gives 611669.
    RenderTextureD3D* mipped = NewRenderTextureD3D9(Device(), 11, 256, 256, 2, true, false, true, 0, textures, bytes);
    ASSERT_NE(mipped, nullptr);
    EXPECT_EQ(bytes, 611669);
    EXPECT_EQ(EstimateRenderTextureSizeD3D9(256, 256, 2, false, true, 0), 611669);
    // Six faces of 128 x 128 x 4 = 65536 bytes share one depth surface, which at 2 bytes a pixel
    // adds 32768.
    RenderTextureD3D* cube = NewRenderTextureD3D9(Device(), 12, 128, 128, 1, true, true, false, 0, textures, bytes);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(bytes, 6 * 65536 + 32768);
    EXPECT_EQ(EstimateRenderTextureSizeD3D9(128, 128, 1, true, true, 0), 6 * 65536 + 32768);
    EXPECT_TRUE(textures.Contains(10) && textures.Contains(11) && textures.Contains(12));
    // Half floats take 8 bytes a pixel.
    EXPECT_EQ(EstimateRenderTextureSizeD3D9(16, 16, 0, false, false, 2), 2048);

    // A cube of the Depth format, and sizes below 1, are refused with 0 bytes.
    EXPECT_EQ(NewRenderTextureD3D9(Device(), 13, 128, 128, 1, true, true, false, 1, textures, bytes), nullptr);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(NewRenderTextureD3D9(Device(), 13, 0, 128, 1, true, false, false, 0, textures, bytes), nullptr);
    EXPECT_EQ(EstimateRenderTextureSizeD3D9(-4, 16, 0, false, false, 0), 0);
    // A total beyond 32 bits is refused.
    EXPECT_EQ(NewRenderTextureD3D9(Device(), 13, 32768, 32768, 2, true, false, false, 0, textures, bytes), nullptr);
    EXPECT_EQ(EstimateRenderTextureSizeD3D9(32768, 32768, 2, false, false, 0), 32768ll * 32768 * 8);

    // Deleting clears the pointer it is given, which here is the loop's copy; plain, mipped and
    // cube keep their old values and must not be used afterwards.
    for (RenderTextureD3D* record : {plain, mipped, cube})
        DeleteRenderTextureD3D9(record, textures);
    EXPECT_EQ(textures.Size(), 0u);
    EXPECT_EQ(Device().GetAliveDefaultPoolObjects(), 0);
    EXPECT_EQ(Device().GetRecorder().GetValidationErrors(), 0);
}

TEST_F(D3D9RenderTextureTest, BindingFacesUnbindingAndDestroyingTheActiveTarget)
{
    std::int64_t bytes = 0;
    RenderTextureD3D* cube = NewRenderTextureD3D9(Device(), 20, 64, 64, 1, true, true, false, 0, textures, bytes);
    ASSERT_NE(cube, nullptr);
    SetRenderTargetD3D9(cube, 3);
    // Binding reports the texture's id to the callback, since a texture must not be sampled while
    // it is being rendered into.
    EXPECT_EQ(gUnbound, std::vector<int>{20});
    EXPECT_EQ(GetActiveRenderTextureD3D9(), cube);
    EXPECT_EQ(GetActiveRenderTextureFaceD3D9(), 3);
    // The back buffer height follows the bound target, 64 here, and is 480 again once the target
    // is deleted.
    EXPECT_EQ(GetD3D9BackBufferHeight(), 64);
    EXPECT_EQ(GetD3D9CurrentDepthFormat(), D3DFMT_D16);
    EXPECT_TRUE(GetD3D9HasDepthSurface());
    EXPECT_EQ(Device().GetBoundDepthSurface(), cube->depthSurface);

    // The same record and face again makes no call; another face rebinds.
    const int calls = Device().GetRecorder().GetTotalCalls();
    SetRenderTargetD3D9(cube, 3);
    EXPECT_EQ(Device().GetRecorder().GetTotalCalls(), calls);
    SetRenderTargetD3D9(cube, 4);
    // More than one call means that face 4 fetched its own surface after face 3 had fetched one.
    EXPECT_GT(Device().GetRecorder().GetCalls("IDirect3DCubeTexture9::GetCubeMapSurface"), 1);

    ReportRecorder reports;
    DeleteRenderTextureD3D9(cube, textures);
    EXPECT_EQ(cube, nullptr);
    EXPECT_EQ(reports.Messages(), std::vector<std::string>{
                                      "RenderTexture warning: Destroying active render texture. Switching to main context."});
    EXPECT_EQ(GetActiveRenderTextureD3D9(), nullptr);
    EXPECT_EQ(GetActiveRenderTextureFaceD3D9(), -1);
    EXPECT_EQ(GetD3D9BackBufferHeight(), 480);
    EXPECT_EQ(Device().GetRecorder().GetValidationErrors(), 0);
    EXPECT_EQ(Device().GetAliveDefaultPoolObjects(), 0);
}

TEST_F(D3D9RenderTextureTest, CreationFailuresAreLoggedAndLeaveNothing)
{
    std::int64_t bytes = 0;
    ReportRecorder reports;
    StandInRecorder& recorder = Device().GetRecorder();
    recorder.failCreations = 1;
    EXPECT_EQ(NewRenderTextureD3D9(Device(), 30, 64, 64, 2, true, false, false, 0, textures, bytes), nullptr);
    // The texture is made, then the depth surface fails: the texture goes again.
    recorder.failCreations = 1;
    // One creation is let through first, so the failure hits the depth surface and not the
    // texture.
    recorder.creationsBeforeFailure = 1;
    EXPECT_EQ(NewRenderTextureD3D9(Device(), 31, 64, 64, 2, true, false, false, 0, textures, bytes), nullptr);
    EXPECT_EQ(bytes, 0);
    recorder.failCreations = 1;
    // With depth 0 the cube texture is the first thing created, so it takes the failure.
    EXPECT_EQ(NewRenderTextureD3D9(Device(), 32, 64, 64, 0, true, true, false, 0, textures, bytes), nullptr);
    EXPECT_EQ(reports.Messages(),
              std::vector<std::string>({"RenderTexture creation error: CreateTexture failed [out of VRAM]",
                                        "RenderTexture creation error: CreateDepthStencilSurface failed [out of VRAM]",
                                        "RenderTexture creation error: CreateCubeTexture failed [out of VRAM]"}));
    EXPECT_EQ(textures.Size(), 0u);
    EXPECT_EQ(Device().GetAliveDefaultPoolObjects(), 0);
    EXPECT_EQ(recorder.GetValidationErrors(), 0);
}

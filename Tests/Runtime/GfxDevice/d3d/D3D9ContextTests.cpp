#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "PlatformDependent/Win/d3d9/StandInResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

namespace
{
StandInProfile ProfileOf(std::vector<StandInAdapterProfile> adapters)
{
    StandInProfile profile;
    profile.adapters = std::move(adapters);
    return profile;
}

// Offers the stand-in library with a profile for one test and takes everything down after.
struct D3D9ContextTest : ::testing::Test
{
    // The capabilities are read only after a successful start, because a failed one leaves no
    // Direct3D object to ask. They overwrite both global structures, so a test that wants other
    // values has to change them after this call.
    void Start(const StandInProfile& profile, D3DDEVTYPE type, bool expected = true)
    {
        SetStandInProfile(profile);
        OfferStandInD3D9Library(true);
        CapturedOutput output;
        ASSERT_EQ(InitializeD3D9(type), expected);
        if (expected)
            InitD3D9Caps(gGraphicsCaps, gD3D9Caps, *GetD3D9Object(), type, GetD3D9DefaultAdapterFormat());
    }
    // The device goes before the Direct3D object that made it, and the library is withdrawn only
    // when neither is left. Being in the destructor, this also runs after a failed assertion.
    ~D3D9ContextTest() override
    {
        ReleaseD3D9Device();
        ShutdownD3D9();
        OfferStandInD3D9Library(false);
        ResetStandInProfile();
        gGraphicsCaps = GraphicsCaps();
    }
    // Dereferences the current device, so it may be called only once InitializeD3D9Device has
    // succeeded.
    StandInDevice& Device() { return *static_cast<StandInDevice*>(GetD3DDevice()); }
};
} // namespace

TEST_F(D3D9ContextTest, WithoutTheLibraryThereIsNoDirect3D)
{
    // Start is not used here: the library must be absent when InitializeD3D9 looks for it.
    OfferStandInD3D9Library(false);
    CapturedOutput output;
    EXPECT_FALSE(InitializeD3D9(D3DDEVTYPE_HAL));
    EXPECT_EQ(output.Text(), "d3d: no D3D9 installed\n");
    EXPECT_EQ(GetD3D9Object(), nullptr);
}

TEST_F(D3D9ContextTest, TheReferenceAdapterRefusesTheHardwareDevice)
{
    SetStandInProfile(ProfileOf({MakeStandInReferenceAdapter()}));
    OfferStandInD3D9Library(true);
    CapturedOutput output;
    // The profile offers a reference device only, so the request for a hardware one is refused,
    // and the Direct3D object already made must not stay behind.
    EXPECT_FALSE(InitializeD3D9(D3DDEVTYPE_HAL));
    EXPECT_EQ(output.Text(), "d3d: no support for this device type (accelerated/ref)\n");
    EXPECT_EQ(GetD3D9Object(), nullptr);
}

TEST_F(D3D9ContextTest, ReferenceCombinationsAndTheDeviceForAWindow)
{
    Start(ProfileOf({MakeStandInReferenceAdapter()}), D3DDEVTYPE_REF);
    const D3D9DeviceCombos& combos = GetD3D9DeviceCombos();
    EXPECT_EQ(combos.defaultAdapterFormat, D3DFMT_X8R8G8B8);
    // A8R8G8B8 and X8R8G8B8 back buffers, full screen and windowed.
    ASSERT_EQ(combos.combos.size(), 4u);
    EXPECT_EQ(combos.combos[0].backBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_FALSE(combos.combos[0].windowed);
    EXPECT_EQ(combos.combos[0].depthFormats, std::vector<D3DFORMAT>({D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D16}));
    EXPECT_EQ(combos.combos[0].multiSampleTypes, std::vector<D3DMULTISAMPLE_TYPE>({0, 2, 4}));
    EXPECT_TRUE(combos.combos[0].intervalImmediate && combos.combos[0].intervalOne);

    D3D9SurfaceValues surface;
    // Asks for 640 by 480 at 60 Hz, not full screen, with vertical sync and no multisampling.
    ASSERT_TRUE(InitializeD3D9Device(nullptr, 640, 480, 60, false, true, 0, surface));
    EXPECT_EQ(surface.colorBytes, 4);
    EXPECT_EQ(surface.displayBytes, 4);
    EXPECT_EQ(surface.depthBytes, 4);
    EXPECT_EQ(surface.samples, 0);
    const D3DPRESENT_PARAMETERS& parameters = Device().GetPresentParameters();
    EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D24X8);
    EXPECT_EQ(parameters.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(parameters.Windowed, 1);
    // Direct3D 9 wants a refresh rate of zero for a windowed device, so the 60 passed in must not
    // get through.
    EXPECT_EQ(parameters.FullScreen_RefreshRateInHz, 0u);
    // D3DCREATE_FPU_PRESERVE keeps Direct3D from switching the floating-point unit to single
    // precision for the whole thread.
    EXPECT_EQ(Device().GetBehaviorFlags(), D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
    EXPECT_EQ(Device().GetCaps().DeviceType, D3DDEVTYPE_REF);
    EXPECT_FALSE(IsD3D9MixedVertexProcessing());
    EXPECT_EQ(GetD3D9BackBufferHeight(), 480);

    // Puts the recorded state where rendering to a 64-line target without depth would leave it, so
    // the restore has something to undo: the target, the depth surface, the depth flag and the
    // height.
    SetD3D9BackBufferHeight(64);
    SetD3D9HasDepthSurface(false);
    const int bindsBefore = Device().GetRecorder().GetCalls("SetRenderTarget");
    RestoreD3D9BackBufferTarget();
    EXPECT_EQ(Device().GetRecorder().GetCalls("SetRenderTarget"), bindsBefore + 1);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(Device().GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    EXPECT_EQ(Device().GetBoundRenderTarget(), backBuffer);
    // GetBackBuffer added a reference. Direct3D refuses a reset while one to the back buffer is
    // held, so it is dropped before the mode change below.
    backBuffer->Release();
    EXPECT_NE(Device().GetBoundDepthSurface(), nullptr);
    EXPECT_TRUE(GetD3D9HasDepthSurface());
    EXPECT_EQ(GetD3D9BackBufferHeight(), 480);

    // A mode change resets the device, which takes it since nothing of the default pool lives.
    ASSERT_TRUE(InitializeD3D9Device(nullptr, 800, 600, 60, false, false, 4, surface));
    // One reset shows that the second call kept the device and did not create another.
    EXPECT_EQ(Device().GetResets(), 1);
    EXPECT_EQ(Device().GetPresentParameters().BackBufferWidth, 800u);
    // This time vertical sync was not asked for, and the reference adapter offers the immediate
    // interval.
    EXPECT_EQ(Device().GetPresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(surface.samples, 4);
    EXPECT_EQ(Device().GetRecorder().GetValidationErrors(), 0);
}

TEST_F(D3D9ContextTest, AResetThatFailsIsLoggedAndOneThatFindsTheDeviceLostIsNot)
{
    Start(ProfileOf({MakeStandInReferenceAdapter()}), D3DDEVTYPE_REF);
    D3D9SurfaceValues surface;
    ASSERT_TRUE(InitializeD3D9Device(nullptr, 640, 480, 60, false, true, 0, surface));

    // A default-pool buffer still alive makes Direct3D refuse the reset.
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Resources in D3DPOOL_DEFAULT do not survive a reset and have to be released before it.
    ASSERT_EQ(Device().CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer,
                                          nullptr),
              D3D_OK);
    {
        ReportRecorder reports;
        CapturedOutput output;
        EXPECT_FALSE(InitializeD3D9Device(nullptr, 800, 600, 60, false, true, 0, surface));
        EXPECT_EQ(reports.Messages(), std::vector<std::string>{"D3D device reset failed [invalid call]"});
        EXPECT_NE(reports.Get()[0].file.find("D3D9Context"), std::string::npos);
        // The old parameters stay.
        EXPECT_EQ(GetD3D9PresentParameters().BackBufferWidth, 640u);
        // Even with the old, valid parameters the buffer still blocks the reset, which adds a
        // second report.
        EXPECT_FALSE(ResetD3D9Device());
        EXPECT_EQ(reports.Messages().size(), 2u);
    }
    buffer->Release();
    // The same call succeeds once the buffer is gone, so the buffer was the only obstacle.
    EXPECT_TRUE(ResetD3D9Device());

    // Queues the result of the next reset. A lost device is a normal state that the program waits
    // out, so it sets the lost flag but leaves neither a report nor output.
    Device().GetRecorder().resetResults.push_back(D3DERR_DEVICELOST);
    ReportRecorder reports;
    CapturedOutput output;
    EXPECT_FALSE(ResetD3D9Device());
    EXPECT_TRUE(IsD3D9DeviceLost());
    EXPECT_TRUE(reports.Messages().empty());
    EXPECT_EQ(output.Text(), "");
}

TEST_F(D3D9ContextTest, ThePerfHudAdapterTakesTheReferenceDevice)
{
    StandInAdapterProfile board = MakeStandInReferenceAdapter();
    // A start with D3DDEVTYPE_HAL needs an adapter with a hardware device, which the plain
    // reference profile does not have.
    board.hasHardwareDevice = true;
    StandInAdapterProfile perfHud = MakeStandInReferenceAdapter();
    const WORD version[4] = {6, 14, 10, 1};
    SetStandInAdapterIdentity(perfHud, "NVIDIA PerfHUD", "nv.dll", 0x10DE, version);
    // The ordinary board is adapter 0 and the PerfHUD one adapter 1, so the ordinal below proves
    // that the choice went by the name and not by position. The reference type is used although
    // hardware was asked for.
    Start(ProfileOf({board, perfHud}), D3DDEVTYPE_HAL);
    D3D9SurfaceValues surface;
    ASSERT_TRUE(InitializeD3D9Device(nullptr, 640, 480, 60, false, true, 0, surface));
    EXPECT_EQ(Device().GetCaps().AdapterOrdinal, 1u);
    EXPECT_EQ(Device().GetCaps().DeviceType, D3DDEVTYPE_REF);
}

TEST_F(D3D9ContextTest, BehaviourFlagsFollowTransformAndLightingAndVertexShaders)
{
    StandInAdapterProfile board = MakeStandInReferenceAdapter();
    board.hasHardwareDevice = true;
    // Transform and lighting stay in the capabilities while vertex shaders go, so the device needs
    // mixed processing: fixed function in hardware, shaders in software.
    board.caps.VertexShaderVersion = 0;
    Start(ProfileOf({board}), D3DDEVTYPE_HAL);
    D3D9SurfaceValues surface;
    ASSERT_TRUE(InitializeD3D9Device(nullptr, 640, 480, 60, false, true, 0, surface));
    EXPECT_EQ(Device().GetBehaviorFlags(), D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
    EXPECT_TRUE(IsD3D9MixedVertexProcessing());
}

TEST_F(D3D9ContextTest, ARefusedCreationPrintsItsParameters)
{
    StandInAdapterProfile board = MakeStandInReferenceAdapter();
    // Transform and lighting claimed for the flags, then refused by the device.
    Start(ProfileOf({board}), D3DDEVTYPE_REF);
    // Cleared after Start, which would otherwise fill them in again; the creation flags are worked
    // out from these globals.
    gD3D9Caps.DevCaps = 0;
    gD3D9Caps.VertexShaderVersion = 0;
    D3D9SurfaceValues surface;
    CapturedOutput output;
    // Full screen in a mode the adapter lacks.
    EXPECT_FALSE(InitializeD3D9Device(nullptr, 700, 500, 60, true, true, 0, surface));
    // The formats are printed as numbers: 21 is D3DFMT_A8R8G8B8 and 77 is D3DFMT_D24X8.
    EXPECT_NE(output.Text().find("d3d: creation params: flags=20 swap=1 vsync=1 w=700 h=500 fmt=21 bbcount=1 "
                                 "dsformat=77 pflags=0\n"
                                 "d3d: failed to create device [invalid call]\n"),
              std::string::npos)
        << output.Text();
    EXPECT_EQ(GetD3DDevice(), nullptr);
}

namespace
{
// The lists have gaps on purpose of the test below: there is no 4 among the sample counts and no
// immediate interval, so a request for either has to settle for something else.
D3D9DeviceCombo MakeCombo(D3DFORMAT adapter, D3DFORMAT backBuffer, bool windowed)
{
    D3D9DeviceCombo combo;
    combo.adapterFormat = adapter;
    combo.backBufferFormat = backBuffer;
    combo.windowed = windowed;
    combo.depthFormats = {D3DFMT_D24S8, D3DFMT_D16};
    combo.multiSampleTypes = {0, 2, 8};
    // Runs parallel to the sample types, with one entry for each.
    combo.multiSampleQualities = {1, 1, 1};
    combo.intervalImmediate = false;
    combo.intervalOne = true;
    return combo;
}
} // namespace

TEST(D3D9DeviceComboChoice, ScoresIntervalsAndSamples)
{
    // This test has no fixture, so it sets the global capabilities that the choice reads and puts
    // them back at its end.
    gGraphicsCaps.hasMultisample = true;
    gGraphicsCaps.videoMemoryMB = 256.0f;
    D3D9DeviceCombos combos;
    combos.combos = {MakeCombo(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true),
                     MakeCombo(D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true),
                     MakeCombo(D3DFMT_R5G6B5, D3DFMT_R5G6B5, false)};
    D3DPRESENT_PARAMETERS parameters = {};
    FindBestD3D9DeviceCombo(combos, 640, 480, D3DFMT_X8R8G8B8, true, false, 4, parameters);
    // Three points over two.
    EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D24S8);
    // No immediate interval: the default, not one.
    EXPECT_EQ(parameters.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    // Four samples were asked for and the list holds 0, 2 and 8, so the choice falls to 2, the
    // largest count not above the request.
    EXPECT_EQ(parameters.MultiSampleType, 2u);

    // Too little memory for any multisampling.
    gGraphicsCaps.videoMemoryMB = 20.0f;
    FindBestD3D9DeviceCombo(combos, 1024, 768, D3DFMT_X8R8G8B8, true, true, 8, parameters);
    EXPECT_EQ(parameters.MultiSampleType, 0u);
    // Vertical sync is on in this call and the combination offers interval one, so it is taken,
    // unlike the fallback above.
    EXPECT_EQ(parameters.PresentationInterval, D3DPRESENT_INTERVAL_ONE);

    // Full screen takes the full-screen combination, even in another format.
    FindBestD3D9DeviceCombo(combos, 640, 480, D3DFMT_X8R8G8B8, false, true, 0, parameters);
    EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_R5G6B5);

    // Nothing eligible: the desktop format, D16, no samples, the default interval.
    FindBestD3D9DeviceCombo(combos, 640, 480, D3DFMT_A2R10G10B10, true, true, 4, parameters);
    // Two windowed combinations exist, but both are for an X8R8G8B8 desktop. A window cannot
    // change the desktop format, so neither qualifies here.
    EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_A2R10G10B10);
    EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(parameters.MultiSampleType, 0u);
    EXPECT_EQ(parameters.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    gGraphicsCaps = GraphicsCaps();
}

TEST_F(D3D9ContextTest, FullScreenWithBrokenAntialiasingNeverMultisamples)
{
    Start(ProfileOf({MakeStandInReferenceAdapter()}), D3DDEVTYPE_REF);
    // Set after Start, which fills gGraphicsCaps. The adapter itself offers four samples, so the
    // zero below comes from this flag.
    gGraphicsCaps.noFullscreenAntialiasing = true;
    D3D9SurfaceValues surface;
    ASSERT_TRUE(InitializeD3D9Device(nullptr, 800, 600, 60, true, true, 4, surface));
    EXPECT_EQ(Device().GetPresentParameters().MultiSampleType, 0u);
    EXPECT_EQ(Device().GetPresentParameters().Windowed, 0);
    // In full screen the requested refresh rate is passed on, where a windowed device gets zero.
    EXPECT_EQ(Device().GetPresentParameters().FullScreen_RefreshRateInHz, 60u);
    EXPECT_FALSE(IsD3D9Windowed());
}

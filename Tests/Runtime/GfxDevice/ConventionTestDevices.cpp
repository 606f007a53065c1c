#include "Tests/Runtime/GfxDevice/ConventionTestDevices.h"

#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

static_assert(kConventionTestSize == kGLTestWindowSize, "the OpenGL test window is the screen");

bool OpenGLTestDevice::Create()
{
    return GLTestDevice::Create();
}

void OpenGLTestDevice::Destroy()
{
    GLTestDevice::Destroy();
    // The caps are a global that outlives the device, so they are reset to keep them from the next
    // one.
    gGraphicsCaps = GraphicsCaps();
}

bool D3D9ReferenceTestDevice::Create()
{
    StandInProfile profile;
    // The reference adapter is the one adapter added to the profile, which is in place before the
    // library is offered and the device chosen.
    profile.adapters.push_back(MakeStandInReferenceAdapter());
    SetStandInProfile(profile);
    OfferStandInD3D9Library(true);
    RegisterGfxDeviceD3D9Creator();
    GfxDeviceChoice choice;
    choice.forceD3D9Reference = true;
    {
        // The device prints its description.
        CapturedOutput quiet;
        if (!CreateGfxDevice(choice))
        {
            ADD_FAILURE() << "no Direct3D 9 reference device";
            return false;
        }
    }
    D3D9SurfaceValues surface;
    if (!InitializeD3D9Device(nullptr, kConventionTestSize, kConventionTestSize, 60, false, false, 0, surface))
    {
        ADD_FAILURE() << "no Direct3D 9 back buffer";
        return false;
    }
    RestoreD3D9BackBufferTarget();
    GfxDevice& device = GetGfxDevice();
    device.InvalidateState();
    device.SetViewport(0, 0, kConventionTestSize, kConventionTestSize);
    return true;
}

void D3D9ReferenceTestDevice::Destroy()
{
    // The device goes first, while its library and profile are still there.
    DestroyGfxDevice();
    RegisterGfxDeviceCreator(kGfxDeviceKindD3D9, nullptr);
    RegisterGfxDeviceCreator(kGfxDeviceKindD3D9Reference, nullptr);
    OfferStandInD3D9Library(false);
    ResetStandInProfile();
    gGraphicsCaps = GraphicsCaps();
}

#pragma once
// The Direct3D 9 device made by its factory on the stand-in's reference adapter, with a
// 64 x 32 back buffer, draws recorded, and no refused call allowed by the end of a test.

#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The device made by its factory on the reference adapter, with a 64 x 32 back buffer.
struct GfxDeviceD3D9Test : ::testing::Test
{
    std::unique_ptr<GfxDeviceD3D9> device;

    GfxDeviceD3D9Test()
    {
        StandInProfile profile;
        profile.adapters.push_back(MakeStandInReferenceAdapter());
        SetStandInProfile(profile);
        OfferStandInD3D9Library(true);
        CapturedOutput quiet;
        device.reset(static_cast<GfxDeviceD3D9*>(CreateGfxDeviceD3D9(true)));
        EXPECT_NE(device, nullptr);
        D3D9SurfaceValues surface;
        EXPECT_TRUE(InitializeD3D9Device(nullptr, 64, 32, 60, false, false, 0, surface));
        RestoreD3D9BackBufferTarget();
        device->InvalidateState();
        Recorder().recordDraws = true;
        Recorder().ClearCounts();
    }
    ~GfxDeviceD3D9Test() override
    {
        if (GetD3DDevice() != nullptr)
        {
            EXPECT_EQ(Recorder().GetValidationErrors(), 0) << (Recorder().GetValidationMessages().empty()
                                                                   ? std::string()
                                                                   : Recorder().GetValidationMessages().front());
        }
        device.reset();
        OfferStandInD3D9Library(false);
        ResetStandInProfile();
        gGraphicsCaps = GraphicsCaps();
    }
    StandInDevice& StandIn() { return *static_cast<StandInDevice*>(GetD3DDevice()); }
    StandInRecorder& Recorder() { return StandIn().GetRecorder(); }
    int Calls(const char* method) { return Recorder().GetCalls(method); }
    DWORD State(D3DRENDERSTATETYPE state) { return StandIn().GetRenderState(state); }
};

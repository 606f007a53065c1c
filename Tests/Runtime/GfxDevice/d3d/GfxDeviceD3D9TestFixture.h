#pragma once
// The Direct3D 9 device made by its factory on the stand-in's reference adapter, with a
// 64 x 32 back buffer, draws recorded, and no refused call allowed by the end of a test.

#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // A buffer made by the device with the source's channels for `vertexCount` vertices and
    // the given indices, both uploaded.
    std::unique_ptr<VBO> MakeFilledVBO(VertexStreamSource& source, int vertexCount, const std::uint16_t* indices,
                                       int indexCount)
    {
        source.vertexCount = vertexCount;
        source.indices = const_cast<std::uint16_t*>(indices);
        source.indexCount = indexCount;
        std::unique_ptr<VBO> vbo(device->CreateVBO());
        vbo->UpdateVertexData(source);
        vbo->UpdateIndexData(source);
        return vbo;
    }

    // Forgets the device's state and the recorded draws, and puts the lights in the first
    // units with the others off; the modelview is the identity while they are set, so their
    // positions and directions are taken as given.
    void StartFixedFunctionDraw(const std::vector<LightData>& lights)
    {
        device->InvalidateState();
        Recorder().draws.clear();
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetModelviewMatrix(identity);
        for (int light = 0; light < 8; ++light)
        {
            if (light < static_cast<int>(lights.size()))
            {
                device->SetLight(light, lights[light], false);
                device->EnableLight(light);
            }
            else
                device->DisableLight(light);
        }
    }

    // Binds a texture on each unit with its coordinate source and, unless marked identity,
    // the matrix given for the unit; the units after them are off.
    void SetFixedFunctionTextureUnits(const std::vector<int>& texGens, const std::vector<bool>& identities,
                                      const std::function<Matrix4x4f(int unit)>& matrix)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        const int units = static_cast<int>(texGens.size());
        for (int unit = 0; unit < units; ++unit)
        {
            device->SetTexture(unit, 0, kTexDim2D, false);
            const float scaleOffset[4] = {1, 1, 0, 0};
            device->SetTextureTransform(unit, kTexDim2D, texGens[unit], identities[unit],
                                        identities[unit] ? identity : matrix(unit), -1, scaleOffset);
        }
        for (int unit = units; unit < 8; ++unit)
            device->DisableTextureUnit(unit);
    }
};

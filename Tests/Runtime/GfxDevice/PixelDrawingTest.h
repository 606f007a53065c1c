#pragma once
// A test suite that draws through the device of PixelDevices, run on each device: each
// test starts from the same state, whatever the previous test left behind: an
// orthographic projection of the target in pixels, the identity modelview, nothing
// culled, blended, alpha-tested, lit, fogged or textured, no GPU programs, depth written
// but not tested, and cleared colour and depth buffers.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Tests/Runtime/GfxDevice/PixelDevices.h"

#include <gtest/gtest.h>

constexpr int kSize = kPixelTargetSize;

class PixelDrawingTest : public testing::TestWithParam<PixelDevice>
{
protected:
    static void TearDownTestSuite() { ReleasePixelDevice(); }
    static GfxDevice& device() { return GetGfxDevice(); }

    void SetUp() override
    {
        ASSERT_TRUE(UsePixelDevice(GetParam()));
        GfxDevice& d = device();
        d.InvalidateState();
        d.SetViewport(0, 0, kSize, kSize);
        Matrix4x4f projection;
        projection.SetOrtho(0, kSize, 0, kSize, -100, 100);
        d.SetProjectionMatrix(projection);
        Matrix4x4f identity;
        identity.SetIdentity();
        d.SetModelviewMatrix(identity);
        d.SetCullMode(kCullOff);
        d.SetBlendFunc(kBlendOne, kBlendZero);
        d.SetAlphaTest(kFuncDisabled, 0.0f, false);
        d.SetLighting(false, false);
        d.SetColorMaterial(kColorMatDisabled);
        d.DisableFog();
        d.SetDepthOffset(0.0f, 0.0f);
        d.SetGpuPrograms(-1, 0, -1, 0);
        for (int unit = 0; unit < gGraphicsCaps.maxTexUnits; ++unit)
            d.DisableTextureUnit(unit);
        // No texture environment, the primary colour from the vertices, as a pass without
        // texture stages sets it: the vertex colour goes straight through (Direct3D 9's own
        // default stage state would read the texture).
        TextureCombinersHandle none = d.CreateTextureCombiners(0, nullptr, true, false);
        ASSERT_NE(none, nullptr);
        d.SetTextureCombiners(none, 0);
        d.DeleteTextureCombiners(none);
        d.SetDepthState(kDepthWriteOn, kFuncDisabled);
        d.Clear(true, true, ColorRGBAf{0, 0, 0, 0}, 1.0f);
    }

    void TearDown() override { ExpectNoRefusedCalls(); }
};

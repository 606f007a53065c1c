#pragma once
// A test suite that draws with the OpenGL device of GLTestDevice: each test starts from
// the same state, whatever the previous test left behind: an orthographic projection of
// the window in pixels, nothing culled, blended, alpha-tested, lit, fogged or textured,
// no GPU programs, depth written but not tested, and cleared colour and depth buffers.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"

#include <gtest/gtest.h>

class GLDrawingTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { GLTestDevice::Create(); }
    static void TearDownTestSuite() { GLTestDevice::Destroy(); }
    static GfxDeviceGL& device() { return GLTestDevice::Device(); }

    void SetUp() override
    {
        GfxDeviceGL& d = device();
        d.InvalidateState();
        d.SetViewport(0, 0, kGLTestWindowSize, kGLTestWindowSize);
        Matrix4x4f projection;
        projection.SetOrtho(0, kGLTestWindowSize, 0, kGLTestWindowSize, -100, 100);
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
        d.SetDepthState(kDepthWriteOn, kFuncDisabled);
        d.Clear(true, true, ColorRGBAf{0, 0, 0, 0}, 1.0f);
    }
};

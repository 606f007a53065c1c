#pragma once
// The state the device drawing suites start each test from, whatever the previous test
// left behind: an orthographic projection of a square target in pixels, the identity
// modelview, nothing culled, blended, alpha-tested, lit, fogged or textured, no GPU
// programs, depth written but not tested, and cleared colour and depth buffers.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"

inline void ResetDrawingState(GfxDevice& d, int size)
{
    d.InvalidateState();
    d.SetViewport(0, 0, size, size);
    Matrix4x4f projection;
    projection.SetOrtho(0, size, 0, size, -100, 100);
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

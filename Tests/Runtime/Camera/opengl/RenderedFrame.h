#pragma once
// Renders a frame the way the player loop does and reads its pixels back, for the pixel
// tests on the OpenGL device.

#include "Runtime/Camera/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

// Culls and renders every on-screen camera by depth, then finishes the device's frame.
inline void RenderOnscreenCameras(RenderManager& manager)
{
    UpdateChangedRenderers();
    for (std::int32_t id : manager.GetOnscreenCameras())
        if (RenderManagerCamera* camera = ResolveRenderManagerCamera(id))
        {
            camera->Cull(false);
            camera->Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
        }
    GetGfxDevice().FinishRendering();
}

// The red, green and blue bytes of one pixel of the current target.
inline std::array<int, 3> ReadPixelRGB(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().ReadPixels(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2]};
}

#pragma once
// Renders a frame the way the player loop does and reads its pixels back, for the pixel
// tests on either device.

#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Tests/Runtime/GfxDevice/PixelDevices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

// The screen as the player's window makes it: the size of the pixel devices' target. The
// cameras flip their pixel rectangles with its height where the device counts rows from
// the top (Direct3D 9).
class PixelTargetScreen : public ScreenManager
{
public:
    PixelTargetScreen() { SetScreenManager(this); }
    ~PixelTargetScreen() override { SetScreenManager(nullptr); }
    PixelTargetScreen(const PixelTargetScreen&) = delete;
    PixelTargetScreen& operator=(const PixelTargetScreen&) = delete;

protected:
    void GetClientSize(int& width, int& height) const override
    {
        width = kPixelTargetSize;
        height = kPixelTargetSize;
    }
};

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

// The red, green and blue bytes of one pixel of the current target, y from the bottom.
inline std::array<int, 3> ReadPixelRGB(int x, int y)
{
    const std::array<int, 4> rgba = ReadPixelRGBA(x, y);
    return {rgba[0], rgba[1], rgba[2]};
}

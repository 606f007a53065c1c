/*
 * Builds projections for drawing in pixels or in the unit square, and converts integer rectangles
 * to window coordinates. LoadPixelMatrix chains the two helpers above it, while LoadOrtho works
 * out its own half-pixel shift from the viewport. Both replace the device's projection without
 * saving the old one. The active render texture decides vertical signs, so it must be set before
 * these calls.
 */
#include "Runtime/Camera/CameraUtil.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Loading/ScreenManager.h"

Matrix4x4f OrthoMatrixFromRect(const Rectf& rect)
{
    Matrix4x4f matrix;
    matrix.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    return matrix;
}

void ApplyHalfTexelOffset(GfxDevice& device, bool flip, Matrix4x4f& matrix)
{
    if (!device.usesHalfTexelOffset)
        return;
    const float h = device.GetActiveRenderTexture() != nullptr ? 0.5f : -0.5f;
    // matrix[0] is clip units per pixel, so half of it is half a pixel: over a width of 100 it is
    // 0.02 and x moves by 0.01.
    matrix[12] -= matrix[0] * 0.5f;
    matrix[13] -= matrix[5] * (flip ? -h : h);
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool loadIdentityModelview, bool flip)
{
    Matrix4x4f projection = OrthoMatrixFromRect(rect);
    ApplyHalfTexelOffset(device, flip, projection);
    device.SetProjectionMatrix(projection);
    if (loadIdentityModelview)
        device.LoadIdentityModelview();
}

void LoadOrtho(GfxDevice& device)
{
    float offsetX = 0.0f, offsetY = 0.0f;
    if (device.usesHalfTexelOffset)
    {
        // Half a pixel of the viewport the unit square fills: the window's size would be a
        // fraction of a pixel off in a render texture or viewport of another size.
        int viewport[4] = {};
        device.GetViewport(viewport);
        // A viewport 800 wide gives 0.000625; an empty one gives 0 instead of a division by zero.
        offsetX = viewport[2] != 0 ? 0.5f / static_cast<float>(viewport[2]) : 0.0f;
        offsetY = viewport[3] != 0 ? 0.5f / static_cast<float>(viewport[3]) : 0.0f;
        if (device.GetActiveRenderTexture() == nullptr)
            offsetY = -offsetY;
    }
    Matrix4x4f projection;
    projection.SetOrtho(offsetX, 1.0f + offsetX, offsetY, 1.0f + offsetY, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.LoadIdentityModelview();
}

void FlipRectForDevice(const GfxDevice& device, int rect[4])
{
    const bool toScreen = device.GetActiveRenderTexture() == nullptr;
    const bool flip = device.bottomUpWindowCoordinates ? device.GetInvertProjectionMatrix() : toScreen;
    if (!flip)
        return;
    const int screenHeight = GetScreenManager().GetHeight();
    if (rect[3] < 0)
    {
        // With height 100, y 10 and height -20 cover -10 to 10, which becomes y 90 and height 20.
        rect[1] = screenHeight - rect[1];
        rect[3] = -rect[3];
    }
    else
        rect[1] = screenHeight - rect[1] - rect[3];
}

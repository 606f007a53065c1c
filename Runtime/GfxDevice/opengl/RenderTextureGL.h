#pragma once
// Render textures on OpenGL: a framebuffer object where the board keeps them (driver
// workarounds off), else a pixel buffer with a context of its own that shares the
// master's objects. A pixel buffer without texture binding runs in copy mode: its pixels
// are copied into the texture before any other context is activated.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextHandle.h"

#include <cstdint>

class GfxDeviceGL;

struct RenderTextureHandleData
{
    // The pixel buffer's drawable and context; all null for framebuffer objects.
    GraphicsContextHandle context;
    void* pbuffer = nullptr;
    std::uint32_t framebuffer = 0;
    // Depth (or, for Depth textures, colour) renderbuffer; 0 when none.
    std::uint32_t depthRenderbuffer = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depthFormat = kDepthFormatNone;
    std::int32_t textureId = 0;
    std::int32_t colorFormat = kRTFormatARGB32;
    bool isCubemap = false;
    bool isPowerOfTwo = false;
    bool mipMap = false;
    bool copyMode = false;
    bool needsCopy = false;
    // A copy-mode pixel buffer's 1 x 1 texture that one of its texels is copied into after
    // each copy of the whole image (see CopyPbuffer); 0 otherwise.
    std::uint32_t releaseTexture = 0;
};
typedef RenderTextureHandleData RenderTextureGL;

// 4 cube map, 2 power of two, 5 rectangle.
int RenderTextureDimension(const RenderTextureGL& renderTexture);

RenderTextureHandle CreateRenderTextureGL(GfxDeviceGL& device, int textureId, int width, int height, int depthFormat,
                                          bool isPowerOfTwo, bool isCubemap, bool mipMap, int colorFormat,
                                          int& bytes);
void DeleteRenderTextureGL(GfxDeviceGL& device, RenderTextureHandle& handle);
void SetRenderTextureGL(GfxDeviceGL& device, RenderTextureHandle handle, int cubeFace);
RenderTextureHandle GetActiveRenderTextureGL();
int GetActiveRenderTextureFaceGL();
// Bytes; 0 for sizes below 1, unknown formats and sizes beyond 32 bits.
int EstimateRenderTextureMemory(int width, int height, int depthFormat, bool isCubemap, bool mipMap,
                                int colorFormat);
// Copies the active copy-mode pixel buffer into its texture when it holds new pixels.
void FlushActivePbuffer();

#pragma once
// The two ways the OpenGL device makes render textures, as type parameters of pixel
// tests: pixel buffers copied into the texture (the default) and framebuffer objects
// (the driver workarounds switched off while the device is made).

#include <cstdlib>

struct PixelBufferTextures
{
    static constexpr bool kFramebufferObjects = false;
};
struct FramebufferObjectTextures
{
    static constexpr bool kFramebufferObjects = true;
};

// Devices made after this call make render textures the chosen way.
inline void UseFramebufferObjectsForNewDevices(bool framebufferObjects)
{
    if (framebufferObjects)
        setenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "yes", 1);
    else
        unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
}

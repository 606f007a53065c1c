#pragma once
// The vertex of the camera effects built anew every frame (lens flares, halos): position,
// colour in the device's byte order and one texture coordinate.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <utility>

struct EffectVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(EffectVertex) == 24);

constexpr int kEffectVertexChannels =
    (1 << kShaderChannelVertex) | (1 << kShaderChannelColor) | (1 << kShaderChannelTexCoord0);

// Red and blue exchanged on devices that take their vertex colours as BGRA.
inline ColorRGBA32 ToDeviceVertexColor(ColorRGBA32 color)
{
    if (gGraphicsCaps.usesBGRAVertexColors)
        std::swap(color.r, color.b);
    return color;
}

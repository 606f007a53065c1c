/*
 * Holds the device state that needs no backend, namely the serial number, the built-in vector
 * parameters and the binding records, and sizes multisampled surfaces. AddBuiltinVectorParam
 * appends entries to a fixed array and SetBuiltinVectorParam later rewrites those that carry its
 * key, so an entry has to be added before a new value can reach it.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexBuffer.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Incremented before use, so the first device has serial 1. A pointer could not tell devices
// apart, since a new one may get the address of a destroyed one.
std::uint32_t gDevicesMade = 0;
} // namespace

GfxDevice::GfxDevice(RendererType type) : rendererType(type), m_Serial(++gDevicesMade)
{
}

GfxDevice::~GfxDevice() = default;

void GfxDevice::DeleteVBO(VBO* vbo)
{
    delete vbo;
}

void GfxDevice::SetBuiltinVectorParam(int key, const float value[4])
{
    if (key == -1)
        return;
    const int count = std::clamp<int>(builtInVectorParamCount, 0, kMaxBuiltinVectorParams);
    // Does not stop at the first match, because several entries may share a key.
    for (int i = 0; i < count; ++i)
    {
        BuiltinVectorParam& param = builtInVectorParams[i];
        if (param.key == key)
            std::copy(value, value + 4, param.value);
    }
}

void GfxDevice::AddBuiltinVectorParam(int programKind, int slot, int key, const float value[4])
{
    if (builtInVectorParamCount < 0 || builtInVectorParamCount >= kMaxBuiltinVectorParams)
        return;
    BuiltinVectorParam& param = builtInVectorParams[builtInVectorParamCount++];
    param.programKind = programKind;
    param.slot = slot;
    param.key = key;
    std::copy(value, value + 4, param.value);
}

void GfxDevice::ClearTextureUnitRecord(int unit)
{
    if (unit >= 0 && unit < kMaxSupportedTextureUnits)
        textureUnitRecords[unit] = BindingRecord();
}

void GfxDevice::ClearLightRecord(int light)
{
    if (light >= 0 && light < kMaxSupportedVertexLights)
        lightRecords[light] = BindingRecord();
}

void GfxDevice::ClearTextureUnitRecords()
{
    std::fill(std::begin(textureUnitRecords), std::end(textureUnitRecords), BindingRecord());
}

void GfxDevice::ClearLightRecords()
{
    std::fill(std::begin(lightRecords), std::end(lightRecords), BindingRecord());
}

int FitMultisampleToVideoMemory(int width, int height, int colorBytes, int frontBytes, int depthBytes, int samples)
{
    if (!gGraphicsCaps.hasMultisample)
        return 0;
    // Kilobytes throughout; 64-bit because large surfaces exceed 32 bits in bytes.
    const std::int64_t vram = static_cast<std::int64_t>(gGraphicsCaps.videoMemoryMB * 1024.0f);
    // The smaller value applies: below 80 MB the memory less 16 MB, above it 80 percent. With 64
    // MB the limit is 49152 KB.
    const std::int64_t limit = std::min<std::int64_t>(vram - 16384, static_cast<std::int64_t>(vram * 0.8));
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    auto surfaceKB = [&](int count) {
        const std::int64_t perPixel =
            static_cast<std::int64_t>(std::max(count, 1)) * (colorBytes + depthBytes) + frontBytes;
        return perPixel * pixels / 1024;
    };
    // At 1600 × 1200 with 4 bytes each for colour, front and depth, 8 samples take 127500 KB and 4
    // take 67500, so a limit of 49152 KB brings the count down to 2, which takes 37500.
    while (samples > 1 && surfaceKB(samples) >= limit)
        samples /= 2;
    return samples == 1 ? 0 : samples;
}

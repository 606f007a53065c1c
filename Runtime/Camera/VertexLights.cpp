#include "Runtime/Camera/VertexLights.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

int GetVertexLightSlotCount()
{
    return std::clamp(gGraphicsCaps.maxLights, 0, static_cast<int>(kMaxSupportedVertexLights));
}

void DisableAllVertexLights()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const int slots = GetVertexLightSlotCount();
    for (int slot = 0; slot < slots; ++slot)
        device.DisableLight(slot);
}

void SetupObjectVertexLights(const ObjectLightList& list)
{
    if (!IsGfxDeviceCreated())
        return;
    const int slots = GetVertexLightSlotCount();
    const int first = std::max(list.header.pixelCount, 0);
    const int listed = std::max(static_cast<int>(list.entries.size()) - first, 0);
    const int vertexLights = std::clamp(list.header.vertexCount, 0, std::min(slots, listed));
    for (int slot = 0; slot < vertexLights; ++slot)
    {
        const ObjectLightEntry& entry = list.entries[static_cast<std::size_t>(first + slot)];
        entry.light->SetupVertexLight(slot, entry.weight);
    }
    GfxDevice& device = GetGfxDevice();
    for (int slot = vertexLights; slot < slots; ++slot)
        device.DisableLight(slot);
}

void SetupVertexLights(const std::vector<Light*>& lights)
{
    if (!IsGfxDeviceCreated())
        return;
    DisableAllVertexLights();
    ColorRGBAf ambient{};
    if (RenderSettings* settings = GetRenderSettings())
        ambient = settings->GetAmbientLight();
    const float half[4] = {0.5f * ambient.r, 0.5f * ambient.g, 0.5f * ambient.b, 0.5f * ambient.a};
    GetGfxDevice().SetAmbient(half);
    const int slots = GetVertexLightSlotCount();
    int slot = 0;
    for (Light* light : lights)
    {
        if (light == nullptr)
            continue;
        if (slot >= slots)
            break;
        light->SetupVertexLight(slot++, 1.0f);
    }
}

/*
 * Assigns lights to the device's fixed-function slots. The per-object path keeps lights that
 * already sit unchanged in a slot, places the others in the gaps and disables what remains, while
 * the script path switches everything off and refills from slot 0. Both stay within
 * GetVertexLightSlotCount and do nothing without a device.
 */
#include "Runtime/Camera/VertexLights.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstdint>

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
    // The first pixelCount entries are skipped: 6 entries with a pixelCount of 2 leave 4 from
    // index 2. The offset is capped at the list's size, so a larger count gives an empty range.
    const int first = std::max(list.header.pixelCount, 0);
    const int listed = std::max(static_cast<int>(list.entries.size()) - first, 0);
    SetupObjectVertexLights(list.header, list.entries.data() + std::min(first, static_cast<int>(list.entries.size())),
                            listed);
}

void SetupObjectVertexLights(const ObjectLightListHeader& header, const ObjectLightEntry* entries, int count)
{
    if (!IsGfxDeviceCreated())
        return;
    const int slots = GetVertexLightSlotCount();
    const int vertexLights = std::clamp(header.vertexCount, 0, std::min(slots, std::max(count, 0)));
    // Fixed-function lights add up whatever slots they sit in, so a light the device holds
    // unchanged keeps its slot: neighbours that rank the same lights in another order
    // upload nothing. The others take the free slots in order.
    int slotOf[kMaxSupportedVertexLights];
    // One bit per occupied slot, filled by both loops and read at the end to find the slots to
    // switch off.
    std::uint32_t taken = 0;
    for (int i = 0; i < vertexLights; ++i)
    {
        slotOf[i] = -1;
        for (int slot = 0; slot < slots && slotOf[i] < 0; ++slot)
            if ((taken & (1u << slot)) == 0 && entries[i].light->HoldsVertexLightSlot(slot, entries[i].weight))
            {
                slotOf[i] = slot;
                taken |= 1u << slot;
            }
    }
    // Newcomers wait until every held light has claimed its slot. If the entries are B then A and
    // A holds slot 1, A stays there and B gets 0. A free slot is always found, since there are no
    // more lights than slots.
    int nextFree = 0;
    for (int i = 0; i < vertexLights; ++i)
    {
        if (slotOf[i] < 0)
        {
            while ((taken & (1u << nextFree)) != 0)
                ++nextFree;
            slotOf[i] = nextFree;
            taken |= 1u << nextFree;
        }
        entries[i].light->SetupVertexLight(slotOf[i], entries[i].weight);
    }
    GfxDevice& device = GetGfxDevice();
    for (int slot = 0; slot < slots; ++slot)
        if ((taken & (1u << slot)) == 0)
            device.DisableLight(slot);
}

void SetupVertexLights(const std::vector<Light*>& lights)
{
    if (!IsGfxDeviceCreated())
        return;
    // Clearing first matters because slots beyond the last light are not touched again below.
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
        // A null entry uses up no slot, so the remaining lights stay packed from 0.
        if (light == nullptr)
            continue;
        if (slot >= slots)
            break;
        light->SetupVertexLight(slot++, 1.0f);
    }
}

#pragma once
// What lights hand to the managers that draw halos and lens flares. The level's halo
// manager sits in its manager slot and implements HaloRegistry; the process-wide flare
// manager installs itself as the FlareRegistry. Where neither is present, lights keep
// no halo and no flare.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class HaloRegistry
{
public:
    // A new halo's handle; 0 when no halo can be added.
    virtual int AddHalo() = 0;
    // Overwrites the halo of the handle; nothing when there is none.
    virtual void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                            std::uint32_t layerMask) = 0;
    virtual void RemoveHalo(int handle) = 0;

protected:
    ~HaloRegistry() = default;
};

class FlareRegistry
{
public:
    // A new flare's handle; 0 when no flare can be added.
    virtual int AddFlare() = 0;
    // Overwrites the flare of the handle; nothing when there is none. The position is a
    // world direction for directional flares.
    virtual void UpdateFlare(int handle, std::int32_t flareInstanceID, const Vector3f& position, bool directional,
                             float brightness, std::uint32_t layerMask, const ColorRGBAf& color) = 0;
    virtual void RemoveFlare(int handle) = 0;

protected:
    ~FlareRegistry() = default;
};

// The halo manager of the current level; null without one.
HaloRegistry* GetHaloRegistry();
// The flare manager; null until one is installed.
FlareRegistry* GetFlareRegistry();
// Installs the flare manager (null removes it).
void SetFlareRegistry(FlareRegistry* registry);

#pragma once
// Which lights can cast shadows on this device, worked out from its capabilities: shadows
// need render textures and fragment programs; spot lights depth render textures;
// directional lights those and rectangle render textures (their maps follow the
// screen's shape); point lights rendering into cube maps.

struct GraphicsCaps;
struct QualitySetting;

struct ShadowSupport
{
    bool any = false;
    // Indexed by light type: 0 spot, 1 directional, 2 point.
    bool lightType[3] = {};

    // False for types outside 0 to 2.
    bool SupportsLightType(int type) const { return type >= 0 && type < 3 && lightType[type]; }
};

ShadowSupport ComputeShadowSupport(const GraphicsCaps& caps);

// Shadows are drawn in a render when the device supports them and the quality level's
// "shadows" is not 0; soft shadows are allowed at 2 or more.
bool AreShadowsOn(const ShadowSupport& support, const QualitySetting& level);
bool AreSoftShadowsAllowed(const QualitySetting& level);

#pragma once
// How large a light's shadow map is: from the light's size on screen and the camera's
// resolution, capped by the card's size and its largest render texture, then halved
// until it fits 30 % of the free video memory.

#include "Runtime/Geometry/PolygonBody.h"

struct GraphicsCaps;
struct ShadowCullData;
struct ShadowLightInfo;

// Storage the light's volume is built and clipped in, kept by the caller from frame to
// frame so that sizing a map allocates nothing once it has grown.
struct LightExtentScratch
{
    PolygonBody body;
    Polygon kept;
    Polygon cut;
};

// The side of the (square) map before the memory budget, with the cull data's resolution
// shift applied.
int GetShadowMapSize(const ShadowLightInfo& light, const ShadowCullData& cullData, const GraphicsCaps& caps,
                     LightExtentScratch& scratch);

// The light's extent on the camera's screen in pixels: the camera's pixel size for a
// directional light; the spot pyramid or the point light's cube, cut at the near plane,
// projected and clamped to the screen otherwise.
void GetLightScreenExtent(const ShadowLightInfo& light, const ShadowCullData& cullData, LightExtentScratch& scratch,
                          float& width, float& height);

// The video memory left for render textures in kilobytes: the card's, less the device's
// render textures and screen surfaces.
long long GetFreeVideoMemoryKB(float videoMemoryMB, long long renderTextureBytes, long long screenBytes);

// Halves width and height (together) while estimateKB(width, height) is not below 30 %
// of freeKB. False, with no shadows to draw, once either side is below 5 texels.
template <class EstimateKB>
bool FitShadowMapToBudget(int& width, int& height, long long freeKB, EstimateKB estimateKB)
{
    const double budget = static_cast<double>(freeKB) * 0.3;
    while (width > 4 && height > 4 && static_cast<double>(estimateKB(width, height)) >= budget)
    {
        width /= 2;
        height /= 2;
    }
    return width > 4 && height > 4;
}

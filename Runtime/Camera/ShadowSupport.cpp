/*
 * Derives the per-light shadow flags from the device's capabilities and reads the quality level's
 * shadow setting against them.
 */
#include "Runtime/Camera/ShadowSupport.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/Loading/QualitySettings.h"

ShadowSupport ComputeShadowSupport(const GraphicsCaps& caps)
{
    ShadowSupport support;
    support.any = caps.hasRenderToTexture && caps.hasFragmentPrograms;
    // Carries the base requirement along, so directional lights inherit both it and the depth
    // format check below; point lights need no depth format.
    const bool spot = support.any && caps.SupportsRenderTextureFormat(kRTFormatDepth);
    support.lightType[kLightSpot] = spot;
    support.lightType[kLightDirectional] = spot && caps.hasRenderToRectTexture;
    support.lightType[kLightPoint] =
        support.any && caps.hasCubeMap && caps.hasRenderToCubemap && !caps.noRenderToCubemap;
    return support;
}

bool AreShadowsOn(const ShadowSupport& support, const QualitySetting& level)
{
    return support.any && level.shadows != 0;
}

bool AreSoftShadowsAllowed(const QualitySetting& level)
{
    return level.shadows >= 2;
}

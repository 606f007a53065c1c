/*
 * Forwards two questions about a pass through plain function pointers that are tested for null on
 * each call, so registration may come late or be undone.
 */
#include "Runtime/Shaders/ScriptPassHooks.h"

namespace
{
PassQualityCheck gQualityCheck = nullptr;
PassLightingSetup gLightingSetup = nullptr;
} // namespace

void SetScriptPassHooks(PassQualityCheck qualityCheck, PassLightingSetup lightingSetup)
{
    gQualityCheck = qualityCheck;
    gLightingSetup = lightingSetup;
}

bool IsPassAllowedByQuality(int pass, Material& material)
{
    return gQualityCheck == nullptr || gQualityCheck(pass, material);
}

void SetupPassLighting(int pass, Material& material)
{
    if (gLightingSetup != nullptr)
        gLightingSetup(pass, material);
}

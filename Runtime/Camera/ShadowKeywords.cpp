/*
 * Switches the global shader keywords that select how receivers read shadows. SetShadowKeywords
 * turns them to one light's kind of map, and ResetShadowKeywords goes back to no shadows; both
 * write all five, so neither depends on the state before.
 */
#include "Runtime/Camera/ShadowKeywords.h"

#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/Camera/Light.h"

namespace
{
struct ShadowKeywordIndexes
{
    int off = GetShaderKeywordIndex("SHADOWS_OFF");
    int native = GetShaderKeywordIndex("SHADOWS_NATIVE");
    int cube = GetShaderKeywordIndex("SHADOWS_CUBE");
    int screen = GetShaderKeywordIndex("SHADOWS_SCREEN");
    int pcf4 = GetShaderKeywordIndex("SHADOWS_PCF4");
};

// The engine's keywords keep their indexes for the whole run, cleanup included.
const ShadowKeywordIndexes& Keywords()
{
    // Built on the first call, so the names are looked up once.
    static const ShadowKeywordIndexes indexes;
    return indexes;
}

void SetKeyword(int index, bool on)
{
    if (on)
        EnableShaderKeyword(index);
    else
        DisableShaderKeyword(index);
}
} // namespace

void ResetShadowKeywords()
{
    const ShadowKeywordIndexes& k = Keywords();
    EnableShaderKeyword(k.off);
    DisableShaderKeyword(k.native);
    DisableShaderKeyword(k.cube);
    DisableShaderKeyword(k.screen);
    DisableShaderKeyword(k.pcf4);
}

void SetShadowKeywords(int lightType, int shadowType, bool screenSpace, bool softAllowed)
{
    const ShadowKeywordIndexes& k = Keywords();
    DisableShaderKeyword(k.off);
    SetKeyword(k.pcf4, shadowType == 2 && softAllowed);
    SetKeyword(k.screen, screenSpace);
    // A point light drawn through screen space gets the screen keyword alone, which keeps the
    // three exclusive.
    SetKeyword(k.cube, !screenSpace && lightType == kLightPoint);
    SetKeyword(k.native, !screenSpace && lightType != kLightPoint);
}

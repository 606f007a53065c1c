/*
 * Checks which global shader keywords SetShadowKeywords turns on for a light type, a shadow type,
 * screen-space use and the soft shadow permission. Each case first enables the five keywords, then
 * compares those left on with the expected names, and last checks that the reset leaves
 * SHADOWS_OFF alone.
 */
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/Camera/ShadowKeywords.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The enabled shadow keywords, space-separated in a fixed order.
std::string EnabledShadowKeywords()
{
    std::string names;
    // This order fixes the order of names in the expected strings. Each keyword's index is its bit
    // in the enabled mask.
    for (const char* name : {"SHADOWS_OFF", "SHADOWS_NATIVE", "SHADOWS_CUBE", "SHADOWS_SCREEN", "SHADOWS_PCF4"})
        if ((GetEnabledShaderKeywords() >> GetShaderKeywordIndex(name)) & 1)
            names += names.empty() ? name : std::string(" ") + name;
    return names;
}
} // namespace

TEST(ShadowKeywordsTest, OneShadowModeAtATimeAndPcfOnlyForAllowedSoftShadows)
{
    struct Case
    {
        int lightType, shadowType;
        bool screen, softAllowed;
        const char* expected;
    };
    // Shadow type 2 adds SHADOWS_PCF4 if soft shadows are allowed; otherwise it gives the same
    // keywords as type 1. With screen set, a directional light gets SHADOWS_SCREEN in place of
    // SHADOWS_NATIVE.
    const Case cases[] = {
        {kLightSpot, 1, false, true, "SHADOWS_NATIVE"},
        {kLightSpot, 2, false, true, "SHADOWS_NATIVE SHADOWS_PCF4"},
        {kLightSpot, 2, false, false, "SHADOWS_NATIVE"},
        {kLightDirectional, 2, false, true, "SHADOWS_NATIVE SHADOWS_PCF4"},
        {kLightDirectional, 1, true, true, "SHADOWS_SCREEN"},
        {kLightDirectional, 2, true, true, "SHADOWS_SCREEN SHADOWS_PCF4"},
        {kLightPoint, 1, false, true, "SHADOWS_CUBE"},
        {kLightPoint, 2, false, true, "SHADOWS_CUBE SHADOWS_PCF4"},
        {kLightPoint, 2, false, false, "SHADOWS_CUBE"},
    };
    for (const Case& c : cases)
    {
        // Start from the opposite state so that every keyword must be set or cleared.
        for (const char* name : {"SHADOWS_OFF", "SHADOWS_NATIVE", "SHADOWS_CUBE", "SHADOWS_SCREEN", "SHADOWS_PCF4"})
            EnableShaderKeyword(GetShaderKeywordIndex(name));
        SetShadowKeywords(c.lightType, c.shadowType, c.screen, c.softAllowed);
        EXPECT_EQ(EnabledShadowKeywords(), c.expected) << c.lightType << " " << c.shadowType << " " << c.screen;
        ResetShadowKeywords();
        EXPECT_EQ(EnabledShadowKeywords(), "SHADOWS_OFF");
    }
}

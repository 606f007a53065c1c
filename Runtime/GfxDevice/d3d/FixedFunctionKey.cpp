/*
 * Packs a fixed-function vertex state into the bit fields of a 64-bit key, and turns such a key
 * into vertex shader text. The setters bring their input into range or ignore it, then write
 * through SetField. The generator reads the fields back and lists snippets in a fixed order:
 * position, colour, coordinate sources, coordinate outputs. PatchVertexShaderText builds the text
 * from that list.
 */
#include "Runtime/GfxDevice/d3d/FixedFunctionKey.h"

#include "Runtime/GfxDevice/d3d/VertexShaderSnippets.h"

#include <algorithm>

namespace
{
bool IsUnit(int unit)
{
    return unit >= 0 && unit < kFixedFunctionUnits;
}

// By coordinate source: the snippet producing it and the name of its value.
struct SourceSnippet
{
    VertexShaderSnippetID snippet;
    const char* value;
};

// Indexed by FixedFunctionTexCoordSource, so the order must follow that enum. GetTexCoordSource
// never returns the spare field value 7, which would read past the end.
constexpr SourceSnippet kSourceSnippets[7] = {
    {kSnippetUV0, "UV0"},
    {kSnippetUV1, "UV1"},
    {kSnippetSphereMap, "SPHR"},
    {kSnippetObjectPosition, "OPOS"},
    {kSnippetCameraPosition, "CPOS"},
    {kSnippetReflection, "REFL"},
    {kSnippetCameraNormal, "CNOR"},
};

const VertexShaderSnippet& Snippet(VertexShaderSnippetID id)
{
    return GetVertexShaderSnippet(id);
}
} // namespace

// Clears the field, then inserts the value cut to its width, so neighbouring fields stay intact.
// It works on the joined 64 bits because a field can straddle the words: unit 5's coordinate
// source starts at bit 31 and has one bit in low and two in high.
void FixedFunctionKey::SetField(int first, int count, std::uint64_t value)
{
    const std::uint64_t mask = ((1ull << count) - 1) << first;
    const std::uint64_t bits = (Bits() & ~mask) | ((value << first) & mask);
    low = static_cast<std::uint32_t>(bits);
    high = static_cast<std::uint32_t>(bits >> 32);
}

int FixedFunctionKey::GetMatrixKind(int unit) const
{
    return IsUnit(unit) ? static_cast<int>(Field(2 * unit, 2)) : 0;
}

void FixedFunctionKey::SetMatrixKind(int unit, int kind)
{
    if (IsUnit(unit))
        SetField(2 * unit, 2, static_cast<std::uint64_t>(kind) & 3);
}

int FixedFunctionKey::GetTexCoordSource(int unit) const
{
    if (!IsUnit(unit))
        return 0;
    // The one value of the field that is no source counts as the first UV set.
    const int source = static_cast<int>(Field(16 + 3 * unit, 3));
    return source <= kTexSourceCubeNormal ? source : kTexSourceUV0;
}

// A source out of range leaves the field as it was, whereas SetColorMaterial stores 0 for a bad
// mode.
void FixedFunctionKey::SetTexCoordSource(int unit, int source)
{
    if (IsUnit(unit) && source >= kTexSourceUV0 && source <= kTexSourceCubeNormal)
        SetField(16 + 3 * unit, 3, static_cast<std::uint64_t>(source));
}

void FixedFunctionKey::SetColorMaterial(int mode)
{
    SetField(40, 3, mode >= 0 && mode <= 5 ? static_cast<std::uint64_t>(mode) : 0);
}

void FixedFunctionKey::SetUnitCount(int count)
{
    SetField(43, 4, static_cast<std::uint64_t>(std::clamp(count, 0, kFixedFunctionUnits)));
}

void FixedFunctionKey::SetLighting(bool on, bool specular)
{
    SetField(48, 1, on ? 1 : 0);
    SetField(49, 1, specular ? 1 : 0);
}

std::uint32_t GenerateFixedFunctionVertexShaderText(const FixedFunctionKey& key, std::string& text)
{
    VertexShaderSnippetList list;
    list.Add(Snippet(kSnippetPositionTransform), nullptr, -1);
    if (key.IsLightingOn())
    {
        const bool specular = key.IsSpecularOn();
        const int kinds = key.GetLightKinds();
        list.Add(Snippet(specular ? kSnippetDiffuseSpecularStart : kSnippetDiffuseStart), nullptr, -1);
        if ((kinds & kLightKindDirectional) != 0)
            list.Add(Snippet(specular ? kSnippetDirectionalLightsSpecular : kSnippetDirectionalLights), nullptr, -1);
        if ((kinds & kLightKindPoint) != 0)
            list.Add(Snippet(specular ? kSnippetPointLightsSpecular : kSnippetPointLights), nullptr, -1);
        if ((kinds & kLightKindSpot) != 0)
            list.Add(Snippet(specular ? kSnippetSpotLightsSpecular : kSnippetSpotLights), nullptr, -1);
        // Without a vertex colour the mode is ignored and all colours come from the material. Mode
        // 3 has no case below: it affects only the specular output, chosen after the switch.
        const int colorMaterial = key.HasVertexColor() ? key.GetColorMaterial() : 0;
        VertexShaderSnippetID combination = kSnippetColorFromMaterial;
        switch (colorMaterial)
        {
            case 1:
                combination = kSnippetAmbientFromVertexColor;
                break;
            case 2:
                combination = kSnippetDiffuseFromVertexColor;
                break;
            case 4:
                combination = kSnippetEmissionFromVertexColor;
                break;
            case 5:
                combination = kSnippetAmbientDiffuseFromVertexColor;
                break;
            default:
                break;
        }
        list.Add(Snippet(combination), nullptr, -1);
        if (specular)
            list.Add(Snippet(colorMaterial == 3 ? kSnippetSpecularOutByVertexColor : kSnippetSpecularOut), nullptr,
                     -1);
    }
    else
    {
        list.Add(Snippet(key.HasVertexColor() ? kSnippetVertexColor : kSnippetWhite), nullptr, -1);
    }
    // All sources are listed before any output, since an output names the value its source
    // produced. Unit 1 with a sphere map and a two-component matrix adds kSnippetSphereMap here,
    // then kSnippetTransform2 with "SPHR" and 1.
    const int units = key.GetUnitCount();
    for (int unit = 0; unit < units; ++unit)
        list.Add(Snippet(kSourceSnippets[key.GetTexCoordSource(unit)].snippet), nullptr, -1);
    for (int unit = 0; unit < units; ++unit)
    {
        const int kind = key.GetMatrixKind(unit);
        // Three-component and projective matrices share one snippet.
        const VertexShaderSnippetID output =
            kind == kTexMatrixNone ? kSnippetCoordinateCopy
                                   : (kind == kTexMatrixTwoComponent ? kSnippetTransform2 : kSnippetTransform3);
        list.Add(Snippet(output), kSourceSnippets[key.GetTexCoordSource(unit)].value, unit);
    }
    return PatchVertexShaderText(list, text);
}

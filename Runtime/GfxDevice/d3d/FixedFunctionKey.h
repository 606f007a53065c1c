#pragma once
// The 64-bit key of a fixed-function vertex state: per-unit texture-matrix kinds and
// coordinate sources, colour-material mode, units in use, vertex colour, lighting,
// specular and the light kinds present; and the vs_2_0 text generated for a key.

#include <cstdint>
#include <string>

constexpr int kFixedFunctionUnits = 8;

// What a unit's texture matrix does to its coordinates.
enum FixedFunctionMatrixKind
{
    kTexMatrixNone = 0,
    kTexMatrixTwoComponent = 1,
    kTexMatrixThreeComponent = 2,
    kTexMatrixProjective = 3,
};

// Where a unit's coordinates come from.
enum FixedFunctionTexCoordSource
{
    kTexSourceUV0 = 0,
    kTexSourceUV1 = 1,
    kTexSourceSphereMap = 2,
    kTexSourceObjectLinear = 3,
    kTexSourceEyeLinear = 4,
    kTexSourceCubeReflection = 5,
    kTexSourceCubeNormal = 6,
};

// Bits of the light kinds present.
enum FixedFunctionLightKinds
{
    kLightKindSpot = 1,
    kLightKindDirectional = 2,
    kLightKindPoint = 4,
};

struct FixedFunctionKey
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;

    // Units outside 0 to 7 have no fields: reads give 0 and writes change nothing.
    int GetMatrixKind(int unit) const;
    void SetMatrixKind(int unit, int kind);
    int GetTexCoordSource(int unit) const;
    void SetTexCoordSource(int unit, int source);
    int GetColorMaterial() const { return static_cast<int>(Field(40, 3)); }
    // Modes outside 0 to 5 count as off.
    void SetColorMaterial(int mode);
    // The field holds up to 15; units beyond eight have no fields, so at most 8 count.
    int GetUnitCount() const
    {
        const int count = static_cast<int>(Field(43, 4));
        return count < kFixedFunctionUnits ? count : kFixedFunctionUnits;
    }
    // Clamped to 0 to 8.
    void SetUnitCount(int count);
    bool HasVertexColor() const { return Field(47, 1) != 0; }
    void SetVertexColor(bool has) { SetField(47, 1, has ? 1 : 0); }
    bool IsLightingOn() const { return Field(48, 1) != 0; }
    bool IsSpecularOn() const { return Field(49, 1) != 0; }
    void SetLighting(bool on, bool specular);
    // FixedFunctionLightKinds bits.
    int GetLightKinds() const { return static_cast<int>(Field(50, 3)); }
    void SetLightKinds(int kinds) { SetField(50, 3, static_cast<std::uint64_t>(kinds) & 7); }

    // Ordered by the high word first.
    bool operator<(const FixedFunctionKey& other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
    bool operator==(const FixedFunctionKey&) const = default;

private:
    std::uint64_t Bits() const { return static_cast<std::uint64_t>(high) << 32 | low; }
    std::uint64_t Field(int first, int count) const { return (Bits() >> first) & ((1ull << count) - 1); }
    void SetField(int first, int count, std::uint64_t value);
};

// The vs_2_0 text of the key's fixed-function state and the constant groups it reads
// (VertexShaderNeeds). The light kinds come from the key's light-kind bits.
std::uint32_t GenerateFixedFunctionVertexShaderText(const FixedFunctionKey& key, std::string& text);

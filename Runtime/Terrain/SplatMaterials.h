#pragma once
// The materials one terrain renderer draws its splat layers with, per lighting mode
// (0 vertex-lit, 1 lightmapped, 2 per-pixel): near patches take one pass per group of four
// layers, a first pass and additive passes; far patches take one base-map material.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <array>
#include <cstdint>

class TerrainData;

class SplatMaterials
{
public:
    static constexpr int kLightingModes = 3;
    static constexpr int kMaximumPasses = 32;

    explicit SplatMaterials(std::int32_t terrainDataInstanceID) : m_TerrainData(terrainDataInstanceID) {}
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    // The shaders of a mode, looked up by these names.
    static const char* GetShaderName(int lightingMode, int kind);
    enum ShaderKind
    {
        kBaseMapShader = 0,
        kFirstPassShader = 1,
        kAddPassShader = 2,
    };

    // The pass materials of the mode, their textures set for the terrain's current layers;
    // passCount says how many to draw. Entries whose shader is missing are null.
    Material* const* GetSplatMaterials(int lightingMode, float fadeDistance, int& passCount);
    // The material that draws the base map; null when its shader is missing.
    Material* GetBaseMapMaterial(int lightingMode);
    // Destroys every material of every mode.
    void Cleanup();

private:
    struct Mode
    {
        bool shadersLoaded = false;
        std::array<PPtr<Shader>, 3> shaders;
        std::array<Material*, kMaximumPasses> passes{};
        Material* baseMap = nullptr;
    };

    TerrainData* GetTerrainData() const;
    Mode& LoadShaders(int lightingMode);

    std::int32_t m_TerrainData;
    std::array<Mode, kLightingModes> m_Modes;
};

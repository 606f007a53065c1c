// The generated-shader path of fixed-function passes on vertex shader 2.0 boards: one
// vs_2_0 shader per key, and the constants it reads.

#include "Runtime/GfxDevice/d3d/FixedFunctionStateD3D9.h"

#include "Runtime/GfxDevice/d3d/ConstantCacheD3D9.h"
#include "Runtime/GfxDevice/d3d/GpuProgramsD3D9.h"
#include "Runtime/GfxDevice/d3d/VertexShaderSnippets.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
constexpr float kHalfTurn = 3.14159265358979f;
// Each light takes four registers from here on, so eight lights fill c60 to c91.
constexpr int kLightRegisters = 60;
constexpr int kMaxShaderLights = 8;

// One entry per key, kept until ReleaseFixedFunctionVertexShaders. Map entries do not move when
// others are added, so the references handed out stay valid until then.
std::map<FixedFunctionKey, FixedFunctionVertexShader> gGeneratedShaders;

// Uploads a register unless the cache holds its value.
void SetCachedVector(IDirect3DDevice9& device, D3D9ConstantCache<256>& constants, int reg, const float value[4])
{
    if (!constants.SetVector(reg, value))
        device.SetVertexShaderConstantF(static_cast<UINT>(reg), value, 1);
}

// Uploads the four columns of a matrix as stored, always.
void SetMatrixAlways(IDirect3DDevice9& device, D3D9ConstantCache<256>& constants, int reg, const Matrix4x4f& matrix)
{
    // This upload bypasses the cache. Without the invalidation, a later SetCachedVector with the
    // value the cache still remembers would be skipped although the register has changed.
    constants.Invalidate(reg, 4);
    device.SetVertexShaderConstantF(static_cast<UINT>(reg), matrix.m_Data, 4);
}

// Keeps a NaN or infinity in one light's data from spreading through the shader's arithmetic.
float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}
} // namespace

// A shader that could not be created is stored like any other, so the same key does not try again
// on each draw.
const FixedFunctionVertexShader& GenerateFixedFunctionVertexShader(const FixedFunctionKey& key)
{
    const auto found = gGeneratedShaders.find(key);
    if (found != gGeneratedShaders.end())
        return found->second;
    FixedFunctionVertexShader generated;
    generated.needs = GenerateFixedFunctionVertexShaderText(key, generated.text);
    generated.shader = CreateD3D9VertexShaderFromText(generated.text);
    return gGeneratedShaders.emplace(key, std::move(generated)).first->second;
}

// Each shader's reference is given up before the map is cleared; references returned by
// GenerateFixedFunctionVertexShader are invalid afterwards.
void ReleaseFixedFunctionVertexShaders()
{
    for (auto& entry : gGeneratedShaders)
    {
        if (entry.second.shader != nullptr)
            entry.second.shader->Release();
    }
    gGeneratedShaders.clear();
}

std::size_t GetFixedFunctionVertexShaderCount()
{
    return gGeneratedShaders.size();
}

// Sorts the enabled lights, picks the shader for the key and the light kinds found, then uploads
// the constants that shader reads and sets up the texture stages. With a vertex program bound it
// touches nothing.
void ApplyFixedFunctionVertexShader(IDirect3DDevice9& device, const FixedFunctionKey& key,
                                    D3D9FixedFunctionState& state, FixedFunctionPathCache& cache,
                                    D3D9ConstantCache<256>& constants, bool vertexProgramBound)
{
    if (vertexProgramBound)
        return;
    // The lights in the order the shader's loops read them: spot, directional, point.
    int ordered[kMaxShaderLights];
    int counts[3] = {};
    int lightCount = 0;
    const bool lighting = key.IsLightingOn();
    if (lighting)
    {
        // Lights 0 point, 1 spot, 2 directional and 3 spot give the order 1, 3, 2, 0 and the
        // counts 2, 1, 1. Each kind must be contiguous, because its loop walks consecutive
        // register blocks.
        static const int kOrder[3] = {kLightSpot, kLightDirectional, kLightPoint};
        for (int group = 0; group < 3; ++group)
        {
            for (int light = 0; light < kMaxSupportedVertexLights && light < kMaxShaderLights; ++light)
            {
                if ((state.lightsEnabled & (1u << light)) != 0 && state.lights[light].type == kOrder[group])
                {
                    ordered[lightCount++] = light;
                    ++counts[group];
                }
            }
        }
    }
    // The light-kind bits are replaced by what is really enabled, so the caller's bits do not
    // matter. Only the kinds enter the key; how many lights there are goes up as loop counts, so
    // one shader serves any number.
    FixedFunctionKey shaderKey = key;
    shaderKey.SetLightKinds((counts[0] > 0 ? kLightKindSpot : 0) | (counts[1] > 0 ? kLightKindDirectional : 0) |
                            (counts[2] > 0 ? kLightKindPoint : 0));
    const FixedFunctionVertexShader& generated = GenerateFixedFunctionVertexShader(shaderKey);
    if (generated.shader != cache.vertexShader)
    {
        device.SetVertexShader(generated.shader);
        cache.vertexShader = generated.shader;
    }

    // The product is transposed so that each register holds one row; the modelview matrix goes up
    // untransposed, one column per register.
    Matrix4x4f mvp;
    MultiplyMatrices4x4(mvp, state.GetProjectionTimesFlip(), state.modelview);
    mvp.Transpose();
    SetMatrixAlways(device, constants, 0, mvp);
    SetMatrixAlways(device, constants, 4, state.modelview);
    // The transposed inverse keeps normals perpendicular to surfaces under uneven scaling. It
    // costs an inversion, so it is made only for shaders that read it.
    if ((generated.needs & kVSNeedsNormalMatrix) != 0)
    {
        Matrix4x4f normalMatrix;
        InvertMatrix3x3Part(state.modelview, normalMatrix);
        normalMatrix.Transpose();
        SetMatrixAlways(device, constants, 8, normalMatrix);
    }
    const float numbers[4] = {0.0f, 4.0f, 1.0f, 0.5f};
    SetCachedVector(device, constants, 45, numbers);

    if (lighting)
    {
        // Without a vertex colour the shader takes every colour from the material, so the
        // constants must too: an ambient mode would otherwise lose the ambient term.
        const int colorMaterial = key.HasVertexColor() ? key.GetColorMaterial() : kColorMatDisabled;
        const ColorRGBAf& ambient = state.ambientClamped;
        // When the vertex colour replaces the material's ambient, the scene ambient has to stay
        // separate in c57, and c44 carries the emission alone.
        if (colorMaterial == kColorMatAmbient || colorMaterial == kColorMatAmbientAndDiffuse)
        {
            SetCachedVector(device, constants, 57, &ambient.r);
            SetCachedVector(device, constants, 44, &state.materialEmissive.r);
        }
        else
        {
            // Otherwise ambient and emission are fixed for the whole draw and fold into one
            // register: ambient 0.2, material 0.5 and emission 0.1 give 0.2. In emission mode the
            // vertex colour supplies the emission, so the material's is left out.
            const ColorRGBAf& material = state.materialAmbient;
            const bool emissive = colorMaterial != kColorMatEmission;
            const ColorRGBAf& e = state.materialEmissive;
            const float base[4] = {ambient.r * material.r + (emissive ? e.r : 0.0f),
                                   ambient.g * material.g + (emissive ? e.g : 0.0f),
                                   ambient.b * material.b + (emissive ? e.b : 0.0f),
                                   ambient.a * material.a + (emissive ? e.a : 0.0f)};
            SetCachedVector(device, constants, 44, base);
        }
        SetCachedVector(device, constants, 46, &state.materialDiffuse.r);
        if ((generated.needs & kVSNeedsSpecular) != 0)
        {
            const ColorRGBAf& s = state.materialSpecular;
            const float specular[4] = {s.r, s.g, s.b, state.specularPower};
            SetCachedVector(device, constants, 47, specular);
        }
        for (int i = 0; i < lightCount; ++i)
        {
            const LightData& light = state.lights[ordered[i]];
            // The i-th sorted light, not light number i: the third one goes to c68 to c71 as
            // position, direction, colour and spot values.
            const int reg = kLightRegisters + 4 * i;
            const float position[4] = {FiniteOrZero(light.position[0]), FiniteOrZero(light.position[1]),
                                       FiniteOrZero(light.position[2]), 1.0f};
            // The loops take the direction as a unit vector (the cone's cosine and N.L of
            // directional lights): lights give it at any length, so it is normalised here, as
            // Direct3D does with a D3DLIGHT9's. No direction at all points down +z as there.
            float direction[4] = {-FiniteOrZero(light.spotDirection[0]), -FiniteOrZero(light.spotDirection[1]),
                                  -FiniteOrZero(light.spotDirection[2]), 0.0f};
            const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                           direction[2] * direction[2]);
            // A vector so long that its squares overflow to infinity also takes the default
            // direction.
            if (length > 0.0f && std::isfinite(length))
                direction[0] /= length, direction[1] /= length, direction[2] /= length;
            else
                direction[0] = direction[1] = 0.0f, direction[2] = -1.0f;
            const float colour[4] = {FiniteOrZero(light.color.r), FiniteOrZero(light.color.g), FiniteOrZero(light.color.b), 1.0f};
            float spotScale = 0.0f;
            float cosHalf = 0.0f;
            if (light.type == kLightSpot)
            {
                // The full cone angle in degrees becomes radians. The scale spans the falloff from
                // the half angle to the quarter angle: for 60 degrees the cosines are about 0.866
                // and 0.966, so it is about 10. An angle of 0 makes both cosines 1, and the test
                // avoids dividing by zero.
                const float angle = FiniteOrZero(light.spotAngle) / 360.0f * 2.0f * kHalfTurn;
                cosHalf = std::cos(angle * 0.5f);
                const float cosQuarter = std::cos(angle * 0.25f);
                spotScale = cosQuarter != cosHalf ? 1.0f / (cosQuarter - cosHalf) : 0.0f;
            }
            const float range = FiniteOrZero(light.range);
            const float spot[4] = {spotScale, cosHalf, range * range, FiniteOrZero(light.quadraticAttenuation)};
            SetCachedVector(device, constants, reg, position);
            SetCachedVector(device, constants, reg + 1, direction);
            SetCachedVector(device, constants, reg + 2, colour);
            SetCachedVector(device, constants, reg + 3, spot);
        }
        // The loop counts are integer registers, which the float constant cache does not cover, so
        // they are compared with their own copy.
        if (!std::equal(std::begin(counts), std::end(counts), std::begin(cache.lightLoops)))
        {
            const int loops[3][4] = {{counts[0], 0, 0, 0}, {counts[1], 0, 0, 0}, {counts[2], 0, 0, 0}};
            device.SetVertexShaderConstantI(0, &loops[0][0], 3);
            std::copy(std::begin(counts), std::end(counts), std::begin(cache.lightLoops));
        }
        // Where each kind's lights begin, in registers: counts 2, 1, 1 give 0, 8 and 12.
        const float starts[4] = {0.0f, 4.0f * static_cast<float>(counts[0]),
                                 4.0f * static_cast<float>(counts[0] + counts[1]), 0.0f};
        SetCachedVector(device, constants, 48, starts);
    }

    const int units = key.GetUnitCount();
    for (int unit = 0; unit < units; ++unit)
    {
        // Units without a matrix copy their coordinates, so nothing is uploaded for them. Unit 7
        // ends at c43, just below the colour constants.
        if (key.GetMatrixKind(unit) != kTexMatrixNone)
            SetMatrixAlways(device, constants, 12 + 4 * unit, state.textureMatrices[unit]);
        // The shader writes one coordinate set per unit, so stage and set number are the same
        // whatever the source was.
        SetD3D9StageCoordinates(device, cache, unit, static_cast<DWORD>(unit),
                                (state.projectiveTextures & (1u << unit)) != 0 ? D3DTTFF_PROJECTED : 0u);
    }
    // Stages beyond the units in use are switched off only when the count differs from the one
    // last applied.
    if (units != cache.unitCount)
    {
        DisableD3D9TextureUnitsFrom(device, cache, units);
        cache.unitCount = units;
    }
}

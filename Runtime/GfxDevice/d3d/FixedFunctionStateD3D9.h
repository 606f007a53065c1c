#pragma once
// The fixed-function vertex state of the Direct3D 9 device: lights moved into view space,
// the material, the ambient colour, the matrices and the texture-unit matrices as they
// were set; and its realisation through Direct3D's own fixed-function render states just
// before a draw, filtered against what the previous draw sent.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/FixedFunctionKey.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <string>

class ChannelAssigns;

struct D3D9FixedFunctionState
{
    // In view space: directional lights hold their direction, the others position and
    // spot direction.
    LightData lights[kMaxSupportedVertexLights];
    ColorRGBAf materialDiffuse;
    ColorRGBAf materialAmbient;
    ColorRGBAf materialSpecular;
    ColorRGBAf materialEmissive;
    float specularPower = 0.0f;
    ColorRGBAf ambient;
    ColorRGBAf ambientClamped;
    std::uint32_t lightsEnabled = 0;
    std::uint32_t projectiveTextures = 0;
    // The current modelview, the view flip, the Direct3D projection, the unit matrices.
    Matrix4x4f modelview;
    Matrix4x4f viewFlip;
    Matrix4x4f projection;
    Matrix4x4f textureMatrices[kFixedFunctionUnits];
    // projection × viewFlip, recomputed after the projection changed.
    Matrix4x4f projectionTimesFlip;
    bool projectionChanged = true;

    const Matrix4x4f& GetProjectionTimesFlip();
};

// What the fixed-function realisations sent, kept apart by what each path sends: the
// render-state path's states (colour material, lighting, ambient, world transform, light
// enables) and the shader path's shader and loop counts. Neither path touches the other's
// record, so switching between them (immediate-mode draws among buffer draws) sends only
// what changed.
static_assert(kFixedFunctionUnits == 8, "the stage caches below list eight units");

struct FixedFunctionPathCache
{
    static constexpr std::uint32_t kUnknownStageValue = 0xFFFFFFFFu;
    // A render state's value as last sent; kUnknownRenderState until then.
    static constexpr std::uint32_t kUnknownRenderState = 0xFFFFFFFFu;

    // The render-state path: COLORVERTEX, the four material sources, LIGHTING,
    // SPECULARENABLE and AMBIENT as last sent.
    std::uint32_t colorVertex = kUnknownRenderState;
    std::uint32_t materialSources[4] = {kUnknownRenderState, kUnknownRenderState, kUnknownRenderState,
                                        kUnknownRenderState};
    std::uint32_t lighting = kUnknownRenderState;
    std::uint32_t specular = kUnknownRenderState;
    std::uint32_t ambient = kUnknownRenderState;
    // The world transform as last sent, valid when worldKnown.
    bool worldKnown = false;
    Matrix4x4f world;
    // The lights LightEnable switched on.
    std::uint32_t lightsEnabled = 0;
    // The vertex shader the device holds as a fixed-function path left it (null: none).
    IDirect3DVertexShader9* vertexShader = nullptr;

    // Stages from unitCount on hold their own coordinate set untransformed; both paths
    // keep this true.
    int unitCount = kFixedFunctionUnits;
    // The coordinate set and transform flags each stage holds, as sent through
    // SetD3D9StageCoordinates; kUnknownStageValue until then. Both paths send them through
    // it, so they stay valid when the path changes.
    std::uint32_t texCoordIndex[kFixedFunctionUnits] = {kUnknownStageValue, kUnknownStageValue, kUnknownStageValue,
                                                        kUnknownStageValue, kUnknownStageValue, kUnknownStageValue,
                                                        kUnknownStageValue, kUnknownStageValue};
    std::uint32_t transformFlags[kFixedFunctionUnits] = {kUnknownStageValue, kUnknownStageValue, kUnknownStageValue,
                                                         kUnknownStageValue, kUnknownStageValue, kUnknownStageValue,
                                                         kUnknownStageValue, kUnknownStageValue};

    // The shader path: the light loop counts in i0-i2 as last sent; -1 until then.
    int lightLoops[3] = {-1, -1, -1};
};

// What the texture-transform classification needs of the board and the device.
struct D3D9TextureTransformBoard
{
    bool hasVertexShader20 = false;
    bool hasCubeMap = false;
    bool hasProjectedTextures = false;
    bool atiTextureMatrixWorkaround = false;
    bool nvTextureMatrixWorkaround = false;
    bool hasSphereMapTexGen = true;
    bool mixedVertexProcessing = false;
};

// Stores the unit's matrix, kind, projective bit and coordinate source; units outside 0 to
// 7 are ignored. Returns whether the transform asks for software vertex processing.
bool SetD3D9TextureTransform(FixedFunctionKey& key, D3D9FixedFunctionState& state, int unit, int dimension,
                             int texGen, bool identity, const Matrix4x4f& matrix, bool vertexProgramBound,
                             const D3D9TextureTransformBoard& board);

// Adjusts the key to a buffer draw: UV sources follow the channel feeding each unit, and
// the vertex-colour bit follows the buffer.
void UpdateFixedFunctionKeyForDraw(FixedFunctionKey& key, const ChannelAssigns& channels, std::uint32_t channelMask,
                                   int textureCoordinateCount);

// Sends the fixed-function render states the key and state call for, skipping those the
// cache shows as sent. In immediate mode UV sources use the unit number.
void ApplyD3D9FixedFunctionState(IDirect3DDevice9& device, const FixedFunctionKey& key,
                                 D3D9FixedFunctionState& state, FixedFunctionPathCache& cache,
                                 bool vertexProgramBound, bool immediate);

// Stages from `first` to 7 take their own coordinate set untransformed.
void DisableD3D9TextureUnitsFrom(IDirect3DDevice9& device, FixedFunctionPathCache& cache, int first);
// A stage's TEXCOORDINDEX and TEXTURETRANSFORMFLAGS, each sent only when it differs from
// what the cache says the stage holds.
void SetD3D9StageCoordinates(IDirect3DDevice9& device, FixedFunctionPathCache& cache, int unit, DWORD index,
                             DWORD flags);

// A generated fixed-function vertex shader: null when its text did not assemble or
// create; the constant groups it reads (VertexShaderNeeds) and its text.
struct FixedFunctionVertexShader
{
    IDirect3DVertexShader9* shader = nullptr;
    std::uint32_t needs = 0;
    std::string text;
};

// The shader of a key (with its light-kind bits), made on the current Direct3D device on
// first use and kept until ReleaseFixedFunctionVertexShaders.
const FixedFunctionVertexShader& GenerateFixedFunctionVertexShader(const FixedFunctionKey& key);
void ReleaseFixedFunctionVertexShaders();
std::size_t GetFixedFunctionVertexShaderCount();

// The generated-shader path: binds the key's shader and uploads its constants through the
// cache (matrices always), then points the stages at their own coordinate sets. Does
// nothing while a vertex program is bound.
template <int Registers>
class D3D9ConstantCache;
void ApplyFixedFunctionVertexShader(IDirect3DDevice9& device, const FixedFunctionKey& key,
                                    D3D9FixedFunctionState& state, FixedFunctionPathCache& cache,
                                    D3D9ConstantCache<256>& constants, bool vertexProgramBound);

// Back to the defaults; the Direct3D calls only when a device is given.
void ResetD3D9FixedFunctionState(IDirect3DDevice9* device, FixedFunctionKey& key, D3D9FixedFunctionState& state,
                                 FixedFunctionPathCache& cache);

// The engine's matrix as Direct3D reads it: the column-major data is Direct3D's row-major
// transpose, which row vectors multiply as columns do.
inline const D3DMATRIX* AsD3DMatrix(const Matrix4x4f& matrix)
{
    return reinterpret_cast<const D3DMATRIX*>(matrix.m_Data);
}

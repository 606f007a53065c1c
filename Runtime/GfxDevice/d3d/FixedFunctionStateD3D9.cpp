/*
 * Keeps Direct3D 9's fixed-function vertex states in step with the engine's settings.
 * SetD3D9TextureTransform and UpdateFixedFunctionKeyForDraw write the key and the state without
 * touching the device; ApplyD3D9FixedFunctionState turns both into device calls just before a
 * draw. The path cache sits in between: a state it records is sent again only when the value
 * differs, so code that changes such a state elsewhere has to update or clear the record too.
 * ResetD3D9FixedFunctionState sets up the view flip that the z negations here cancel.
 */
#include "Runtime/GfxDevice/d3d/FixedFunctionStateD3D9.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.1415927f;

D3DCOLORVALUE ToColorValue(const ColorRGBAf& color)
{
    return {color.r, color.g, color.b, color.a};
}

// Clamped first so that the result fits one byte, then rounded instead of truncated: 0.5 gives
// 127.5 and so 128.
DWORD ToD3DColorByte(float channel)
{
    return static_cast<DWORD>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// Infinities and NaN become 0. std::clamp hands a NaN straight through, so a value has to pass
// here before a clamp can bound it.
float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Direct3D refuses lights with non-finite values, negative or huge ranges, no direction or
// spot angles outside 0 <= theta <= phi <= pi: such values from data are brought inside.
D3DLIGHT9 ToD3DLight(const LightData& light)
{
    D3DLIGHT9 out = {};
    out.Type = light.type == kLightSpot ? D3DLIGHT_SPOT
                                        : (light.type == kLightDirectional ? D3DLIGHT_DIRECTIONAL : D3DLIGHT_POINT);
    out.Diffuse = out.Specular = ToColorValue(light.color);
    out.Ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    out.Position = {light.position[0], light.position[1], light.position[2]};
    out.Direction = {light.spotDirection[0], light.spotDirection[1], light.spotDirection[2]};
    out.Range = light.range;
    out.Falloff = 1.0f;
    out.Attenuation0 = 1.0f;
    out.Attenuation1 = 0.0f;
    out.Attenuation2 = light.quadraticAttenuation;
    // The spot angle is the full cone in degrees, like Phi in radians; Theta, the fully lit inner
    // cone, gets half of it. An angle of 60 gives Phi 1.047 and Theta 0.524.
    out.Theta = light.spotAngle * 0.5f / 360.0f * 2.0f * kPi;
    out.Phi = light.spotAngle / 360.0f * 2.0f * kPi;
    // Walks everything behind Type as one run of floats: 104 bytes less 4 makes 25 values, from
    // Diffuse.r to Phi. This relies on D3DLIGHT9 holding nothing but floats after its type.
    float* values = &out.Diffuse.r;
    for (std::size_t i = 0; i < (sizeof(D3DLIGHT9) - sizeof(D3DLIGHTTYPE)) / sizeof(float); ++i)
        values[i] = Finite(values[i]);
    out.Range = std::clamp(out.Range, 0.0f, 1.8446743e19f);
    // Phi is bounded before Theta because it is Theta's upper limit. An angle of 400 gives Phi
    // 6.98 and Theta 3.49, and both end at pi.
    out.Phi = std::clamp(out.Phi, 0.0f, kPi);
    out.Theta = std::clamp(out.Theta, 0.0f, out.Phi);
    if (out.Direction.x == 0.0f && out.Direction.y == 0.0f && out.Direction.z == 0.0f)
        out.Direction.z = 1.0f;
    return out;
}

// TEXCOORDINDEX for a unit's coordinate source.
DWORD TexCoordIndexFor(int source, int unit, bool immediate)
{
    // The low bits name a coordinate set and the D3DTSS_TCI flags above them a generated source,
    // so the two combine with OR. For generated sources Direct3D uses the set number just to pick
    // the wrap mode.
    switch (source)
    {
        case kTexSourceUV0:
        case kTexSourceUV1:
            // Immediate-mode vertices hold a coordinate of their own for each unit, so unit 3
            // reads set 3 even when its source is UV0. In a buffer draw several units may share
            // one set.
            return immediate ? static_cast<DWORD>(unit) : static_cast<DWORD>(source);
        case kTexSourceSphereMap:
            return D3DTSS_TCI_SPHEREMAP | static_cast<DWORD>(unit);
        // Direct3D generates no object-space coordinates. Object linear starts from the
        // camera-space position too, and ApplyD3D9FixedFunctionState multiplies the inverse
        // modelview into its matrix.
        case kTexSourceObjectLinear:
        case kTexSourceEyeLinear:
            return D3DTSS_TCI_CAMERASPACEPOSITION | static_cast<DWORD>(unit);
        case kTexSourceCubeReflection:
            return D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | static_cast<DWORD>(unit);
        default:
            return D3DTSS_TCI_CAMERASPACENORMAL | static_cast<DWORD>(unit);
    }
}

} // namespace

const Matrix4x4f& D3D9FixedFunctionState::GetProjectionTimesFlip()
{
    // Computed on demand, as the projection may change several times between two uses. Whoever
    // writes projection or viewFlip must raise the flag, or the old product is returned.
    if (projectionChanged)
    {
        MultiplyMatrices4x4(projectionTimesFlip, projection, viewFlip);
        projectionChanged = false;
    }
    return projectionTimesFlip;
}

bool SetD3D9TextureTransform(FixedFunctionKey& key, D3D9FixedFunctionState& state, int unit, int dimension,
                             int texGen, bool identity, const Matrix4x4f& matrix, bool vertexProgramBound,
                             const D3D9TextureTransformBoard& board)
{
    if (unit < 0 || unit >= kFixedFunctionUnits)
        return false;
    bool requestSoftware = false;
    Matrix4x4f& stored = state.textureMatrices[unit];
    stored = matrix;
    const bool cameraSpaceTexGen =
        texGen == kTexGenEyeLinear || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal;
    // Direct3D's camera space looks down +z, the engine's down -z: the render-state path
    // turns such coordinates back through the matrix when it draws (on every board, since
    // immediate-mode draws take that path on vertex shader 2.0 boards too), so the matrix
    // stays as the engine gave it.
    if (!board.hasVertexShader20 && cameraSpaceTexGen)
        identity = false;
    // An identity matrix keeps this kind, and the stage then runs untransformed unless its source
    // is in camera space.
    int kind = kTexMatrixNone;
    bool projective = false;
    if (!identity)
    {
        // Cube and volume lookups take three coordinates whatever the last row holds, so the
        // projective test is left out and the unit's projective bit ends up cleared.
        if (dimension == kTexDimCube || dimension == kTexDim3D)
            kind = kTexMatrixThreeComponent;
        else
        {
            // Projective means a last row other than (0, 0, 0, 1), so that w can differ from 1. A
            // last row of (0, 0, 1, 0), for instance, makes the lookup divide by z.
            projective = stored.Get(3, 0) != 0.0f || stored.Get(3, 1) != 0.0f || stored.Get(3, 2) != 0.0f ||
                         stored.Get(3, 3) != 1.0f;
            if (projective)
                kind = board.hasProjectedTextures && !board.atiTextureMatrixWorkaround ? kTexMatrixProjective
                                                                                        : kTexMatrixThreeComponent;
            else if (texGen >= kTexGenObject && (board.hasCubeMap || board.hasProjectedTextures))
                kind = kTexMatrixThreeComponent;
            else
            {
                // Direct3D applies the translation of two-component coordinates from the
                // third row of its matrix: the engine's third column.
                kind = kTexMatrixTwoComponent;
                // A row (2, 0, 0, 0.5) becomes (2, 0, 0.5, 0.5), which yields 2u + 0.5 from (u, v,
                // 1). The stored copy changes, not the caller's matrix, so later readers of
                // textureMatrices see the shifted form.
                for (int row = 0; row < 4; ++row)
                    stored.Get(row, 2) = stored.Get(row, 3);
            }
        }
        if (board.mixedVertexProcessing && board.nvTextureMatrixWorkaround && projective && cameraSpaceTexGen)
            requestSoftware = true;
    }
    key.SetMatrixKind(unit, kind);
    // Written on each call, so that a unit does not keep the divide when a plain matrix follows a
    // projective one.
    if (projective)
        state.projectiveTextures |= 1u << unit;
    else
        state.projectiveTextures &= ~(1u << unit);
    // The two enumerations run in the same order with the sources one ahead, so both must change
    // together. Modes outside the range fall back to UV0, which a buffer draw may later turn into
    // UV1.
    key.SetTexCoordSource(unit, texGen <= kTexGenDisabled || texGen > kTexGenCubeNormal ? kTexSourceUV0 : texGen + 1);
    if (texGen == kTexGenSphereMap && !vertexProgramBound && board.mixedVertexProcessing && !board.hasSphereMapTexGen)
        requestSoftware = true;
    return requestSoftware;
}

void UpdateFixedFunctionKeyForDraw(FixedFunctionKey& key, const ChannelAssigns& channels, std::uint32_t channelMask,
                                   int textureCoordinateCount)
{
    const int units = std::min(textureCoordinateCount, static_cast<int>(kFixedFunctionUnits));
    for (int unit = 0; unit < units; ++unit)
    {
        const int source = key.GetTexCoordSource(unit);
        if (source != kTexSourceUV0 && source != kTexSourceUV1)
            continue;
        // A channel other than the two UV sets leaves the unit's source as it was.
        const int channel = channels.GetSourceForTarget(kVertexCompTexCoord0 + unit);
        if (channel == kShaderChannelTexCoord0)
            key.SetTexCoordSource(unit, kTexSourceUV0);
        else if (channel == kShaderChannelTexCoord1)
            key.SetTexCoordSource(unit, kTexSourceUV1);
    }
    key.SetVertexColor((channelMask & (1u << kShaderChannelColor)) != 0);
}

namespace
{
// Sends a render state unless the record shows the device holding the value.
void SetPathRenderState(IDirect3DDevice9& device, std::uint32_t& held, D3DRENDERSTATETYPE state, DWORD value)
{
    if (held == value)
        return;
    device.SetRenderState(state, value);
    held = value;
}
} // namespace

void ApplyD3D9FixedFunctionState(IDirect3DDevice9& device, const FixedFunctionKey& key,
                                 D3D9FixedFunctionState& state, FixedFunctionPathCache& cache,
                                 bool vertexProgramBound, bool immediate)
{
    // Compared bit by bit, so 0 against -0 sends the matrix again, which is harmless. A vertex
    // program reads its matrices from constants, so the world transform and its record both wait.
    if (!vertexProgramBound &&
        (!cache.worldKnown ||
         std::memcmp(cache.world.m_Data, state.modelview.m_Data, sizeof(state.modelview.m_Data)) != 0))
    {
        device.SetTransform(D3DTS_WORLD, AsD3DMatrix(state.modelview));
        cache.world = state.modelview;
        cache.worldKnown = true;
    }

    const int colorMaterial = key.GetColorMaterial();
    // COLORVERTEX off is enough to make Direct3D use the material. The four sources keep their
    // values and records for when colour material comes back on.
    if (colorMaterial == kColorMatDisabled)
        SetPathRenderState(device, cache.colorVertex, D3DRS_COLORVERTEX, 0);
    else
    {
        auto source = [](bool fromVertex) { return fromVertex ? D3DMCS_COLOR1 : D3DMCS_MATERIAL; };
        const bool both = colorMaterial == kColorMatAmbientAndDiffuse;
        // For ambient and diffuse together the four sources become COLOR1, COLOR1, MATERIAL,
        // MATERIAL.
        SetPathRenderState(device, cache.materialSources[0], D3DRS_AMBIENTMATERIALSOURCE,
                           source(colorMaterial == kColorMatAmbient || both));
        SetPathRenderState(device, cache.materialSources[1], D3DRS_DIFFUSEMATERIALSOURCE,
                           source(colorMaterial == kColorMatDiffuse || both));
        SetPathRenderState(device, cache.materialSources[2], D3DRS_SPECULARMATERIALSOURCE,
                           source(colorMaterial == kColorMatSpecular));
        SetPathRenderState(device, cache.materialSources[3], D3DRS_EMISSIVEMATERIALSOURCE,
                           source(colorMaterial == kColorMatEmission));
        SetPathRenderState(device, cache.colorVertex, D3DRS_COLORVERTEX, 1);
    }

    if (!vertexProgramBound && key.IsLightingOn())
    {
        D3DMATERIAL9 material;
        material.Diffuse = ToColorValue(state.materialDiffuse);
        material.Ambient = ToColorValue(state.materialAmbient);
        material.Specular = ToColorValue(state.materialSpecular);
        material.Emissive = ToColorValue(state.materialEmissive);
        material.Power = state.specularPower;
        device.SetMaterial(&material);
    }

    // An enabled light's data goes out on each call, while its switch goes out when the bit
    // differs from the cache. With lightsEnabled 5 against a cached 1, lights 0 and 2 get SetLight
    // and light 2 alone gets LightEnable.
    for (int light = 0; light < kMaxSupportedVertexLights; ++light)
    {
        const bool enabled = (state.lightsEnabled & (1u << light)) != 0;
        if (enabled)
        {
            const D3DLIGHT9 d3dLight = ToD3DLight(state.lights[light]);
            device.SetLight(light, &d3dLight);
        }
        if (enabled != ((cache.lightsEnabled & (1u << light)) != 0))
            device.LightEnable(light, enabled ? 1 : 0);
    }
    cache.lightsEnabled = state.lightsEnabled;

    const float* ambient = &state.ambientClamped.r;
    // Packed as alpha, red, green, blue from the top byte down: red 1, green 0.5, blue 0 and alpha
    // 1 give 0xFFFF8000.
    const DWORD ambientColor = ToD3DColorByte(ambient[3]) << 24 | ToD3DColorByte(ambient[0]) << 16 |
                               ToD3DColorByte(ambient[1]) << 8 | ToD3DColorByte(ambient[2]);
    SetPathRenderState(device, cache.ambient, D3DRS_AMBIENT, ambientColor);

    SetPathRenderState(device, cache.lighting, D3DRS_LIGHTING, key.IsLightingOn() ? 1 : 0);
    SetPathRenderState(device, cache.specular, D3DRS_SPECULARENABLE, key.IsSpecularOn() ? 1 : 0);

    const int units = key.GetUnitCount();
    // Indexed by matrix kind, so the order has to follow none, two-component, three-component,
    // projective.
    static const DWORD kTransformFlags[] = {D3DTTFF_DISABLE, D3DTTFF_COUNT2, D3DTTFF_COUNT3, D3DTTFF_COUNT4};
    for (int unit = 0; unit < units; ++unit)
    {
        const int source = key.GetTexCoordSource(unit);
        // A vertex program writes the coordinates itself, so each stage passes its own set through
        // and no texture transform is sent.
        if (vertexProgramBound)
        {
            SetD3D9StageCoordinates(device, cache, unit, static_cast<DWORD>(unit), D3DTTFF_DISABLE);
            continue;
        }
        const int kind = key.GetMatrixKind(unit);
        const bool cameraSpace = source == kTexSourceEyeLinear || source == kTexSourceCubeReflection ||
                                 source == kTexSourceCubeNormal;
        // Camera-space coordinates always go through a transform, which turns z back.
        DWORD flags = cameraSpace && kind == kTexMatrixNone ? D3DTTFF_COUNT3 : kTransformFlags[kind];
        if ((state.projectiveTextures & (1u << unit)) != 0)
            flags |= D3DTTFF_PROJECTED;
        SetD3D9StageCoordinates(device, cache, unit, TexCoordIndexFor(source, unit, immediate), flags);
        const D3DTRANSFORMSTATETYPE transform = static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + unit);
        if (cameraSpace && kind != kTexMatrixTwoComponent)
        {
            // The matrix times Scale(1, 1, -1): its z column negated. (A two-component
            // matrix meets no z: its third column holds the translation.)
            Matrix4x4f flipped;
            // Even without a texture matrix the flip is needed: an eye-space z of -5 arrives here
            // as 5 and has to leave as -5.
            if (kind == kTexMatrixNone)
                flipped.SetIdentity();
            else
                flipped = state.textureMatrices[unit];
            for (int row = 0; row < 4; ++row)
                flipped.Get(row, 2) = -flipped.Get(row, 2);
            device.SetTransform(transform, AsD3DMatrix(flipped));
        }
        else if (source == kTexSourceObjectLinear)
        {
            // Camera-space positions back into object space: the inverse of the modelview,
            // with the view flip's z undone.
            Matrix4x4f inverse;
            // The position p arrives as flip × modelview × p, so inverse × flip brings p back.
            // Negating the inverse's z column is that right-hand flip.
            InvertMatrix4x4Full(state.modelview, inverse);
            for (int row = 0; row < 4; ++row)
                inverse.Get(row, 2) = -inverse.Get(row, 2);
            Matrix4x4f product;
            MultiplyMatrices4x4(product, state.textureMatrices[unit], inverse);
            device.SetTransform(transform, AsD3DMatrix(product));
        }
        else if (!immediate && key.GetMatrixKind(unit) >= kTexMatrixThreeComponent &&
                 (source == kTexSourceUV0 || source == kTexSourceUV1 || source == kTexSourceSphereMap))
        {
            // Direct3D extends two-component coordinates to (u, v, 1, 0) before a three- or
            // four-component transform: the translation (the engine's fourth column) has to
            // stand where the 1 meets it, in the third, as for two-component matrices.
            // Immediate-mode vertices carry three components and keep the matrix as it is.
            Matrix4x4f moved = state.textureMatrices[unit];
            for (int row = 0; row < 4; ++row)
                moved.Get(row, 2) = moved.Get(row, 3);
            device.SetTransform(transform, AsD3DMatrix(moved));
        }
        else
            device.SetTransform(transform, AsD3DMatrix(state.textureMatrices[unit]));
    }
    // When the count falls from 3 to 1, stages 1 and 2 return to their own untransformed sets; the
    // cache filters out the calls for stages already there.
    if (units != cache.unitCount)
    {
        DisableD3D9TextureUnitsFrom(device, cache, units);
        cache.unitCount = units;
    }

    // A shader bound by the generated-shader path would override these states. Clearing the record
    // makes that path bind its shader again on its next draw.
    if (!vertexProgramBound)
    {
        device.SetVertexShader(nullptr);
        cache.vertexShader = nullptr;
    }
}

void ResetD3D9FixedFunctionState(IDirect3DDevice9* device, FixedFunctionKey& key, D3D9FixedFunctionState& state,
                                 FixedFunctionPathCache& cache)
{
    key = FixedFunctionKey();
    state.materialDiffuse = state.materialAmbient = state.materialSpecular = state.materialEmissive = ColorRGBAf();
    state.specularPower = 0.0f;
    state.ambient = state.ambientClamped = ColorRGBAf();
    state.modelview.SetIdentity();
    state.projection.SetIdentity();
    // The flip alone is the view transform and WORLD takes the whole modelview, so a position
    // reaches the projection as flip × modelview × p.
    state.viewFlip.SetScale(Vector3f{1.0f, 1.0f, -1.0f});
    state.projectionChanged = true;
    cache = FixedFunctionPathCache();
    // Without a device the world transform and stage records stay unknown, so the next draw on a
    // live device sends them.
    if (device == nullptr)
        return;
    device->SetTransform(D3DTS_WORLD, AsD3DMatrix(state.modelview));
    device->SetTransform(D3DTS_VIEW, AsD3DMatrix(state.viewFlip));
    device->SetTransform(D3DTS_PROJECTION, AsD3DMatrix(state.projection));
    device->SetRenderState(D3DRS_COLORVERTEX, 0);
    for (int light = 0; light < kMaxSupportedVertexLights; ++light)
        device->LightEnable(light, 0);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    DisableD3D9TextureUnitsFrom(*device, cache, 0);
    // What was just sent is what the device holds.
    cache.world = state.modelview;
    cache.worldKnown = true;
    // The material sources were not sent above and stay unknown, so the first draw with colour
    // material sends all four.
    cache.colorVertex = 0;
    cache.ambient = 0;
    cache.lighting = 0;
    cache.specular = 0;
    cache.lightsEnabled = 0;
    cache.unitCount = 0;
}

void DisableD3D9TextureUnitsFrom(IDirect3DDevice9& device, FixedFunctionPathCache& cache, int first)
{
    // A negative first counts as 0, and a first of 8 or more does nothing.
    for (int unit = std::max(first, 0); unit < kFixedFunctionUnits; ++unit)
        SetD3D9StageCoordinates(device, cache, unit, static_cast<DWORD>(unit), D3DTTFF_DISABLE);
}

void SetD3D9StageCoordinates(IDirect3DDevice9& device, FixedFunctionPathCache& cache, int unit, DWORD index,
                             DWORD flags)
{
    if (unit < 0 || unit >= kFixedFunctionUnits)
        return;
    if (cache.texCoordIndex[unit] != index)
    {
        device.SetTextureStageState(static_cast<DWORD>(unit), D3DTSS_TEXCOORDINDEX, index);
        cache.texCoordIndex[unit] = index;
    }
    if (cache.transformFlags[unit] != flags)
    {
        device.SetTextureStageState(static_cast<DWORD>(unit), D3DTSS_TEXTURETRANSFORMFLAGS, flags);
        cache.transformFlags[unit] = flags;
    }
}

// What the renderer consumes of a light: the textures, texture matrices, colours,
// positions, keyword and shadow data in the light's own property sheet for pixel-lit
// passes, and the graphics device's fixed-function light records for vertex lighting.

#include "Runtime/Camera/Light.h"

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/RenderRegistry/BaseRenderer.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Built-in slots of the light's sheet: the per-light vectors and matrices.
constexpr int kLightColorSlot = 1;
constexpr int kLightHackedDiffuseSlot = 2;
constexpr int kModelLightColorSlot = 3;
constexpr int kSpecularLightColorSlot = 4;
constexpr int kObjectSpaceLightPosSlot = 5;
constexpr int kObjectCenterModelLightColorSlot = 6;
// Matrix slots are numbered apart from the vector slots above, so 2 to 4 name both a vector and a
// matrix. MakePropertySheet loops over each group from its first to its last constant, so the
// numbers in a group must stay consecutive.
constexpr int kObject2LightSlot = 2;
constexpr int kSpotProjectionSlot = 3;
constexpr int kSpotProjectionBSlot = 4;
constexpr int kObjectLinearTexGen = 2;
// At a distance equal to the range this leaves 1 / (1 + 25) of the light, about 0.04, whatever the
// range is.
constexpr float kQuadraticAttenuation = 25.0f;
// Shadows fade out over the last fifth of the shadow distance.
constexpr float kShadowFadeStart = 0.8f;

// Shared by all lights. It must name the keyword that is really switched on, because
// SetupForPixelPass skips the switch when its light's keyword equals this value.
int gEnabledLightKeyword = kLightKeywordNone;

// 1 / range, at most the largest float; 0 for a light of no range.
float InverseRange(float range)
{
    // For a tiny range 1 / range overflows to infinity, which the minimum turns into the largest
    // float. A NaN range fails the comparison and gives 0.
    return range > 0.0f ? std::min(1.0f / range, std::numeric_limits<float>::max()) : 0.0f;
}

// Valid for 0 to 5 only: kLightKeywordNone is 6, one past the table, so callers test for it first.
// The table's order must follow the LightKeyword enum.
int LightKeywordIndex(int keyword)
{
    // Filled on the first call, so the names are looked up once rather than at each keyword
    // switch.
    static const int indexes[] = {
        GetShaderKeywordIndex("SPOT"),        GetShaderKeywordIndex("DIRECTIONAL"),
        GetShaderKeywordIndex("DIRECTIONAL_COOKIE"), GetShaderKeywordIndex("POINT"),
        GetShaderKeywordIndex("POINT_COOKIE"), GetShaderKeywordIndex("POINT_NOATT"),
    };
    return indexes[keyword];
}

// The scaled colour as the shader vector it is handed in.
Vector4f ScaledColorVector(const ColorRGBAf& color, float scale)
{
    return {color.r * scale, color.g * scale, color.b * scale, color.a * scale};
}

Vector4f Modulated(const ColorRGBAf& color, float scale, const ColorRGBAf& by)
{
    return {color.r * scale * by.r, color.g * scale * by.g, color.b * scale * by.b, color.a * scale * by.a};
}

// Null when the light has no game object or the object has no transform; the caller then keeps its
// identity matrix.
Transform* LightTransform(const Light& light)
{
    GameObject* gameObject = light.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// The scale acts on a coordinate first and the translation is added after it, so a coordinate c
// becomes c × scale + translation.
Matrix4x4f TranslateScale(const Vector3f& translation, const Vector3f& scale)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(translation);
    return matrix.ScaleInPlace(scale);
}

const FastPropertyName& LightTextureName(int index)
{
    static const FastPropertyName names[2] = {FastPropertyName("_LightTexture0"), FastPropertyName("_LightTextureB0")};
    return names[index];
}
} // namespace

// Creates the built-in slots before anything is stored in them. SetupLightTextures and
// SetupForPixelPass write through the slot pointers without a null test, so this has to run before
// either of them.
void Light::MakePropertySheet()
{
    m_PropertySheet = std::make_unique<PropertySheet>();
    for (int slot = kLightColorSlot; slot <= kObjectCenterModelLightColorSlot; ++slot)
        m_PropertySheet->CreateBuiltinVectorSlot(slot);
    for (int slot = kObject2LightSlot; slot <= kSpotProjectionBSlot; ++slot)
        m_PropertySheet->CreateBuiltinMatrixSlot(slot);
}

int Light::GetEnabledLightKeyword()
{
    return gEnabledLightKeyword;
}

void Light::ResetEnabledLightKeyword()
{
    // Nothing is switched off when no keyword is on, since "none" has no entry in the keyword
    // table.
    if (gEnabledLightKeyword != kLightKeywordNone)
        DisableShaderKeyword(LightKeywordIndex(gEnabledLightKeyword));
    // Without this the next pixel pass of a light with the same keyword would take it as still
    // enabled and leave it off.
    gEnabledLightKeyword = kLightKeywordNone;
}

float Light::GetEffectiveIntensity() const
{
    // Written as a negated comparison so that a NaN range also counts as no range. Directional
    // lights skip the test because their range does not limit them.
    if ((m_Type == kLightSpot || m_Type == kLightPoint) && !(m_Range > 0.0f))
        return 0.0f;
    return m_Intensity;
}

float Light::GetInverseRange() const
{
    return InverseRange(m_Range);
}

float QuadraticAttenuationForRange(float range)
{
    // A range so small that 25 / range² overflows keeps the largest finite attenuation.
    const float inverseRange = InverseRange(range);
    // For a range of 10 this is 25 × 0.1 × 0.1 = 0.25, so at squared distance 100 the light is
    // divided by 26. An infinite product is cut to the largest float.
    return std::min(kQuadraticAttenuation * inverseRange * inverseRange, std::numeric_limits<float>::max());
}

float Light::GetQuadraticAttenuation() const
{
    return QuadraticAttenuationForRange(m_Range);
}

int Light::GetLightTextureCount() const
{
    // Counts by mode, not by texture, because unused slots still hold the white texture. The
    // second slot is used only together with the first, a rule SetupLightTextures keeps in each of
    // its cases.
    if (m_TexGenModes[0] == kLightTexGenNone)
        return 0;
    return m_TexGenModes[1] == kLightTexGenNone ? 1 : 2;
}

// Does the part of the setup that does not depend on the object drawn. The modes, keyword and
// attenuation flag chosen here are what SetupForPixelPass later works from, so a change of type,
// cookie or attenuation has to come through here before the next pass.
void Light::SetupLightTextures()
{
    Texture* cookie = GetCookie();
    Texture* white = GetWhiteTexture();
    // White is the default for both slots, so a texture left from an earlier type or cookie is
    // overwritten when the light stops using that slot.
    Texture* textures[2] = {white, white};
    bool known = true;
    switch (m_Type)
    {
    case kLightSpot: {
        // The default cookie goes only into the local pointer; the light's stored cookie reference
        // stays empty.
        if (cookie == nullptr)
            if (RenderSettings* settings = GetRenderSettings())
                cookie = settings->GetDefaultSpotCookie();
        textures[0] = cookie;
        // The attenuate flag picks the ramp, while keyword and modes stay the same. The falloff of
        // a spot light is thus left to this texture, and the fixed-function record carries none.
        textures[1] = GetBuiltinRampTexture(m_Attenuate ? 0 : 1);
        m_TexGenModes[0] = kLightTexGenSpotProjection;
        m_TexGenModes[1] = kLightTexGenSpotDistance;
        m_Keyword = kLightKeywordSpot;
        m_PixelPassWithoutAttenuation = true;
        break;
    }
    case kLightDirectional:
        if (cookie != nullptr)
            textures[0] = cookie;
        m_TexGenModes[0] = cookie != nullptr ? kLightTexGenDirectionalCookie : kLightTexGenNone;
        m_TexGenModes[1] = kLightTexGenNone;
        m_Keyword = cookie != nullptr ? kLightKeywordDirectionalCookie : kLightKeywordDirectional;
        m_PixelPassWithoutAttenuation = true;
        break;
    case kLightPoint:
        m_TexGenModes[1] = kLightTexGenNone;
        m_PixelPassWithoutAttenuation = true;
        if (cookie != nullptr)
        {
            textures[0] = cookie;
            m_TexGenModes[0] = kLightTexGenObjectToLight;
            m_Keyword = kLightKeywordPointCookie;
            // The one case where the flag can become false: the cookie takes the first slot and no
            // falloff texture is bound, so an attenuating light has to carry its falloff in the
            // fixed-function record.
            m_PixelPassWithoutAttenuation = !m_Attenuate;
        }
        else if (!m_Attenuate)
        {
            m_TexGenModes[0] = kLightTexGenNone;
            m_Keyword = kLightKeywordPointNoAttenuation;
        }
        else if (gGraphicsCaps.has3DTexture)
        {
            textures[0] = GetBuiltinAttenuationVolume();
            m_TexGenModes[0] = kLightTexGenVolume;
            m_Keyword = kLightKeywordPoint;
        }
        else
        {
            // Without volume textures the falloff is split over two lookups: the first is
            // addressed by the light-space x and y, the second by z. This is the only point-light
            // case that uses both slots.
            textures[0] = GetBuiltinLookupTexture(1);
            textures[1] = GetBuiltinLookupTexture(0);
            m_TexGenModes[0] = kLightTexGenRadialPlane;
            m_TexGenModes[1] = kLightTexGenRadialDepth;
            m_Keyword = kLightKeywordPoint;
        }
        break;
    default:
        // An unknown type keeps whatever textures and modes the sheet had.
        known = false;
        break;
    }
    if (known)
        for (int index = 0; index < 2; ++index)
        {
            const int id = LightTextureName(index).index;
            m_PropertySheet->SetTexture(id, textures[index]);
            m_PropertySheet->GetOrCreateTexEnv(id).texEnv->SetTexGen(kObjectLinearTexGen);
        }

    const float intensity = GetEffectiveIntensity();
    *m_PropertySheet->GetBuiltinVectorSlot(kLightColorSlot) = ScaledColorVector(m_Color, intensity);
    ColorRGBAf ambient{};
    if (RenderSettings* settings = GetRenderSettings())
        ambient = settings->GetAmbientLight();
    // The ambient colour is split into its luminance, kept in w, and the remainder, added to the
    // light's rgb. For ambient (0.2, 0.4, 0.6) the luminance is 0.362 and the remainders are
    // -0.162, 0.038 and 0.238, so a component can be negative. Adding w back to rgb gives light
    // plus ambient.
    const float luminance = 0.3f * ambient.r + 0.59f * ambient.g + 0.11f * ambient.b;
    *m_PropertySheet->GetBuiltinVectorSlot(kLightHackedDiffuseSlot) = {
        m_Color.r * intensity + ambient.r - luminance, m_Color.g * intensity + ambient.g - luminance,
        m_Color.b * intensity + ambient.b - luminance, luminance};

    static const FastPropertyName world2Light("_World2Light0");
    static const FastPropertyName light2World("_Light2World0");
    Matrix4x4f localToWorld;
    localToWorld.SetIdentity();
    if (Transform* transform = LightTransform(*this))
        localToWorld = transform->GetLocalToWorldMatrixNoScale();
    m_PropertySheet->SetMatrix(world2Light.index, GetWorldToLocalMatrixNoScale());
    m_PropertySheet->SetMatrix(light2World.index, localToWorld);

    // Brings the cotangent in line with the current spot angle, as GetTextureMatrix builds the
    // spot projection from it. Halo and flare follow here too, so each caller of this method
    // updates them as well.
    UpdateSpotCotangent();
    UpdateHalo();
    UpdateFlare();
}

// Builds a matrix from light space to texture coordinates and applies it after the object-to-light
// matrix, so the result takes object-space positions straight to texture coordinates.
Matrix4x4f Light::GetTextureMatrix(int mode, const Matrix4x4f& objectToLight) const
{
    // A light of no range gets a zero scale instead of a division by zero; its colour is
    // zero, so whatever texel the coordinates land on does not show.
    const float inverseRange = GetInverseRange();
    // Together with an offset of 0.5 this maps -range..range to 0..1. For a range of 10 it is
    // 0.05, so 10 becomes 1, 0 becomes 0.5 and -10 becomes 0.
    const float half = 0.5f * inverseRange;
    Matrix4x4f light;
    light.SetIdentity();
    switch (mode)
    {
    case kLightTexGenObjectToLight:
        return objectToLight;
    case kLightTexGenSpotProjection: {
        // With the near plane at 0, any positive far plane gives the same projection.
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(m_CotanHalfSpotAngle, 0.0f, m_Range > 0.0f ? m_Range : 1.0f);
        light = TranslateScale({0.5f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
        light.MultiplyInPlace(projection);
        // The halving brings the projected width from -1..1 down to -0.5..0.5, and the 0.5
        // translation then centres it in 0..1.
        light.ScaleInPlace({-0.5f, -0.5f, 1.0f});
        break;
    }
    case kLightTexGenVolume:
        light = TranslateScale({0.5f, 0.5f, 0.5f}, {half, half, half});
        break;
    case kLightTexGenRadialPlane:
        // The zero z scale makes the third coordinate 0 for each point; the depth is left to the
        // radial depth mode in the other slot.
        light = TranslateScale({0.5f, 0.5f, 0.0f}, {half, half, 0.0f});
        break;
    case kLightTexGenRadialDepth:
        // The volume matrix with its first row replaced by its third: the falloff is read
        // along the light-space z.
        light = TranslateScale({0.5f, 0.5f, 0.5f}, {half, half, half});
        // All four columns are copied so that the 0.5 offset in the last one comes along with the
        // z scale.
        for (int column = 0; column < 4; ++column)
            light.Get(0, column) = light.Get(2, column);
        break;
    case kLightTexGenSpotDistance:
        light = Matrix4x4f{};
        // Row 0 reads column 2, so the first coordinate is z / range: 0 at the light and 1 at the
        // range. There is no 0.5 offset, as the distance is measured from the light outwards.
        light.Get(0, 2) = inverseRange;
        light.Get(1, 1) = inverseRange;
        light.Get(2, 2) = inverseRange;
        light.Get(3, 3) = 1.0f;
        break;
    case kLightTexGenDirectionalCookie: {
        // For a directional light the spot angle serves as the cookie's half-width in light-space
        // units. An angle of 30 gives 1 / 60, so x from -30 to 30 covers 0..1.
        const float scale = m_SpotAngle > 0.0f ? 0.5f / m_SpotAngle : 0.0f;
        light = TranslateScale({0.5f, 0.5f, 0.0f}, {scale, scale, 0.0f});
        break;
    }
    default:
        // Returns the plain identity, without the object-to-light matrix applied.
        return light;
    }
    Matrix4x4f result;
    MultiplyMatrices4x4(result, light, objectToLight);
    return result;
}

void Light::SetupForPixelPass(const VisibleRecord& record, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                              float weight)
{
    const Matrix4x4f worldToLight = GetWorldToLocalMatrixNoScale();
    Matrix4x4f objectToLight;
    MultiplyMatrices4x4(objectToLight, worldToLight, record.worldMatrix);
    m_PropertySheet->SetBuiltinMatrix(kObject2LightSlot, objectToLight);

    // Both colours below share this factor. It is 0 for a spot or point light of no range, which
    // makes them black.
    const float c = GetEffectiveIntensity() * weight;
    *m_PropertySheet->GetBuiltinVectorSlot(kModelLightColorSlot) = Modulated(m_Color, c, diffuse);
    *m_PropertySheet->GetBuiltinVectorSlot(kSpecularLightColorSlot) = Modulated(m_Color, c, specular);

    const Vector3f worldPosition = GetWorldPosition();
    Vector4f& objectSpacePosition = *m_PropertySheet->GetBuiltinVectorSlot(kObjectSpaceLightPosSlot);
    if (m_Type == kLightDirectional)
    {
        // Towards the light, rotated into the object's space by the rigid matrix's transpose.
        const Vector3f d = GetWorldDirection({0.0f, 0.0f, -1.0f});
        const Matrix4x4f& m = record.worldMatrix;
        const float s = record.scaleFactor;
        // Each sum is the dot product of one matrix column with the direction, which is the
        // transposed multiplication. The w of 0 marks a direction; the other branch stores 1 for a
        // position.
        objectSpacePosition = {(m[0] * d.x + m[1] * d.y + m[2] * d.z) * s, (m[4] * d.x + m[5] * d.y + m[6] * d.z) * s,
                               (m[8] * d.x + m[9] * d.y + m[10] * d.z) * s, 0.0f};
    }
    else
    {
        const Vector3f p = InverseTransformPointRigid(record.worldMatrix, worldPosition) * record.scaleFactor;
        objectSpacePosition = {p.x, p.y, p.z, 1.0f};
    }

    for (int index = 0; index < 2; ++index)
    {
        // The built-in slots are written even for an unused texture, so an identity replaces the
        // previous matrix. The texture environment is touched only where a texture is in use.
        const Matrix4x4f matrix = GetTextureMatrix(m_TexGenModes[index], objectToLight);
        m_PropertySheet->SetBuiltinMatrix(index == 0 ? kSpotProjectionSlot : kSpotProjectionBSlot, matrix);
        if (m_TexGenModes[index] != kLightTexGenNone)
            m_PropertySheet->GetOrCreateTexEnv(LightTextureName(index).index).texEnv->SetMatrix(matrix);
    }

    // The old keyword is switched off before the new one goes on, so two light keywords are not
    // enabled together. Consecutive passes with the same keyword cost nothing here.
    if (m_Keyword != gEnabledLightKeyword)
    {
        if (gEnabledLightKeyword != kLightKeywordNone)
            DisableShaderKeyword(LightKeywordIndex(gEnabledLightKeyword));
        EnableShaderKeyword(LightKeywordIndex(m_Keyword));
        gEnabledLightKeyword = m_Keyword;
    }

    // Without a device the sheet and keyword are still set up; only the upload is left out.
    if (IsGfxDeviceCreated())
    {
        LightData data;
        const bool attenuated = !m_PixelPassWithoutAttenuation;
        if (m_Type == kLightDirectional && !attenuated)
        {
            // This is the light's forward axis, the reverse of the direction towards the light
            // stored in the sheet above.
            const Vector3f d = GetWorldDirection({0.0f, 0.0f, 1.0f});
            data.position[0] = d.x;
            data.position[1] = d.y;
            data.position[2] = d.z;
            data.position[3] = 0.0f;
            data.type = kLightDirectional;
        }
        else
        {
            data.position[0] = worldPosition.x;
            data.position[1] = worldPosition.y;
            data.position[2] = worldPosition.z;
            data.position[3] = 1.0f;
            // Spot lights are also sent as point lights here: their cone comes from the projected
            // cookie, so the record holds no cone direction or angle of its own.
            data.type = kLightPoint;
        }
        data.quadraticAttenuation = attenuated ? GetQuadraticAttenuation() : 0.0f;
        data.spotDirection[0] = 1.0f;
        data.color = ScaledColor(m_Color, c);
        data.range = m_Range;
        data.spotAngle = -1.0f;
        GfxDevice& device = GetGfxDevice();
        // Not kept: a later vertex-light upload into slot 0 must upload again.
        device.SetLight(0, data, false);
        device.EnableLight(0);
    }

    // Elements 12 to 14 are the matrix's translation. Unlike the model light colour above, the
    // colour taken there includes the falloff over distance to the object's centre.
    const Vector3f objectCentre{record.worldMatrix[12], record.worldMatrix[13], record.worldMatrix[14]};
    *m_PropertySheet->GetBuiltinVectorSlot(kObjectCenterModelLightColorSlot) =
        ScaledColorVector(GetColorAtPoint(objectCentre), weight);
    ApplyPropertySheet();
}

bool Light::HoldsVertexLightSlot(int slot, float scale) const
{
    if (!IsGfxDeviceCreated() || slot < 0 || slot >= kMaxSupportedVertexLights)
        return false;
    const BindingRecord& held = GetGfxDevice().lightRecords[slot];
    // The device remembers which light and change count it holds, the light remembers the scale,
    // and all three must match. The scale is NaN before the first upload and NaN equals nothing,
    // so a fresh light never matches.
    return held.first == GetInstanceID() && held.second == m_ChangeCount && scale == m_VertexLightScales[slot];
}

void Light::SetupVertexLight(int slot, float scale)
{
    if (!IsGfxDeviceCreated() || slot < 0 || slot >= kMaxSupportedVertexLights)
        return;
    GfxDevice& device = GetGfxDevice();
    if (HoldsVertexLightSlot(slot, scale))
    {
        device.EnableLight(slot);
        return;
    }

    LightData data;
    // Zero makes the divisor 1 at any distance, so a light that does not attenuate keeps its full
    // colour.
    const float attenuation = m_Attenuate ? GetQuadraticAttenuation() : 0.0f;
    const Vector3f position = GetWorldPosition();
    switch (m_Type)
    {
    case kLightSpot: {
        const Vector3f d = GetWorldDirection({0.0f, 0.0f, 1.0f});
        data.position[0] = position.x;
        data.position[1] = position.y;
        data.position[2] = position.z;
        data.position[3] = 1.0f;
        data.spotDirection[0] = d.x;
        data.spotDirection[1] = d.y;
        data.spotDirection[2] = d.z;
        data.spotDirection[3] = 0.0f;
        // Here the record itself carries the cone and falloff, since vertex lighting does not use
        // the textures that supply them in the pixel pass.
        data.spotAngle = m_SpotAngle;
        data.quadraticAttenuation = attenuation;
        break;
    }
    case kLightDirectional: {
        const Vector3f d = GetWorldDirection({0.0f, 0.0f, 1.0f});
        data.position[0] = d.x;
        data.position[1] = d.y;
        data.position[2] = d.z;
        data.position[3] = 0.0f;
        data.spotDirection[0] = 1.0f;
        data.spotAngle = -1.0f;
        break;
    }
    case kLightPoint:
        data.position[0] = position.x;
        data.position[1] = position.y;
        data.position[2] = position.z;
        data.position[3] = 1.0f;
        data.spotDirection[0] = 1.0f;
        data.spotAngle = -1.0f;
        data.quadraticAttenuation = attenuation;
        break;
    default:
        ErrorStringObject("Unsupported light type", this);
        break;
    }
    data.color = ScaledColor(m_Color, GetEffectiveIntensity() * scale);
    data.range = m_Range;
    data.type = m_Type;

    device.EnableLight(slot);
    // Remembered after the enable, which forgets what a newly enabled slot held.
    BindingRecord& held = device.lightRecords[slot];
    // Identity and change count are stored as a pair, so a later change of this light, or another
    // light taking the slot, makes HoldsVertexLightSlot answer false.
    held.first = GetInstanceID();
    held.second = m_ChangeCount;
    device.SetLight(slot, data, true);
    m_VertexLightScales[slot] = scale;
}

// The caller must pass four matrices and five split distances; as array parameters are plain
// pointers, the compiler does not check the sizes.
void Light::SetShadowProperties(Texture* shadowMap, const Matrix4x4f matrices[4], const float splits[5],
                                float distance)
{
    static const FastPropertyName world2Shadow[4] = {FastPropertyName("_World2Shadow"),
                                                     FastPropertyName("_World2Shadow1"),
                                                     FastPropertyName("_World2Shadow2"),
                                                     FastPropertyName("_World2Shadow3")};
    static const FastPropertyName shadowMapTexture("_ShadowMapTexture");
    static const FastPropertyName lightShadowData("_LightShadowData");
    static const FastPropertyName shadowOffsets[4] = {FastPropertyName("_ShadowOffsets0"),
                                                      FastPropertyName("_ShadowOffsets1"),
                                                      FastPropertyName("_ShadowOffsets2"),
                                                      FastPropertyName("_ShadowOffsets3")};
    static const FastPropertyName splitsNear("_LightSplitsNear");
    static const FastPropertyName splitsFar("_LightSplitsFar");

    for (int i = 0; i < 4; ++i)
        m_PropertySheet->SetMatrix(world2Shadow[i].index, matrices[i]);
    m_PropertySheet->SetTexture(shadowMapTexture.index, shadowMap);

    // The fade divides by the last fifth of the distance: none for a distance of 0.
    const float fadeStart = kShadowFadeStart * distance;
    const float fadeLength = distance - fadeStart;
    const bool fades = fadeLength > 0.0f;
    // For a distance of 100 and a strength of 0.8 this is (0.2, 0.01, 0.05, -4). The fade at
    // distance d is d × z + w: 0 at 80 and 1 at 100.
    m_PropertySheet->SetVector(lightShadowData.index,
                               {1.0f - m_Shadows.m_Strength, distance > 0.0f ? 1.0f / distance : 0.0f,
                                fades ? 1.0f / fadeLength : 0.0f, fades ? -fadeStart / fadeLength : 0.0f});

    float texelX = 0.0f;
    float texelY = 0.0f;
    // Without a map, or with one of no size, the offsets stay 0 and no division by zero happens.
    if (shadowMap != nullptr && shadowMap->GetDataWidth() > 0 && shadowMap->GetDataHeight() > 0)
    {
        texelX = 0.5f / static_cast<float>(shadowMap->GetDataWidth());
        texelY = 0.5f / static_cast<float>(shadowMap->GetDataHeight());
    }
    // The four offsets are the corners half a texel from the centre, so neighbouring samples lie
    // one texel apart. For a 1024 wide map the x offset is 0.5 / 1024, about 0.0005.
    m_PropertySheet->SetVector(shadowOffsets[0].index, {-texelX, -texelY, 0.0f, 0.0f});
    m_PropertySheet->SetVector(shadowOffsets[1].index, {texelX, -texelY, 0.0f, 0.0f});
    m_PropertySheet->SetVector(shadowOffsets[2].index, {-texelX, texelY, 0.0f, 0.0f});
    m_PropertySheet->SetVector(shadowOffsets[3].index, {texelX, texelY, 0.0f, 0.0f});
    // Cascade i runs from splits[i] to splits[i + 1]. Splits 0, 10, 25, 50, 100 give near (0, 10,
    // 25, 50) and far (10, 25, 50, 100).
    m_PropertySheet->SetVector(splitsNear.index, {splits[0], splits[1], splits[2], splits[3]});
    m_PropertySheet->SetVector(splitsFar.index, {splits[1], splits[2], splits[3], splits[4]});
}

void Light::ApplyPropertySheet()
{
    // Passes a plain pointer; the light goes on owning the sheet.
    SetGlobalPropertySheet(1, m_PropertySheet.get());
}

/*
 * Holds a level's lighting and fog settings and picks the lights for one object at a time. Changes
 * to fog and ambient are copied into the global property sheet, while changes to the halo and
 * flare strengths go out through a walk over the lights. Lights enter the address-ordered set
 * through AddLight, and their stored bounds and position stay as they were until UpdateLightBounds
 * is called. CollectObjectLights lets CullLights append sorted candidates to the caller's scratch
 * vector, then shares them out between pixel lights, vertex lights and an ambient sum.
 * SetupObjectAmbient is what turns such a sum into shader and device ambient.
 */
#include "Runtime/Camera/RenderSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/RenderRegistry/BaseRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Geometry/Frustum.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(RenderSettings)
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

namespace
{
// Mode key of each render mode: forced pixel lights sort first, forced vertex lights last.
constexpr int kModeKeyOfRenderMode[3] = {1, 0, 2};

float Clamp01(float value)
{
    // The negated test also catches NaN, for which every comparison is false: -0.2 and NaN both
    // give 0.
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

float Luminance(const ColorRGBAf& c)
{
    // The weights add up to 1, so white of strength 1 gives 1; alpha takes no part.
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

void AddScaled(ColorRGBAf& sum, const ColorRGBAf& colour, float scale)
{
    sum.r += colour.r * scale;
    sum.g += colour.g * scale;
    sum.b += colour.b * scale;
    sum.a += colour.a * scale;
}

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f{c.r, c.g, c.b, c.a};
}

// The mode key outranks importance: a forced vertex light of importance 5 still sorts after an
// automatic one of 0.1. CollectObjectLights relies on this when it compares neighbours in the
// sorted run.
bool SortsBefore(const ObjectLightEntry& a, const ObjectLightEntry& b)
{
    if (a.modeKey != b.modeKey)
        return a.modeKey < b.modeKey;
    if (a.importance != b.importance)
        return a.importance > b.importance;
    // Equal candidates keep one order from frame to frame.
    return a.light->GetInstanceID() < b.light->GetInstanceID();
}
} // namespace

Texture* RenderSettings::GetDefaultSpotCookie()
{
    // An assigned cookie is tried on each call, so one set later takes over from the built-in one.
    if (Texture* cookie = m_SpotCookie.Resolve())
        return cookie;
    if (!m_DefaultSpotCookieLookedUp)
    {
        // Set before the lookup so that a failed one is not repeated; the ID then stays 0. An
        // instance ID is kept instead of a pointer and is resolved again on each call that gets
        // this far.
        m_DefaultSpotCookieLookedUp = true;
        if (Texture2D* soft = GetBuiltinResources().GetResource<Texture2D>("Soft.psd"))
            m_DefaultSpotCookieID = soft->GetInstanceID();
    }
    return dynamic_instanceID_cast<Texture>(m_DefaultSpotCookieID);
}

RenderSettings* GetRenderSettings()
{
    Object* settings = GetManagerFromContext(ManagerContext::kRenderSettings);
    // The slot yields a plain Object, so its class is checked before the static cast; an empty
    // slot or an object of another class gives null.
    if (settings == nullptr || !settings->IsDerivedFrom(RenderSettings::kClassID))
        return nullptr;
    return static_cast<RenderSettings*>(settings);
}

RenderSettings::RenderSettings(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode)
{
}

RenderSettings::~RenderSettings()
{
    // Drops the entries without deleting the lights, which the set points to but does not own.
    m_Lights.clear();
}

void RenderSettings::InitializeClass()
{
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
}

void RenderSettings::Reset()
{
    // The assignments below cover the serialized fields and match their in-class defaults. The
    // light set and the remembered cookie lookup are left alone, and the global properties change
    // when ApplyFogAndAmbient and ApplyHaloTexture next run.
    Super::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf{0.5f, 0.5f, 0.5f, 1.0f};
    m_FogDensity = 0.01f;
    m_AmbientLight = ColorRGBAf{0.2f, 0.2f, 0.2f, 1.0f};
    m_SkyboxMaterial = PPtr<Material>();
    m_HaloStrength = kDefaultHaloStrength;
    m_FlareStrength = kDefaultFlareStrength;
    m_HaloTexture = PPtr<Texture>();
    m_SpotCookie = PPtr<Texture>();
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // A density of 3 becomes 1, and a negative or NaN one becomes 0. The setters store what they
    // are given, and flare strength is not limited here.
    m_FogDensity = Clamp01(m_FogDensity);
    m_HaloStrength = Clamp01(m_HaloStrength);
}

void RenderSettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The globals hold copies of the settings, so they are written again once the fields have been
    // read.
    ApplyFogAndAmbient();
    ApplyHaloTexture();
    // Effects that draw with a texture of their own start from plain white.
    if (PropertySheet* globals = GetGlobalPropertySheet(0))
    {
        static const FastPropertyName effectTexture("_EffectTexture");
        globals->SetTexture(effectTexture.index, GetWhiteTexture());
    }
    if (IsGfxDeviceCreated())
        GetGfxDevice().DisableLight(0);
    // Halos and flares depend on the strengths held here, so an awake that is not a load from file
    // brings the existing lights up to date.
    if (!HasAwakeMode(mode, AwakeMode::FromFile))
        RefreshAllLights();
}

void RenderSettings::RefreshAllLights()
{
    std::vector<Object*> lights;
    // Searches by class among all objects instead of using m_Lights, so lights outside the active
    // set are refreshed too and no instance is needed. The search by Light's class ID is what
    // makes the static cast below valid.
    Object::FindAllDerivedObjectPointers(Light::kClassID, &lights);
    for (Object* object : lights)
    {
        Light& light = static_cast<Light&>(*object);
        light.UpdateHalo();
        light.UpdateFlare();
    }
}

void RenderSettings::ApplyHaloTexture() const
{
    PropertySheet* globals = GetGlobalPropertySheet(0);
    if (globals == nullptr)
        return;
    // Resolved anew on each call; with no texture assigned, or one that does not resolve, the
    // built-in lookup texture takes its place.
    Texture* falloff = m_HaloTexture.Resolve();
    if (falloff == nullptr)
        falloff = GetBuiltinLookupTexture(1);
    static const FastPropertyName haloFalloff("_HaloFalloff");
    globals->SetTexture(haloFalloff.index, falloff);
}

void RenderSettings::ApplyFogAndAmbient() const
{
    // Without a global sheet the values stay in the fields and reach the shaders at a later call.
    PropertySheet* globals = GetGlobalPropertySheet(0);
    if (globals == nullptr)
        return;
    static const FastPropertyName sceneAmbient("_SceneAmbient");
    static const FastPropertyName fogColor("_FogColor");
    static const FastPropertyName fogStart("_FogStart");
    static const FastPropertyName fogEnd("_FogEnd");
    static const FastPropertyName fogMode("_FogMode");
    static const FastPropertyName fogDensity("_FogDensity");
    globals->SetVector(sceneAmbient.index, ToVector(m_AmbientLight));
    globals->SetVector(fogColor.index, ToVector(m_FogColor));
    // Colour, range and density are written with fog off as well; the mode of 0 is what marks it
    // as off.
    globals->SetFloat(fogStart.index, GetFogStart());
    globals->SetFloat(fogEnd.index, GetFogEnd());
    globals->SetFloat(fogMode.index, static_cast<float>(GetFogMode()));
    globals->SetFloat(fogDensity.index, m_FogDensity);
}

void RenderSettings::SetupObjectAmbient(const ColorRGBAf& ambientAddition, const ColorRGBAf& modelColor) const
{
    // With ambient 0.2, an addition of 0.4 and a model colour of 0.5, a channel of a is 0.2 + 0.25
    // * 0.4 = 0.3, b is 0.15 and half is 0.075.
    ColorRGBAf a = m_AmbientLight;
    AddScaled(a, ambientAddition, 0.25f);
    const ColorRGBAf b{a.r * modelColor.r, a.g * modelColor.g, a.b * modelColor.b, a.a * modelColor.a};
    if (PropertySheet* globals = GetGlobalPropertySheet(0))
    {
        static const FastPropertyName sceneAmbient("_SceneAmbient");
        static const FastPropertyName multiModelAmbient("_MultiModelAmbient");
        static const FastPropertyName pplAmbient("_PPLAmbient");
        static const FastPropertyName modelAmbient("_ModelAmbient");
        // The colour is halved but the alpha is the model colour's own, not scaled by the ambient
        // alpha.
        const Vector4f half{0.5f * b.r, 0.5f * b.g, 0.5f * b.b, modelColor.a};
        // Replaces the scene-wide value that ApplyFogAndAmbient wrote under the same name, so the
        // property holds this object's ambient until one of the two runs again.
        globals->SetVector(sceneAmbient.index, ToVector(a));
        globals->SetVector(multiModelAmbient.index, ToVector(b));
        globals->SetVector(pplAmbient.index, half);
        globals->SetVector(modelAmbient.index, half);
    }
    if (IsGfxDeviceCreated())
    {
        // The device gets half of the ambient before the model colour is multiplied in, unlike the
        // model properties above.
        const float deviceAmbient[4] = {0.5f * a.r, 0.5f * a.g, 0.5f * a.b, 0.5f * a.a};
        GetGfxDevice().SetAmbient(deviceAmbient);
    }
}

void RenderSettings::SetFog(bool fog)
{
    m_Fog = fog;
    SetDirty();
    // The sheet does not follow the field by itself; this rewrites all six fog and ambient
    // properties, as do the other fog and ambient setters.
    ApplyFogAndAmbient();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    SetDirty();
    ApplyFogAndAmbient();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    SetDirty();
    ApplyFogAndAmbient();
}

void RenderSettings::SetAmbientLight(const ColorRGBAf& color)
{
    m_AmbientLight = color;
    SetDirty();
    ApplyFogAndAmbient();
}

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    SetDirty();
    // Walks all existing lights on each call, even when the strength has not changed.
    RefreshAllLights();
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    SetDirty();
    RefreshAllLights();
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial.Resolve();
}

void RenderSettings::SetSkybox(Material* material)
{
    // Nothing is copied to the globals here; GetSkyboxMaterial resolves the reference when asked.
    m_SkyboxMaterial = PPtr<Material>(material);
    SetDirty();
}

float RenderSettings::GetFogAmount(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // At density 0.01 and distance 100, x is 1 and the amount is 1 - e^-1, about 0.63; at distance
    // 0 it is 0.
    const float x = m_FogDensity * distance;
    return 1.0f - std::exp(-x * x);
}

void RenderSettings::AddLight(Light& light)
{
    // The binary search needs the set sorted by address, and it also finds a light that is already
    // there, whose entry is then refreshed instead of doubled.
    auto position = std::lower_bound(m_Lights.begin(), m_Lights.end(), &light,
                                     [](const LightSetEntry& entry, const Light* key) { return entry.light < key; });
    if (position != m_Lights.end() && position->light == &light)
    {
        position->bounds = light.GetWorldBounds();
        position->position = light.GetWorldPosition();
    }
    else
        m_Lights.insert(position, LightSetEntry{&light, light.GetWorldBounds(), light.GetWorldPosition()});
}

void RenderSettings::RemoveLight(Light& light)
{
    auto position = std::lower_bound(m_Lights.begin(), m_Lights.end(), &light,
                                     [](const LightSetEntry& entry, const Light* key) { return entry.light < key; });
    // A light that is not in the set is ignored. The set keeps raw pointers that CullLights
    // dereferences, so a light has to be removed before it is destroyed.
    if (position != m_Lights.end() && position->light == &light)
        m_Lights.erase(position);
}

void RenderSettings::UpdateLightBounds(Light& light)
{
    auto position = std::lower_bound(m_Lights.begin(), m_Lights.end(), &light,
                                     [](const LightSetEntry& entry, const Light* key) { return entry.light < key; });
    // A light outside the set is not added by moving. The order depends on the address alone, so
    // new bounds never require a re-sort.
    if (position != m_Lights.end() && position->light == &light)
    {
        position->bounds = light.GetWorldBounds();
        position->position = light.GetWorldPosition();
    }
}

std::vector<Light*> RenderSettings::GetLights() const
{
    // A copy, so the caller can add or remove lights while walking it; the pointers remain
    // unowned.
    std::vector<Light*> lights;
    lights.reserve(m_Lights.size());
    for (const LightSetEntry& entry : m_Lights)
        lights.push_back(entry.light);
    return lights;
}

int RenderSettings::CullLights(const ObjectLightQuery& object, std::vector<ObjectLightEntry>& candidates) const
{
    // Entries already in the vector belong to the caller; the sort and the returned count start
    // behind them.
    const std::size_t first = candidates.size();
    const Vector3f centre = object.worldBounds.m_Center;
    // Inverted once per object, on the first point light that reaches its box.
    Matrix4x4f worldToObject;
    bool inverted = false;
    for (const LightSetEntry& entry : m_Lights)
    {
        const Light& light = *entry.light;
        if ((light.GetCullingMask() & object.layerBit) == 0)
            continue;
        float brightness = 0.0f;
        switch (light.GetType())
        {
        // Directional lights have no reach to test, so passing the culling mask is enough.
        case kLightDirectional:
            brightness = Luminance(light.GetColorAtPoint(centre));
            break;
        case kLightPoint:
        {
            // A light of no range reaches nothing.
            if (!(light.GetRange() > 0.0f) || !IntersectAABBAABB(object.worldBounds, entry.bounds))
                continue;
            if (!inverted)
            {
                if (object.rigidMatrix)
                    InvertMatrix4x4Rigid(object.objectMatrix, worldToObject);
                else
                    InvertMatrix4x4Full(object.objectMatrix, worldToObject);
                inverted = true;
            }
            // The world boxes can overlap at a corner the sphere misses, so the distance is
            // measured against the object's own box. With range 2 and the nearest corner 1.5 away
            // on two axes, the square is 4.5, not below 4, and the light is dropped.
            const Vector3f local = worldToObject.MultiplyPoint3(entry.position);
            if (!(SqrDistanceToAABB(local, object.localBounds) < light.GetRange() * light.GetRange()))
                continue;
            const ColorRGBAf colour = light.GetColorAtPoint(centre, entry.position);
            brightness = (colour.r + colour.g + colour.b) * 0.33333334f;
            break;
        }
        case kLightSpot:
        {
            if (!(light.GetRange() > 0.0f) || !IntersectAABBAABB(object.worldBounds, entry.bounds))
                continue;
            Matrix4x4f clip;
            clip.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0001f, light.GetRange());
            Matrix4x4f flip;
            flip.SetScale(Vector3f{1.0f, 1.0f, -1.0f});
            // The flip turns the light's forward axis to the direction the projection looks along.
            // Multiplying by the object matrix last makes the extracted planes lie in object
            // space, where the tighter local box can be tested directly.
            clip.MultiplyInPlace(flip).MultiplyInPlace(light.GetWorldToLocalMatrixNoScale());
            clip.MultiplyInPlace(object.objectMatrix);
            Plane planes[kFrustumPlaneCount];
            ExtractFrustumPlanes(clip, planes);
            if (!IntersectAABBPlanes(planes, kFrustumPlaneCount, object.localBounds))
                continue;
            brightness = Luminance(light.GetColorAtPoint(centre, entry.position));
            break;
        }
        default:
            continue;
        }
        ObjectLightEntry candidate;
        candidate.light = entry.light;
        // The render mode indexes a table of three and must be 0, 1 or 2; mode 0 maps to key 1,
        // mode 1 to key 0.
        candidate.modeKey = kModeKeyOfRenderMode[light.GetRenderMode()];
        candidate.vertexFlags = 0;
        candidate.importance = light.GetImportanceFactor() * brightness;
        // A provisional value: CollectObjectLights gives its entries weights from 0 to 1 instead.
        candidate.weight = brightness;
        candidates.push_back(candidate);
    }
    std::sort(candidates.begin() + static_cast<std::ptrdiff_t>(first), candidates.end(), SortsBefore);
    return static_cast<int>(candidates.size() - first);
}

void RenderSettings::CollectObjectLights(const ObjectLightQuery& object, int pixelLimit, bool pixelLit,
                                         int vertexSlots, ObjectLightList& list,
                                         std::vector<ObjectLightEntry>& scratch) const
{
    // With no pixel slots, automatic lights all go to the vertex queue; forced pixel lights are
    // converted near the end.
    if (!pixelLit)
        pixelLimit = 0;
    ObjectLightListHeader& header = list.header;
    header = ObjectLightListHeader();
    list.entries.clear();
    const std::size_t s0 = scratch.size();
    const int n = CullLights(object, scratch);
    header.pixelCount = std::min(pixelLimit, n);
    header.vertexCount = vertexSlots;
    const Vector3f centre = object.worldBounds.m_Center;
    auto candidate = [&](int k) -> const ObjectLightEntry& { return scratch[s0 + static_cast<std::size_t>(k)]; };
    // Sums the light's colour at the centre of the object's box, scaled by the share that found no
    // slot.
    auto addAmbient = [&](const ObjectLightEntry& entry, float weight) {
        AddScaled(header.ambientAddition, entry.light->GetColorAtPoint(centre), weight);
    };
    auto withWeight = [](ObjectLightEntry entry, float weight, int vertexFlags) {
        entry.weight = weight;
        entry.vertexFlags = vertexFlags;
        return entry;
    };

    // At least one light gets no pixel slot. With four automatic lights and a limit of 2, the
    // first is a pixel light, the second is split, and the queue holds the second's remainder, the
    // third and the fourth.
    if (pixelLimit < n)
    {
        const int pc = header.pixelCount;
        // The vertex queue is built in scratch right behind the candidates and addressed by index,
        // since growth can move the storage.
        const std::size_t queueStart = s0 + static_cast<std::size_t>(n);
        for (int k = 0; k < n; ++k)
        {
            // Copied, because the pushes to scratch below may reallocate it and leave a reference
            // dangling.
            const ObjectLightEntry c = candidate(k);
            if (c.modeKey == 2)
                scratch.push_back(withWeight(c, 1.0f, 1));
            else if (k < pc - 1 || c.modeKey == 0)
                list.entries.push_back(withWeight(c, 1.0f, 0));
            else if (k == pc - 1)
            {
                // The next candidate exists because the limit is below n here. If it is a forced
                // vertex light, nothing competes for this slot and the light keeps its full
                // weight.
                const ObjectLightEntry& next = candidate(k + 1);
                if (next.modeKey == 2)
                {
                    list.entries.push_back(withWeight(c, 1.0f, 0));
                    continue;
                }
                // The last pixel slot fades between pixel and vertex lighting so that a
                // light changing rank does not pop.
                const float p = c.importance;
                const float q = next.importance;
                float top = p + q;
                // An automatic light one rank higher sets the upper end of the fade, so that f
                // nears 1 as p climbs to d. The further d lies above p, the smaller r becomes and
                // the closer top returns to p + q.
                if (k > 0 && candidate(k - 1).modeKey != 0)
                {
                    const float d = candidate(k - 1).importance;
                    const float r = d - p > q ? q / (d - p + 0.001f) : 1.0f;
                    top = (1.0f - r) * (p + q) + r * d;
                }
                // For k = 0 with p 0.6 and q 0.2, top is 0.8 and f is 0.4 / 0.601, about 0.67; the
                // other 0.33 is queued as a vertex light. At p equal to q, f is 0. The 0.001 keeps
                // the divisor from reaching zero.
                const float f = Clamp01((p - q) / (top - q + 0.001f));
                list.entries.push_back(withWeight(c, f, 0));
                scratch.push_back(withWeight(c, 1.0f - f, 1));
            }
            else
                scratch.push_back(withWeight(c, 1.0f, 1));
        }
        const int queued = static_cast<int>(scratch.size() - queueStart);
        auto queuedEntry = [&](int l) -> const ObjectLightEntry& {
            return scratch[queueStart + static_cast<std::size_t>(l)];
        };
        for (int l = 0; l < queued; ++l)
        {
            const ObjectLightEntry e = queuedEntry(l);
            // With no vertex slots neither this test nor the next can hold, so the whole queue
            // goes into the ambient sum.
            if (l < vertexSlots - 1)
                list.entries.push_back(e);
            else if (l == vertexSlots - 1)
            {
                const float next = l + 1 < queued ? queuedEntry(l + 1).importance : 0.0f;
                const float before = l == 0 ? candidate(n - 1).importance : queuedEntry(l - 1).importance;
                // The last vertex slot fades out into ambient: with 0.5 before, 0.3 here and 0.1
                // next, f is 0.2 / 0.401, about 0.5, and the rest is added to the sum.
                const float f = Clamp01((e.importance - next) / (before - next + 0.001f));
                list.entries.push_back(withWeight(e, f, 1));
                addAmbient(e, 1.0f - f);
            }
            else
                addAmbient(e, e.weight);
        }
    }
    else
    {
        for (int k = 0; k < n; ++k)
        {
            const ObjectLightEntry& c = candidate(k);
            // The sort put forced vertex lights last, so pixel entries come first here too.
            list.entries.push_back(withWeight(c, 1.0f, c.modeKey == 2 ? 1 : 0));
        }
    }

    // Pixel entries precede vertex entries in both branches, so the last index of each kind gives
    // the counts: pixel, pixel, vertex gives lastPixel 1 and lastVertex 2, hence 2 and 1.
    int lastPixel = -1;
    int lastVertex = -1;
    for (int i = 0; i < static_cast<int>(list.entries.size()); ++i)
    {
        if ((list.entries[static_cast<std::size_t>(i)].vertexFlags & 1) != 0)
            lastVertex = i;
        else
            lastPixel = i;
    }
    header.pixelCount = lastPixel + 1;
    header.vertexCount = lastVertex >= header.pixelCount ? lastVertex + 1 - header.pixelCount : 0;
    if (!pixelLit)
    {
        // Forced pixel lights become vertex lights and share the slots: one of them plus four
        // vertex entries with four slots gives a count of 4. The vector keeps its fifth entry, so
        // readers must go by the header's count.
        for (ObjectLightEntry& entry : list.entries)
            entry.vertexFlags |= 1;
        header.vertexCount = std::min(header.vertexCount + header.pixelCount, vertexSlots);
        header.pixelCount = 0;
    }
    // Removes the candidates and the queue but leaves the caller's earlier entries and the storage
    // for the next object.
    scratch.resize(s0);
}

void RenderSettings::CollectObjectLights(const VisibleRecord& record, int pixelLimit, bool pixelLit,
                                         ObjectLightList& list, std::vector<ObjectLightEntry>& scratch) const
{
    ObjectLightQuery query;
    // A record without a scene node keeps the query's default world bounds and the bit of layer 0.
    // The mask keeps the shift within 32 bits.
    if (record.sceneNode != nullptr)
    {
        query.worldBounds = record.sceneNode->worldBounds;
        query.layerBit = 1u << (static_cast<unsigned>(record.sceneNode->layer) & 31u);
    }
    query.localBounds = record.bounds;
    query.objectMatrix = record.worldMatrix;
    // A renderer's world matrix leaves the scale to its scaled mesh.
    query.rigidMatrix = true;
    CollectObjectLights(query, pixelLimit, pixelLit, gGraphicsCaps.maxLights, list, scratch);
}

/*
 * Draws what a camera sees with forward lighting. ForwardRenderLoop::Run gives each material of
 * each visible record a render object and a slice of the light list, queues the passes that suit
 * those lights, sorts the queue and draws it, running render callbacks as it moves from one render
 * queue to the next. A sort entry finds its render object and its object data by one index, so the
 * two lists have to grow in step. Passes read matrices, ambient and fog from global properties, so
 * these are set before a pass is applied. The free functions at the end serve passes applied by
 * scripts and a plainer replacement rendering that sets up no lights.
 */
#include "Runtime/Camera/ForwardRenderLoop.h"

#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/ProgramSet.h"
#include "External/vexil/Library/pass.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/RenderRegistry/BaseRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/ShadowKeywords.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr ColorRGBAf kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// The transform type's bit for an odd number of negative scale axes.
constexpr int kOddNegativeScaleBit = 8;
// One bit of the quality options mask. A pass that requires the bit is dropped while the mask
// lacks it.
constexpr int kQualitySoftVegetation = 1;

// Queues 1500 to 2500, both included, are treated as opaque and sort by state before distance, so
// 1499 and 2501 already sort by distance first. QueueObject tests the same range before it offers
// a pass for shadowing; the two must agree.
bool IsSortedBackToFront(int queue)
{
    return queue < 1500 || queue > 2500;
}

// White stands in for a missing property because it is neutral when multiplied: the model ambient
// then equals the plain ambient.
ColorRGBAf MaterialColor(Material& material, const FastPropertyName& name)
{
    return material.HasProperty(name.index) ? material.GetColor(name.index) : kWhite;
}

Vector4f ToVector(const ColorRGBAf& color)
{
    return Vector4f{color.r, color.g, color.b, color.a};
}

// Looks at the passes before the quality options are applied, so a pass that those options drop
// later still counts here.
bool HasPixelLitPass(const SubShader& subShader)
{
    for (const Pass* pass : subShader.GetPasses())
        if (pass->GetLightMode() == kLightModePixel || pass->GetLightMode() == kLightModePixelOnly)
            return true;
    return false;
}

// Bit n of the mask stands for lights with n light textures. A mask of 5 (binary 101) takes lights
// with 0 or 2 textures and refuses those with 1.
bool AcceptsLightTextures(int acceptedCounts, const Light& light)
{
    return ((acceptedCounts >> light.GetLightTextureCount()) & 1) != 0;
}

// The subshader to draw, or null when the index lies outside the parsed shader.
const SubShader* FindSubShader(Shader& shader, int index)
{
    IntShader* parsed = shader.GetParsedShader();
    if (parsed == nullptr || index < 0 || index >= static_cast<int>(parsed->GetSubShaders().size()))
        return nullptr;
    return parsed->GetSubShaders()[static_cast<std::size_t>(index)].get();
}

// Looked up anew at each use instead of being kept, because a callback can destroy a renderer
// while the queue is being drawn.
BaseRenderer* RendererOf(const VisibleRecord& record)
{
    return record.sceneNode != nullptr ? record.sceneNode->renderer : nullptr;
}
} // namespace

// Decides from the light mode how a pass is drawn for an object; only whether each count is above
// zero matters. With 2 pixel lights and no vertex light, kLightModePixel draws once per light,
// kLightModeVertexOrPixel draws once with the vertex light setup, kLightModePixelOrNone draws once
// without lights, and kLightModeVertexOnly is not drawn.
int GetPassKind(int lightMode, int pixelLights, int vertexLights)
{
    const bool pixel = pixelLights > 0;
    const bool vertex = vertexLights > 0;
    switch (lightMode)
    {
    case kLightModeVertex:
        return vertex ? kPassWithVertexLights : kPassNotDrawn;
    // Also met by an object without any lights, which is then drawn with a vertex light count of
    // 0.
    case kLightModeVertexOrNone:
        return !pixel ? kPassWithVertexLights : kPassNotDrawn;
    case kLightModeVertexOnly:
        return vertex && !pixel ? kPassWithVertexLights : kPassNotDrawn;
    // A single vertex light is enough to rule this mode out, while kLightModePixel is drawn
    // whatever the vertex count.
    case kLightModePixelOnly:
        return !vertex && pixel ? kPassPerPixelLight : kPassNotDrawn;
    case kLightModePixel:
        return pixel ? kPassPerPixelLight : kPassNotDrawn;
    case kLightModeVertexOrPixel:
        return pixel || vertex ? kPassWithVertexLights : kPassNotDrawn;
    case kLightModeVertexAndPixel:
        return pixel && vertex ? kPassWithVertexLights : kPassNotDrawn;
    case kLightModePixelOrNone:
        return !vertex ? kPassWithoutLights : kPassNotDrawn;
    case kLightModeNone:
        return !pixel && !vertex ? kPassWithoutLights : kPassNotDrawn;
    case kLightModeAlways:
        return kPassWithVertexLights;
    default:
        // Shadow caster and collector passes belong to the shadow rendering.
        return kPassNotDrawn;
    }
}

// Without quality settings the mask is 0, so passes that require soft vegetation are not drawn.
int GetQualityPassOptions()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr && quality->GetCurrent().softVegetation ? kQualitySoftVegetation : 0;
}

bool IsPassAllowedByQualityOptions(const Pass& pass, int qualityOptions)
{
    const int required = pass.RequiresSoftVegetation() ? kQualitySoftVegetation : 0;
    // Keeps the required bits that the options lack. Required 1 with options 0 leaves 1, so the
    // pass is refused; with options 1 it leaves 0. A pass that requires nothing gets through with
    // any options.
    return (required & ~qualityOptions) == 0;
}

// Chooses the shader and subshader to draw an object with. Null means that the object is left out,
// and subShader is written only when a shader is returned.
Shader* ResolveReplacementShader(Shader* shader, Shader* replacementShader, const std::string& replacementTag,
                                 int& subShader)
{
    if (replacementShader == nullptr)
    {
        if (shader == nullptr || shader->GetParsedShader() == nullptr)
            return nullptr;
        subShader = shader->GetParsedShader()->GetActiveSubShaderIndex();
        return shader;
    }
    // Without a tag to match, every object takes the first subshader of the replacement, even one
    // whose own shader is null.
    if (replacementTag.empty())
    {
        subShader = 0;
        return replacementShader;
    }
    if (shader == nullptr)
        return nullptr;
    // The object's own shader supplies the tag value, and the replacement's subshader with the
    // same value is used. An object without the tag, or with a value the replacement does not
    // know, is not drawn.
    const std::string value = shader->GetTag(replacementTag, false, std::string());
    if (value.empty())
        return nullptr;
    const int found = replacementShader->FindSubShaderWithTag(replacementTag, value);
    if (found < 0)
        return nullptr;
    subShader = found;
    return replacementShader;
}

// Multiplies the object's matrix onto the current modelview matrix, so the device must hold the
// view matrix alone beforehand. Two calls without setting the view matrix in between would apply
// the object's transform twice.
void ApplyObjectMatrix(const VisibleRecord& record)
{
    GfxDevice& device = GetGfxDevice();
    device.MultModelviewMatrix(record.worldMatrix);
    device.SetNormalizationMode(0);
    // An odd number of negative axes mirrors the mesh and reverses the winding of its triangles,
    // so the device has to know. A transform type of 9 contains bit 8 and counts as mirrored; a
    // type of 1 does not.
    device.SetOddNegativeScale((record.transformType & kOddNegativeScaleBit) != 0);
}

namespace
{
// The fourth component of the camera position is the caller's choice: QueueObject stores the
// record's scale factor there, the replacement rendering stores 1.
void SetObjectMatrixBuiltins(const Matrix4x4f& objectToWorld, const Matrix4x4f& worldToObject,
                             const Vector4f& objectSpaceCameraPosition)
{
    if (PropertySheet* globals = GetGlobalPropertySheet(0))
    {
        static const FastPropertyName objectToWorldName("_Object2World");
        static const FastPropertyName worldToObjectName("_World2Object");
        static const FastPropertyName cameraPositionName("_ObjectSpaceCameraPos");
        globals->SetMatrix(objectToWorldName.index, objectToWorld);
        globals->SetMatrix(worldToObjectName.index, worldToObject);
        globals->SetVector(cameraPositionName.index, objectSpaceCameraPosition);
    }
}
} // namespace

void SetObjectBuiltins(const RenderObjectData& data, const BaseRenderer& renderer)
{
    SetObjectMatrixBuiltins(data.objectToWorld, data.worldToObject, data.objectSpaceCameraPosition);
    // Stays 0 when the index is negative or past the last lightmap, or when that lightmap has no
    // texture. The override is set even then, so the lightmap of the object drawn before does not
    // carry over.
    int lightmap = 0;
    const int index = renderer.GetLightmapIndex();
    if (const LightmapSettings* settings = GetLightmapSettings(); settings != nullptr && index >= 0 &&
                                                                  index < static_cast<int>(settings->GetLightmaps().size()))
    {
        if (Texture2D* texture = settings->GetLightmaps()[static_cast<std::size_t>(index)].m_Lightmap)
            lightmap = texture->GetTextureID();
    }
    SetGlobalTextureOverride(renderer.m_LightmapTilingOffset, lightmap);
}

// Tells the passes and the device whether an object's first pass or a later one comes next. The
// first pass carries ambient and fog colour; later passes are added to a picture that already
// holds them. Call it before the pass is applied, as DrawPass does.
void SetupFirstPassState(bool first, const ColorRGBAf& color)
{
    static const FastPropertyName multiAmbient("_MultiAmbient");
    static const FastPropertyName modelAmbient("_ModelAmbient");
    static const FastPropertyName multiModelAmbient("_MultiModelAmbient");
    static const FastPropertyName pplAmbient("_PPLAmbient");
    static const FastPropertyName addFog("_AddFog");
    static const FastPropertyName multiplyFog("_MultiplyFog");
    static const FastPropertyName firstPass("_FirstPass");
    const Vector4f zero{0.0f, 0.0f, 0.0f, 0.0f};

    const RenderSettings* settings = GetRenderSettings();
    const ColorRGBAf ambient = settings != nullptr ? settings->GetAmbientLight() : ColorRGBAf{};
    const ColorRGBAf fog = settings != nullptr ? settings->GetFogColor() : ColorRGBAf{};
    if (PropertySheet* globals = GetGlobalPropertySheet(0))
    {
        if (first)
        {
            globals->SetVector(multiAmbient.index, ToVector(ambient));
            // Component by component: an ambient red of 0.5 with a material red of 0.4 gives 0.2.
            globals->SetVector(modelAmbient.index, Vector4f{ambient.r * color.r, ambient.g * color.g,
                                                            ambient.b * color.b, ambient.a * color.a});
            globals->SetVector(addFog.index, ToVector(fog));
            globals->SetVector(multiplyFog.index, ToVector(fog));
        }
        else
        {
            globals->SetVector(multiAmbient.index, zero);
            globals->SetVector(multiModelAmbient.index, zero);
            globals->SetVector(pplAmbient.index, zero);
            globals->SetVector(addFog.index, zero);
            globals->SetVector(multiplyFog.index, Vector4f{1.0f, 1.0f, 1.0f, 1.0f});
        }
        globals->SetFloat(firstPass.index, first ? 1.0f : 0.0f);
    }
    // The global properties above can be set without a device, but the blend and depth state below
    // cannot.
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    // One and zero replace what is in the target; one and one add to it. A later pass giving 0.3
    // over a stored 0.4 results in 0.7.
    device.SetIndirectBlendFactors(kBlendOne, first ? kBlendZero : kBlendOne);
    device.SetIndirectDepthWrite(first);
    // Later passes draw the same triangles over depth that the first pass has written, so the
    // additive offsets from the graphics caps apply to them alone.
    device.extraDepthOffsetFactor = first ? 0.0f : gGraphicsCaps.additivePassDepthOffsetFactor;
    device.extraDepthOffsetUnits = first ? 0.0f : gGraphicsCaps.additivePassDepthOffsetUnits;
}

std::unique_ptr<ForwardRenderLoop> CreateForwardRenderLoop()
{
    return std::make_unique<ForwardRenderLoop>();
}

void RunRenderLoop(ForwardRenderLoop& loop, const std::vector<VisibleRecord*>& visibleList,
                   const CameraRenderView& view)
{
    loop.Run(visibleList, view);
}

// Rebuilds all per-camera lists, queues the visible objects, then sorts and draws them. The view
// is borrowed: m_View and m_ReplacementTag point into it and are reset to null before returning.
void ForwardRenderLoop::Run(const std::vector<VisibleRecord*>& visibleList, const CameraRenderView& view)
{
    m_RenderObjects.clear();
    m_ObjectData.clear();
    m_LightEntries.clear();
    m_MainQueue.clear();
    // Empties just the groups that the previous run used, which is why the count may be set to 0
    // only after this loop.
    for (int i = 0; i < m_PixelLightGroupCount; ++i)
        m_PixelLightGroups[static_cast<std::size_t>(i)].entries.clear();
    m_PixelLightGroupCount = 0;
    m_LightShadowFlags.clear();
    m_View = &view;
    m_ReplacementShader = view.replacementShader;
    m_ReplacementTag = &view.replacementTag;
    m_CallbacksStarted = false;
    m_CameraPosition = view.position;
    m_ViewMatrix = view.worldToCamera;
    m_Orthographic = view.orthographic;

    const QualitySettings* quality = GetQualitySettings();
    // Without quality settings there are no pixel lights and, further down, no shadows.
    const int pixelLightLimit = quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
    const int qualityOptions = GetQualityPassOptions();
    // Computed on the first run and kept for the life of the loop object, whereas the quality
    // settings are read again on each run.
    if (!m_ShadowSupportKnown)
    {
        m_ShadowSupport = ComputeShadowSupport(gGraphicsCaps);
        m_ShadowSupportKnown = true;
    }
    m_ShadowsOn = quality != nullptr && AreShadowsOn(m_ShadowSupport, quality->GetCurrent());
    m_ShadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0f;

    for (VisibleRecord* record : visibleList)
    {
        if (record == nullptr || record->sceneNode == nullptr)
            continue;
        const Vector3f center = record->sceneNode->worldBounds.m_Center;
        QueueObject(*record, center, pixelLightLimit, qualityOptions);
    }

    SortQueue(m_MainQueue);
    // With shadows off a count of 0 is passed, so neither the main shadow nor the passes of the
    // other light groups are prepared.
    ExecuteSortedQueue(m_ShadowsOn ? m_PixelLightGroupCount : 0);
    // SetObjectBuiltins sets the override per object, so the last object's lightmap would
    // otherwise stay in force after the run.
    ClearGlobalTextureOverride();
    m_ReplacementTag = nullptr;
    m_View = nullptr;
}

// Adds one render object per drawable material and one sort entry per pass that suits its lights.
// The record needs a scene node with a renderer.
void ForwardRenderLoop::QueueObject(VisibleRecord& record, const Vector3f& center, int pixelLightLimit,
                                    int qualityOptions)
{
    static const FastPropertyName colorName("_Color");
    static const FastPropertyName specularName("_SpecColor");

    BaseRenderer& renderer = *record.sceneNode->renderer;
    // View-space z is negative in front of the camera. At a depth of -110 with a shadow distance
    // of 100, an object lies 10 beyond it; with an extent of length 5 it receives no shadows, with
    // one of length 12 it still does.
    const float viewDepth = m_ViewMatrix.MultiplyPoint3(center).z;
    // Larger means nearer in both projections. An object 10 units straight ahead gets -10 in an
    // orthographic view and -100 in a perspective one, where the squared distance avoids a square
    // root.
    const float sortDistance = m_Orthographic ? viewDepth : -SquaredLength(center - m_CameraPosition);
    const RenderSettings* settings = GetRenderSettings();
    // Objects farther beyond the shadow distance than their own size receive none.
    const bool receivesShadows =
        m_ShadowsOn && renderer.m_ReceiveShadows &&
        !(-viewDepth - m_ShadowDistance > Magnitude(record.sceneNode->worldBounds.m_Extent));

    const int materialCount = renderer.GetMaterialCount();
    for (int materialIndex = 0; materialIndex < materialCount; ++materialIndex)
    {
        Material* material = renderer.GetMaterial(materialIndex);
        if (material == nullptr)
            material = GetDefaultMaterial();
        if (material == nullptr)
            continue;
        int subShaderIndex = 0;
        Shader* shader =
            ResolveReplacementShader(material->GetShader(), m_ReplacementShader, *m_ReplacementTag, subShaderIndex);
        const SubShader* subShader = shader != nullptr ? FindSubShader(*shader, subShaderIndex) : nullptr;
        if (subShader == nullptr)
            continue;

        // Taken before both lists grow, so the same index fits m_RenderObjects and m_ObjectData.
        // Adding to one list without the other would pair later entries with the wrong data.
        const int objectIndex = static_cast<int>(m_RenderObjects.size());
        m_RenderObjects.push_back({material, material->GetRenderQueue(), materialIndex, sortDistance});
        RenderObjectData& data = m_ObjectData.emplace_back();
        data.color = MaterialColor(*material, colorName);
        data.specularColor = MaterialColor(*material, specularName);
        data.record = &record;
        data.shader = shader;
        data.subShader = subShaderIndex;
        // An offset and not a pointer, because m_LightEntries can move its storage as further
        // objects add their lights.
        data.lightOffset = static_cast<int>(m_LightEntries.size());
        data.lights = ObjectLightListHeader{};
        if (settings != nullptr)
        {
            settings->CollectObjectLights(record, pixelLightLimit, HasPixelLitPass(*subShader), m_ObjectLights,
                                          m_LightScratch);
            data.lights = m_ObjectLights.header;
            const std::size_t listed = std::min(
                m_ObjectLights.entries.size(),
                static_cast<std::size_t>(std::max(data.lights.pixelCount, 0) + std::max(data.lights.vertexCount, 0)));
            m_LightEntries.insert(m_LightEntries.end(), m_ObjectLights.entries.begin(),
                                  m_ObjectLights.entries.begin() + static_cast<std::ptrdiff_t>(listed));
            // Makes the counts match the entries really copied, with pixel lights served first.
            // Counts of 3 and 4 with five entries become 3 and 2; with two entries they become 2
            // and 0.
            data.lights.pixelCount = std::clamp(data.lights.pixelCount, 0, static_cast<int>(listed));
            data.lights.vertexCount = static_cast<int>(listed) - data.lights.pixelCount;
        }
        renderer.GetWorldMatrixAndInverse(data.objectToWorld, data.worldToObject);
        const Vector3f localCamera = data.worldToObject.MultiplyPoint3(m_CameraPosition) * record.scaleFactor;
        data.objectSpaceCameraPosition = Vector4f{localCamera.x, localCamera.y, localCamera.z, record.scaleFactor};

        // Marks the first pass queued for this material, which need not be pass 0: if pass 0 does
        // not suit the lights, the next one that does lays down the base picture.
        bool first = true;
        // Shadow caster and collector passes are among them; their light modes are never
        // drawn here. The key holds pass indices below 256.
        const std::vector<Pass*>& passes = subShader->GetPasses();
        const int passCount = std::min(static_cast<int>(passes.size()), 256);
        for (int passIndex = 0; passIndex < passCount; ++passIndex)
        {
            const Pass& pass = *passes[static_cast<std::size_t>(passIndex)];
            if (!IsPassAllowedByQualityOptions(pass, qualityOptions))
                continue;
            const int kind = GetPassKind(pass.GetLightMode(), data.lights.pixelCount, data.lights.vertexCount);
            if (kind == kPassNotDrawn)
                continue;
            // Three bits, for lights with 0, 1 or 2 light textures.
            const int accepted = pass.GetLightTexCount() & 7;
            if (kind == kPassPerPixelLight)
            {
                // A pass that fits none of the object's pixel lights is dropped here, before it
                // can take the first-pass mark away from a pass that does draw.
                bool anyAccepted = false;
                for (int i = 0; i < data.lights.pixelCount && !anyAccepted; ++i)
                {
                    const Light* light = m_LightEntries[static_cast<std::size_t>(data.lightOffset + i)].light;
                    anyAccepted = light != nullptr && AcceptsLightTextures(accepted, *light);
                }
                if (!anyAccepted)
                    continue;
            }
            // Packs the pass index into bits 0 to 7, the kind from bit 8 up and the accepted light
            // textures from bit 16 up. Pass 2 with a mask of 5 contributes 0x2 and 0x50000.
            std::uint32_t key = static_cast<std::uint32_t>(passIndex) | (static_cast<std::uint32_t>(kind) << 8) |
                                (static_cast<std::uint32_t>(accepted) << 16);
            if (first)
                key |= RenderSortEntry::kFirstPassBit;
            first = false;
            const RenderSortEntry entry{objectIndex, key};
            const int lightMode = pass.GetLightMode();
            const int queue = m_RenderObjects.back().renderQueue;
            if (receivesShadows && (lightMode == kLightModePixel || lightMode == kLightModePixelOnly) &&
                queue >= 1500 && queue <= 2500)
            {
                const int programFlags = shader->GetParsedShader()->GetProgramFlags();
                // The entry also goes to the main queue when the call returns true. Lights flagged
                // as drawn in a group are skipped there, so they are not added twice.
                if (QueueShadowedPass(entry, data, programFlags) || data.lights.pixelCount == 0)
                    m_MainQueue.push_back(entry);
            }
            else
                m_MainQueue.push_back(entry);
        }
    }
}

// Orders the entries by render queue first. The last comparison, by object index, settles ties, so
// the order does not depend on how std::sort treats equal entries.
void ForwardRenderLoop::SortQueue(std::vector<RenderSortEntry>& queue) const
{
    const std::vector<RenderObject>& objects = m_RenderObjects;
    std::sort(queue.begin(), queue.end(), [&objects](const RenderSortEntry& a, const RenderSortEntry& b) {
        const RenderObject& x = objects[static_cast<std::size_t>(a.renderObject)];
        const RenderObject& y = objects[static_cast<std::size_t>(b.renderObject)];
        if (x.renderQueue != y.renderQueue)
            return x.renderQueue < y.renderQueue;
        // Blended queues draw farther objects first (a smaller sort distance).
        if (IsSortedBackToFront(x.renderQueue) && x.sortDistance != y.sortDistance)
            return x.sortDistance < y.sortDistance;
        // Within an opaque queue all first passes come before all additive ones, so depth and base
        // colour are in place before light is added. In blended queues this only decides between
        // entries at the same distance.
        if (a.IsFirstPass() != b.IsFirstPass())
            return a.IsFirstPass();
        if (x.materialIndex != y.materialIndex)
            return x.materialIndex < y.materialIndex;
        // Puts entries that share a material next to each other.
        if (x.material->GetInstanceID() != y.material->GetInstanceID())
            return x.material->GetInstanceID() < y.material->GetInstanceID();
        if (a.GetPass() != b.GetPass())
            return a.GetPass() < b.GetPass();
        // Opaque objects with equal state draw nearest first: -25 comes before -100, so nearer
        // surfaces can hide farther ones by depth.
        if (x.sortDistance != y.sortDistance)
            return x.sortDistance > y.sortDistance;
        return a.renderObject < b.renderObject;
    });
}

// Runs the callbacks not yet called in this run whose queue is at most the given one, in rising
// order. After a call with 2000, a call with 3000 runs those from 2001 to 3000.
void ForwardRenderLoop::RunRenderCallbacksUpTo(int queue)
{
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return;
    const RenderManager::RenderCallbacks& callbacks = manager->GetRenderCallbacks();
    // The flag sets the first call apart, which starts at the lowest registered queue whatever
    // value an earlier run left behind.
    auto it = m_CallbacksStarted ? callbacks.upper_bound(m_CallbacksRunThrough) : callbacks.begin();
    while (it != callbacks.end() && it->first <= queue)
    {
        // The next entry is taken first: a callback may leave the manager while called.
        const auto current = it++;
        current->second->RenderObject(current->first, m_ReplacementShader, *m_ReplacementTag);
    }
    m_CallbacksRunThrough = queue;
    m_CallbacksStarted = true;
}

// Draws one pass of one object. The device must hold the view matrix alone, since the object's
// matrix is multiplied onto it.
void ForwardRenderLoop::DrawPass(const RenderSortEntry& entry, const RenderObjectData& data)
{
    const RenderObject& object = m_RenderObjects[static_cast<std::size_t>(entry.renderObject)];
    SetupFirstPassState(entry.IsFirstPass(), data.color);
    BaseRenderer* renderer = RendererOf(*data.record);
    if (renderer != nullptr && object.material->SetPassWithShader(entry.GetPass(), data.shader, data.subShader))
    {
        ApplyObjectMatrix(*data.record);
        renderer->Render(object.materialIndex);
    }
}

// Prepares everything that is the same for all passes and lights of the entry. After false, the
// caller skips the entry entirely, so AfterRender is not called without BeforeRender.
bool ForwardRenderLoop::BeginObjectDraw(const RenderObject& object, const RenderObjectData& data)
{
    // A renderer that left the Scene since the list was built (a callback destroyed it) is
    // not drawn.
    BaseRenderer* renderer = RendererOf(*data.record);
    if (renderer == nullptr)
        return false;
    SetCurrentVisibleRecord(data.record);
    if (const RenderSettings* settings = GetRenderSettings())
        settings->SetupObjectAmbient(data.lights.ambientAddition, data.color);
    SetObjectBuiltins(data, *renderer);
    renderer->BeforeRender(object.materialIndex);
    // Set after BeforeRender, so that drawing starts from the view matrix whatever the renderer
    // did there.
    GetGfxDevice().SetModelviewMatrix(m_ViewMatrix);
    return true;
}

// Draws the main queue in sorted order. The first light group has its shadow map ready throughout
// the queue; the remaining groups are drawn in one go between the opaque and the later queues.
void ForwardRenderLoop::ExecuteSortedQueue(int groupCount)
{
    GfxDevice& device = GetGfxDevice();
    const QualitySettings* quality = GetQualitySettings();
    const bool softAllowed = quality != nullptr && AreSoftShadowsAllowed(quality->GetCurrent());
    ResetShadowKeywords();

    RenderTexture* mainShadow = nullptr;
    Matrix4x4f mainMatrices[kMaxShadowCascades];
    int mainCascades = 1;
    if (groupCount > 0 && quality != nullptr && m_View != nullptr)
    {
        SetupShadowCullData(m_ShadowCullData, *m_View, quality->GetCurrent());
        PixelLightGroup& group = m_PixelLightGroups.front();
        WidenBounds(group.bounds);
        // May yield null, in which case the lights flagged as main shadowed are drawn below
        // without shadows.
        mainShadow = PrepareLightShadows(*group.light, mainMatrices, group.bounds, group.entries, softAllowed);
        mainCascades = m_ShadowCullData.cascadeCount;
        ResetShadowKeywords();
    }

    bool shadowKeywordsSet = false;
    // Lower than real render queues, so the first entry counts as entering a new queue and runs
    // the callbacks up to it.
    int lastQueue = INT_MIN;
    for (const RenderSortEntry& entry : m_MainQueue)
    {
        const RenderObject& object = m_RenderObjects[static_cast<std::size_t>(entry.renderObject)];
        const RenderObjectData& data = m_ObjectData[static_cast<std::size_t>(entry.renderObject)];
        if (object.renderQueue > lastQueue)
        {
            SetCurrentVisibleRecord(nullptr);
            // The other shadowed lights draw once the opaque queues are done.
            if (groupCount > 1 && lastQueue <= 2500 && object.renderQueue > 2500)
            {
                // Happens once, on crossing 2500: going from 2000 to 3000 draws the groups here,
                // and going on from 3000 to 4000 does not draw them again.
                RenderPixelLightPasses(softAllowed);
                // The group passes leave other shadow keywords behind, so the main light has to
                // set its own again.
                shadowKeywordsSet = false;
            }
            device.SetModelviewMatrix(m_ViewMatrix);
            RunRenderCallbacksUpTo(object.renderQueue);
            lastQueue = object.renderQueue;
        }
        if (!BeginObjectDraw(object, data))
            continue;

        const ObjectLightEntry* lights = m_LightEntries.data() + data.lightOffset;
        switch (entry.GetKind())
        {
        case kPassWithVertexLights:
            // An object's slice lists its pixel lights first, so the vertex lights start
            // pixelCount entries in.
            SetupObjectVertexLights(data.lights, lights + data.lights.pixelCount, data.lights.vertexCount);
            DrawPass(entry, data);
            break;
        case kPassWithoutLights:
            DisableAllVertexLights();
            DrawPass(entry, data);
            break;
        case kPassPerPixelLight:
            DisableAllVertexLights();
            for (int i = 0; i < data.lights.pixelCount; ++i)
            {
                const ObjectLightEntry& light = lights[i];
                // The light groups draw this light for the object; drawing it here too would add
                // it twice.
                if ((light.vertexFlags & kLightDrawnInGroup) != 0)
                    continue;
                // Needed for each light, because the previous light's DrawPass multiplied the
                // object's matrix onto the modelview matrix.
                device.SetModelviewMatrix(m_ViewMatrix);
                if (light.light == nullptr || !AcceptsLightTextures(entry.GetAcceptedLightTextures(), *light.light))
                    continue;
                if ((light.vertexFlags & kLightMainShadowed) != 0 && mainShadow != nullptr)
                {
                    // The shadow properties and keywords stay set across consecutive draws with
                    // the main shadowed light and are set again only after something has reset
                    // them.
                    if (!shadowKeywordsSet)
                    {
                        light.light->SetShadowProperties(mainShadow, mainMatrices, m_ShadowCullData.splitDistances,
                                                         m_ShadowCullData.shadowDistance);
                        SetShadowKeywords(light.light->GetType(), light.light->GetShadowSettings().m_Type,
                                          mainCascades > 1, softAllowed);
                        shadowKeywordsSet = true;
                    }
                }
                else if (shadowKeywordsSet)
                {
                    // A light without the main shadow must not be drawn with the keywords of the
                    // shadowed one before it.
                    ResetShadowKeywords();
                    shadowKeywordsSet = false;
                }
                light.light->SetupForPixelPass(*data.record, data.color, data.specularColor, light.weight);
                DrawPass(entry, data);
                RunPendingPassCallback();
            }
            break;
        default:
            break;
        }
        RunPendingPassCallback();
        // Looked up again, since the renderer may have gone away while its passes were drawn.
        if (BaseRenderer* renderer = RendererOf(*data.record))
            renderer->AfterRender(object.materialIndex);
    }
    ResetShadowKeywords();
    // Released only after the whole queue is drawn, because any entry may still read the main
    // shadow.
    ReleaseShadowTexture(mainShadow);
    device.SetModelviewMatrix(m_ViewMatrix);
    SetCurrentVisibleRecord(nullptr);
    // No queue above 2500 came up, so the groups have not been drawn yet.
    if (groupCount > 1 && lastQueue <= 2500)
        RenderPixelLightPasses(softAllowed);
    // Runs the callbacks above the last queue drawn, or all of them when nothing was queued.
    RunRenderCallbacksUpTo(INT_MAX);
}

// A missing shader or a pass index out of range gives true: the quality options have no say over a
// pass that does not exist.
bool IsScriptPassAllowedByQuality(int pass, Material& material)
{
    // A script's Material.SetPass applies subshader 0 of the material's shader.
    Shader* shader = material.GetShader();
    const SubShader* subShader = shader != nullptr ? FindSubShader(*shader, 0) : nullptr;
    if (subShader == nullptr || pass < 0 || pass >= static_cast<int>(subShader->GetPasses().size()))
        return true;
    return IsPassAllowedByQualityOptions(*subShader->GetPasses()[static_cast<std::size_t>(pass)],
                                         GetQualityPassOptions());
}

// Pass 0 counts as the first pass and replaces the target; higher passes get the additive state.
void SetupScriptPassLighting(int pass, Material& material)
{
    static const FastPropertyName colorName("_Color");
    SetupFirstPassState(pass == 0, MaterialColor(material, colorName));
}

// Draws the objects whose shader has the replacement tag, using every pass of the matching
// subshader. It stands apart from ForwardRenderLoop: no light setup, render queues or callbacks
// are involved.
void RenderVisibleListWithReplacement(const std::vector<VisibleRecord*>& visibleList, const CameraRenderView& cameraView)
{
    if (cameraView.replacementShader == nullptr)
        return;
    Shader& replacementShader = *cameraView.replacementShader;
    const std::string& tag = cameraView.replacementTag;
    const Matrix4x4f& view = cameraView.worldToCamera;
    const Vector3f& cameraPosition = cameraView.position;
    GfxDevice& device = GetGfxDevice();
    device.SetIndirectBlendFactors(1, 0);
    // Set once for the whole list. Unlike SetupFirstPassState, nothing here turns depth writing
    // off for later passes.
    device.SetIndirectDepthWrite(true);

    struct Entry
    {
        float viewDepth;
        int subShader;
        Material* material;
        VisibleRecord* record;
        int materialIndex;
    };
    std::vector<Entry> entries;
    for (VisibleRecord* record : visibleList)
    {
        BaseRenderer* renderer = record != nullptr ? RendererOf(*record) : nullptr;
        if (renderer == nullptr)
            continue;
        const float viewDepth = view.MultiplyPoint3(record->sceneNode->worldBounds.m_Center).z;
        for (int materialIndex = 0; materialIndex < renderer->GetMaterialCount(); ++materialIndex)
        {
            Material* material = renderer->GetMaterial(materialIndex);
            if (material == nullptr)
                material = GetDefaultMaterial();
            Shader* shader = material != nullptr ? material->GetShader() : nullptr;
            const std::string value = shader != nullptr ? shader->GetTag(tag, false, std::string()) : std::string();
            // Covers a missing material, a missing shader and a shader without the tag alike.
            if (value.empty())
                continue;
            const int subShader = replacementShader.FindSubShaderWithTag(tag, value);
            if (subShader >= 0)
                entries.push_back({viewDepth, subShader, material, record, materialIndex});
        }
    }
    // View-space z is negative in front of the camera: the larger, the nearer.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Groups the entries by subshader, then draws nearest first, so -5 comes before -20. The
        // stable sort keeps equal entries in the order of the visible list and its materials.
        return a.subShader != b.subShader ? a.subShader < b.subShader : a.viewDepth > b.viewDepth;
    });

    for (const Entry& entry : entries)
    {
        BaseRenderer* renderer = RendererOf(*entry.record);
        const SubShader* subShader = FindSubShader(replacementShader, entry.subShader);
        if (renderer == nullptr || subShader == nullptr)
            continue;
        SetCurrentVisibleRecord(entry.record);
        Matrix4x4f objectToWorld;
        Matrix4x4f worldToObject;
        renderer->GetWorldMatrixAndInverse(objectToWorld, worldToObject);
        const Vector3f localCamera = worldToObject.MultiplyPoint3(cameraPosition);
        SetObjectMatrixBuiltins(objectToWorld, worldToObject, Vector4f{localCamera.x, localCamera.y, localCamera.z, 1.0f});
        renderer->BeforeRender(entry.materialIndex);
        const int passCount = static_cast<int>(subShader->GetPasses().size());
        for (int pass = 0; pass < passCount; ++pass)
        {
            // Each pass multiplies the object's matrix onto the modelview matrix, so the view
            // matrix has to be put back first.
            device.SetModelviewMatrix(view);
            if (entry.material->SetPassWithShader(pass, &replacementShader, entry.subShader))
            {
                ApplyObjectMatrix(*entry.record);
                renderer->Render(entry.materialIndex);
            }
        }
        renderer->AfterRender(entry.materialIndex);
    }
    // Leaves the device with the plain view matrix and no current record, so that what is drawn
    // next does not inherit the last object's state.
    device.SetModelviewMatrix(view);
    SetCurrentVisibleRecord(nullptr);
}

// The shadow half of the forward render loop: which pixel-lit passes of opaque receivers
// go into the groups of their shadow-casting lights, the shadow map (and for cascades the
// screen-space shadows) of each group's light, and the passes of the groups after the
// first.

#include "Runtime/Camera/ForwardRenderLoop.h"

#include "External/vexil/Library/ProgramSet.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/BaseRenderer.h"
#include "Runtime/RenderRegistry/RenderManagerCamera.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/Camera/ShadowKeywords.h"
#include "Runtime/Camera/ShadowLightInfo.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>

namespace
{
constexpr int kScreenShadowDepthFormat = 2;
constexpr ColorRGBAf kScreenShadowClear{1.0f, 1.0f, 1.0f, 0.0f};
constexpr const char* kBlurShaderName = "Shadow-ScreenBlur.shader";

// The blur's eight taps, in texels of the collected texture before the factor 4.
constexpr float kBlurOffsets[8][2] = {
    {-0.957152f, -0.387798f}, {-0.799006f, 0.953368f}, {0.940856f, 0.726248f},  {0.599230f, -0.881100f},
    {-0.288248f, -0.855525f}, {0.038728f, 0.890072f},  {0.954100f, -0.130284f}, {-0.455428f, 0.317178f},
};

// The result is used as a mask against a shader's program flags, so the 0 for any other light type
// can match no shader and such a light counts as casting nothing.
int ProgramFlagOfLightType(int type)
{
    switch (type)
    {
    case kLightSpot: return kProgramFlagShadowsNative;
    case kLightDirectional: return kProgramFlagShadowsScreen;
    case kLightPoint: return kProgramFlagShadowsCube;
    default: return 0;
    }
}
} // namespace

void WidenBounds(MinMaxAABB& bounds)
{
    // A box that never took in a receiver stays empty; widening it could make it look like a real
    // volume. A flat receiver with y from 0 to 0 comes out as -0.01 to 0.01.
    if (!bounds.IsValid())
        return;
    const Vector3f margin{0.01f, 0.01f, 0.01f};
    bounds.min = bounds.min - margin;
    bounds.max = bounds.max + margin;
}

ForwardRenderLoop::ForwardRenderLoop() = default;

ForwardRenderLoop::~ForwardRenderLoop()
{
    // The loop owns both the caster list and the blur material. The material is held by instance
    // ID and exists only if a soft cascaded light was collected at some time, hence the test for
    // 0.
    ReleaseShadowCasters(m_ShadowCasters);
    if (m_BlurMaterialID != 0)
        DestroySingleObject(DereferencePPtr(m_BlurMaterialID));
}

// Splits the answer in two: the flag the light needs is found once and kept in m_LightShadowFlags,
// while the test against programFlags is made on each call, because shaders differ. The cached
// flag depends on the view matrix, the shadow distance and the shadow support, so these must be
// set before the first call of a render, and the list must not outlive them.
bool ForwardRenderLoop::CastsShadowsHere(const Light& light, int programFlags)
{
    for (const auto& [known, flag] : m_LightShadowFlags)
        if (known == &light)
            return (programFlags & flag) != 0;
    // View space looks down negative z, so minus z is the depth ahead of the camera. With a shadow
    // distance of 50, a spot light at depth 60 with range 15 reaches back to 45 and casts; at
    // depth 70 it reaches only 55 and does not. A light behind the camera gives a negative depth
    // and passes.
    const int type = light.GetType();
    bool casts = light.GetShadowSettings().m_Type != 0 && m_ShadowSupport.SupportsLightType(type);
    // The nearest a spot or point light reaches along the view must lie within the shadow
    // distance.
    if (casts && type != kLightDirectional)
        casts = -m_ViewMatrix.MultiplyPoint3(light.GetWorldPosition()).z - light.GetRange() <= m_ShadowDistance;
    // A light that casts nothing is stored too, with flag 0, so its tests are not repeated for the
    // next object.
    const int flag = casts ? ProgramFlagOfLightType(type) : 0;
    m_LightShadowFlags.emplace_back(&light, flag);
    return (programFlags & flag) != 0;
}

// Walks the object's pixel lights and adds the same entry to the group of each light that casts
// here, so one pass can sit in several groups. Say light A owns group 0, B owns group 1 and C
// casts nothing: the entry joins both groups, A is marked kLightMainShadowed, B
// kLightDrawnInGroup, and the result is true because of A and C. With B alone the result is false,
// and the pass draws only in B's group.
bool ForwardRenderLoop::QueueShadowedPass(const RenderSortEntry& entry, RenderObjectData& data, int programFlags)
{
    bool needsMainSequence = false;
    MinMaxAABB objectBounds;
    objectBounds.FromAABB(data.record->sceneNode->worldBounds);
    for (int i = 0; i < data.lights.pixelCount; ++i)
    {
        ObjectLightEntry& light = m_LightEntries[static_cast<std::size_t>(data.lightOffset + i)];
        if (light.light == nullptr || !CastsShadowsHere(*light.light, programFlags))
        {
            needsMainSequence = true;
            continue;
        }
        // Groups are ordered by when their light was first met, so the first casting light queued
        // in a render becomes group 0. Ending the search at the count means that the light has no
        // group yet.
        int group = 0;
        while (group < m_PixelLightGroupCount && m_PixelLightGroups[static_cast<std::size_t>(group)].light != light.light)
            ++group;
        if (group == m_PixelLightGroupCount)
        {
            // The vector grows only when no group of an earlier render is left to reuse. A reused
            // group still holds its old light, box and entries, so all three are reset below;
            // clear() keeps the capacity of the entries.
            if (m_PixelLightGroupCount == static_cast<int>(m_PixelLightGroups.size()))
                m_PixelLightGroups.emplace_back();
            PixelLightGroup& added = m_PixelLightGroups[static_cast<std::size_t>(m_PixelLightGroupCount++)];
            added.light = light.light;
            added.bounds.Init();
            added.entries.clear();
        }
        // Looked up by index only now, because the growth above may have moved the groups in
        // memory.
        PixelLightGroup& target = m_PixelLightGroups[static_cast<std::size_t>(group)];
        target.entries.push_back(entry);
        target.bounds.Encapsulate(objectBounds.min);
        target.bounds.Encapsulate(objectBounds.max);
        // The flags go on this object's own light entry, not on the light, so they tell the main
        // sequence which of this object's lights to draw there.
        if (group == 0)
        {
            light.vertexFlags |= kLightMainShadowed;
            needsMainSequence = true;
        }
        else
            light.vertexFlags |= kLightDrawnInGroup;
    }
    return needsMainSequence;
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
void ForwardRenderLoop::ReleaseShadowTexture(RenderTexture*& texture)
{
    if (texture == nullptr)
        return;
    if (RenderBufferManager* buffers = GetRenderBufferManager())
        buffers->ReleaseTempBuffer(texture);
    texture = nullptr;
}

// Starts at 1 because group 0 belongs to the main sequence. Run it once per render: the bounds are
// widened in place, and another run would widen them again. The keywords are reset at the end so
// that what draws next does not inherit the last light's shadow variant.
void ForwardRenderLoop::RenderPixelLightPasses(bool softAllowed)
{
    for (int i = 1; i < m_PixelLightGroupCount; ++i)
    {
        PixelLightGroup& group = m_PixelLightGroups[static_cast<std::size_t>(i)];
        SortQueue(group.entries);
        WidenBounds(group.bounds);
        RenderLightPasses(group, softAllowed);
    }
    ResetShadowKeywords();
}

// The shadows must be ready before the first pass, since making them changes the render target,
// the matrices and the keywords. A null shadow texture does not skip the group: its passes were
// taken out of the main sequence, so they still draw here, only without shadows.
void ForwardRenderLoop::RenderLightPasses(PixelLightGroup& group, bool softAllowed)
{
    GfxDevice& device = GetGfxDevice();
    Light& light = *group.light;
    Matrix4x4f matrices[kMaxShadowCascades];
    RenderTexture* shadow = PrepareLightShadows(light, matrices, group.bounds, group.entries, softAllowed);
    if (shadow != nullptr)
        light.SetShadowProperties(shadow, matrices, m_ShadowCullData.splitDistances, m_ShadowCullData.shadowDistance);
    for (const RenderSortEntry& entry : group.entries)
    {
        const RenderObject& object = m_RenderObjects[static_cast<std::size_t>(entry.renderObject)];
        const RenderObjectData& data = m_ObjectData[static_cast<std::size_t>(entry.renderObject)];
        if (!BeginObjectDraw(object, data))
            continue;
        // These passes add a single pixel light, so no vertex light may remain on from an earlier
        // draw.
        DisableAllVertexLights();
        light.SetupForPixelPass(*data.record, data.color, data.specularColor, 1.0f);
        DrawPass(entry, data);
        RunPendingPassCallback();
        // The renderer is looked up again after the draw and the pending callback instead of being
        // kept from before them, so one that is gone by now is passed over.
        if (BaseRenderer* renderer = data.record->sceneNode != nullptr ? data.record->sceneNode->renderer : nullptr)
            renderer->AfterRender(object.materialIndex);
    }
    // The passes above sample this texture, so it goes back to the pool only after the last of
    // them.
    ReleaseShadowTexture(shadow);
    device.SetModelviewMatrix(m_ViewMatrix);
    SetCurrentVisibleRecord(nullptr);
}

namespace
{
// The camera's target, viewport and matrices again after drawing elsewhere.
void RestoreCameraRender(const CameraRenderView& view, int flags)
{
    if (view.camera != nullptr)
    {
        view.camera->SetupRender(flags);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // Only the target and viewport depend on the flag; the matrices are set either way. A caller
    // that has bound its own target passes 0 to get the camera's matrices alone.
    if ((flags & RenderManagerCamera::kRenderFlagSetRenderTarget) != 0)
    {
        RenderTexture::SetActive(view.renderTarget, -1, 0);
        device.SetViewport(view.viewport[0], view.viewport[1], view.viewport[2], view.viewport[3]);
    }
    device.SetProjectionMatrix(view.projection);
    device.SetModelviewMatrix(view.worldToCamera);
}
} // namespace

// Fills matrices and m_ShadowCullData, which the caller hands to the light together with the
// result. The result is a temporary buffer that the caller must give back through
// ReleaseShadowTexture.
RenderTexture* ForwardRenderLoop::PrepareLightShadows(Light& light, Matrix4x4f matrices[4],
                                                      const MinMaxAABB& receiverBounds,
                                                      const std::vector<RenderSortEntry>& receivers, bool softAllowed)
{
    const QualitySettings* quality = GetQualitySettings();
    if (quality == nullptr || m_View == nullptr)
        return nullptr;
    const QualitySetting& level = quality->GetCurrent();
    const ShadowLightInfo info = MakeShadowLightInfo(light);
    ShadowCullData& cullData = m_ShadowCullData;
    // Spot and point lights, and any light under an orthographic camera, use a single map.
    const bool cascaded = info.type == kLightDirectional && !m_Orthographic;
    // A higher resolution means a smaller shift: resolution 2 gives 0 and resolution 0 gives 2.
    cullData.resolutionShift = 2 - GetShadowResolution(info.resolution, level.shadowResolution);
    cullData.cullingMask = m_View->cullingMask;
    cullData.cascadeCount = cascaded ? GetUsableCascadeCount(level.shadowCascades) : 1;
    FillCascadeSplits(cullData.nearPlane, cullData.shadowDistance, cullData.cascadeCount, cullData.splitDistances,
                      cullData.splitFractions);
    // With two cascades, slots 0 and 1 start as identity and the later ones as default matrices,
    // so no slot is left with what the caller's array held before.
    for (int i = 0; i < kMaxShadowCascades; ++i)
    {
        if (i < cullData.cascadeCount)
            matrices[i].SetIdentity();
        else
            matrices[i] = Matrix4x4f();
    }
    // A shadow distance not beyond the near plane leaves no slice for directional shadows.
    if (info.type == kLightDirectional && !(cullData.shadowDistance > cullData.nearPlane))
    {
        ResetShadowKeywords();
        return nullptr;
    }

    // The keywords first select the variants that read the map directly. With several cascades
    // they are switched below, before collecting, to those of screen-space shadows.
    SetShadowKeywords(info.type, info.shadowType, false, softAllowed);
    GetGfxDevice().SetModelviewMatrix(m_ViewMatrix);
    RenderTexture* result = RenderShadowMap(cullData, receiverBounds, info, &light, matrices, m_ShadowCasters);
    // A single map is sampled by the receivers as it is. Several cascades are first resolved into
    // one screen-sized texture, which takes the place of the map in result.
    if (result != nullptr && cullData.cascadeCount != 1)
    {
        SetShadowKeywords(info.type, info.shadowType, true, softAllowed);
        result = CollectScreenShadows(result, light, matrices, receivers, softAllowed);
    }
    // Covers both a map that could not be rendered and a failed collection, so the light's passes
    // do not run a shadow variant without a texture.
    if (result == nullptr)
        ResetShadowKeywords();
    // The map, the collector and the blur each leave their own target bound; the light's passes
    // need the camera's.
    RestoreCameraRender(*m_View, RenderManagerCamera::kRenderFlagSetRenderTarget);
    return result;
}

// Takes over shadowMap and releases it on every path, so the caller must not use it afterwards.
// The return value is the collected or the blurred texture, now owned by the caller, or null when
// no buffer could be had.
RenderTexture* ForwardRenderLoop::CollectScreenShadows(RenderTexture* shadowMap, Light& light,
                                                       const Matrix4x4f matrices[4],
                                                       const std::vector<RenderSortEntry>& receivers, bool softAllowed)
{
    RenderBufferManager* buffers = GetRenderBufferManager();
    const int width = m_ShadowCullData.pixelWidth;
    const int height = m_ShadowCullData.pixelHeight;
    RenderTexture* collected =
        buffers != nullptr && width > 0 && height > 0
            ? buffers->GetTempBuffer(width, height, kScreenShadowDepthFormat, kRTFormatARGB32, false, false)
            : nullptr;
    if (collected == nullptr)
    {
        ReleaseShadowTexture(shadowMap);
        return nullptr;
    }
    GfxDevice& device = GetGfxDevice();
    // The target is bound and cleared before the camera's matrices are set; flags of 0 leave out
    // the set-target bit, so collected stays bound. Pixels that no receiver covers keep the clear
    // colour.
    RenderTexture::SetActive(collected, -1, 0);
    device.Clear(true, true, kScreenShadowClear, 1.0f);
    RestoreCameraRender(*m_View, 0);

    // The collector passes read the cascades through these properties, so they must be applied
    // before the first receiver. The light is pointed at the screen-space result only after this
    // method has returned it.
    light.SetShadowProperties(shadowMap, matrices, m_ShadowCullData.splitDistances, m_ShadowCullData.shadowDistance);
    light.ApplyPropertySheet();
    device.extraDepthOffsetFactor = 0.0f;
    device.extraDepthOffsetUnits = 0.0f;
    device.SetIndirectBlendFactors(1, 0);
    // Nearest-first drawing relies on depth writes; without them a farther receiver could
    // overwrite the term of a nearer one.
    device.SetIndirectDepthWrite(true);
    DisableAllVertexLights();
    // Nearest receivers first: the depth test then turns away the hidden parts of farther
    // ones before they are shaded. Every pixel still ends with its nearest receiver's term.
    m_CollectorOrder.assign(receivers.begin(), receivers.end());
    // Works on a copy, because receivers must keep its own drawing order for the light passes.
    // Perspective distances are negated squares, so a receiver 2 units away (-4) sorts before one
    // 5 units away (-25). Ties fall back to the object index to keep the order the same from run
    // to run.
    std::sort(m_CollectorOrder.begin(), m_CollectorOrder.end(), [this](const RenderSortEntry& a, const RenderSortEntry& b) {
        const float x = m_RenderObjects[static_cast<std::size_t>(a.renderObject)].sortDistance;
        const float y = m_RenderObjects[static_cast<std::size_t>(b.renderObject)].sortDistance;
        if (x != y)
            return x > y;
        return a.renderObject < b.renderObject;
    });
    for (const RenderSortEntry& entry : m_CollectorOrder)
    {
        const RenderObject& object = m_RenderObjects[static_cast<std::size_t>(entry.renderObject)];
        const RenderObjectData& data = m_ObjectData[static_cast<std::size_t>(entry.renderObject)];
        BaseRenderer* renderer = data.record->sceneNode != nullptr ? data.record->sceneNode->renderer : nullptr;
        // A receiver whose renderer is gone or whose shader has no collector pass adds nothing to
        // the texture.
        if (renderer == nullptr || data.shader->GetShadowCollectorPass() == nullptr)
            continue;
        SetCurrentVisibleRecord(data.record);
        SetObjectBuiltins(data, *renderer);
        renderer->BeforeRender(object.materialIndex);
        // ApplyObjectMatrix multiplies onto the current modelview, so each receiver has to start
        // from the plain view matrix or it would inherit the previous object's transform.
        device.SetModelviewMatrix(m_ViewMatrix);
        if (data.shader->ApplyShadowCollectorPass(&object.material->GetProperties()))
        {
            ApplyObjectMatrix(*data.record);
            renderer->Render(object.materialIndex);
        }
        // Runs even when the pass could not be applied, to pair with BeforeRender above.
        renderer->AfterRender(object.materialIndex);
        RunPendingPassCallback();
    }
    SetCurrentVisibleRecord(nullptr);
    // The shadow terms are now in the collected texture, so the map can go back to the pool before
    // the blur asks for another buffer.
    ReleaseShadowTexture(shadowMap);
    // Only shadow type 2 with soft shadows allowed goes on to the blur. From here on, a missing
    // shader or buffer returns the unblurred texture, which is still usable.
    if (light.GetShadowSettings().m_Type != 2 || !softAllowed)
        return collected;

    // Resolved from its ID each time, so a blur material that has been destroyed meanwhile is made
    // anew.
    Material* blur = m_BlurMaterialID != 0 ? dynamic_cast<Material*>(DereferencePPtr(m_BlurMaterialID)) : nullptr;
    if (blur == nullptr)
    {
        Shader* shader = GetBuiltinResources().GetResource<Shader>(kBlurShaderName);
        if (shader == nullptr)
            return collected;
        blur = Material::CreateWithShader(shader, 0);
        m_BlurMaterialID = blur->GetInstanceID();
    }
    RenderTexture* blurred = buffers->GetTempBuffer(width, height, 0, kRTFormatARGB32, false, false);
    if (blurred == nullptr)
        return collected;
    RenderTexture::SetActive(blurred, -1, 0);
    static const FastPropertyName offsetNames[8] = {
        FastPropertyName("_BlurOffsets0"), FastPropertyName("_BlurOffsets1"), FastPropertyName("_BlurOffsets2"),
        FastPropertyName("_BlurOffsets3"), FastPropertyName("_BlurOffsets4"), FastPropertyName("_BlurOffsets5"),
        FastPropertyName("_BlurOffsets6"), FastPropertyName("_BlurOffsets7")};
    static const FastPropertyName mainTex("_MainTex");
    // Texels of the collected texture in its own addressing (pixels for rectangle textures).
    const float texelWidth = collected->GetTexelSizeX();
    const float texelHeight = collected->GetTexelSizeY();
    // On a collected texture 1024 texels wide with a texel size of 1/1024, the first tap's x is 4
    // × -0.957152 / 1024, about -0.0037, or some 3.8 texels to the left.
    for (int i = 0; i < 8; ++i)
        blur->SetColor(offsetNames[i].index, ColorRGBAf{4.0f * texelWidth * kBlurOffsets[i][0],
                                                        4.0f * texelHeight * kBlurOffsets[i][1], 0.0f, 0.0f});
    blur->SetTexture(mainTex.index, collected);
    // The blur draws a unit square under an orthographic projection; the push and pop keep the
    // camera's matrices intact around it.
    device.PushMatrices();
    LoadOrtho(device);
    if (blur->SetPass(0))
    {
        device.ImmediateBegin(kPrimitiveQuads);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& corner : corners)
        {
            device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
    }
    device.PopMatrices();
    // The material outlives this call, so it must drop the collected texture before that buffer
    // returns to the pool.
    blur->SetTexture(mainTex.index, nullptr);
    buffers->ReleaseTempBuffer(collected);
    return blurred;
}

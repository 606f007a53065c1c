/*
 * Draws the shadow map of one light for the current camera into a temporary render texture.
 * RenderShadowMap picks a size that fits the free video memory, collects the casters, draws them
 * once per spot cone, cascade or cube face, and releases them. The caster list is the shared
 * state: collecting fills its entries, materials and bounds, marking sets skip flags for one tile
 * or face, and drawing reads them. Entries can hold references to visible records, so a collected
 * list has to go through ReleaseShadowCasters.
 */
#include "Runtime/Camera/ShadowMapRendering.h"

#include "External/vexil/Library/PassState.h"
#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/RenderRegistry/BaseRenderer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/ShadowLightInfo.h"
#include "Runtime/Camera/ShadowMapSize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kShadowDepthFormat = 1;
constexpr ColorRGBAf kShadowClearColor{1.0f, 1.0f, 1.0f, 1.0f};
// How far beyond a cascade's outline casters are still drawn, in texels of its tile.
constexpr float kOutlineMarginTexels = 4.0f;

// Null means no hook. It runs before the casters are collected, so that draw-once renderers it
// queues on the camera are visited with the rest.
ShadowCasterCullHook gShadowCasterCullHook = nullptr;


// Passed through the scene's untyped callback pointer for one CollectShadowCasters call. It
// borrows the light, the cull data and the list, so it must not outlive them.
struct CollectContext
{
    const ShadowLightInfo* light;
    const ShadowCullData* cullData;
    ShadowCasterList* list;
    // The spot cone's world-to-clip matrix.
    Matrix4x4f spotClip;
    // The camera's planes, the far one moved for the layer of the node being visited.
    Plane cameraPlanes[kFrustumPlaneCount];
};

// The draw-once renderers queued on the camera now rendering; null without one.
DrawOnceRendererList* CurrentCameraDrawOnceRenderers()
{
    RenderManager* manager = GetRenderManager();
    // The cast gives null when the current camera is not a Camera; callers then have no draw-once
    // list to visit or trim.
    auto* camera = manager != nullptr ? dynamic_cast<Camera*>(manager->GetCurrentCamera()) : nullptr;
    return camera != nullptr ? &camera->GetDrawOnceRenderers() : nullptr;
}

// Tests one node as a caster and hands it to AddShadowCaster if it passes. Layers and world bounds
// are tested before a record is acquired; from then on each path either releases that reference or
// passes it on with the entry.
void VisitCasterCandidate(void* userData, SceneNode& node, const Plane*, bool isDrawOnce)
{
    CollectContext& context = *static_cast<CollectContext*>(userData);
    const ShadowLightInfo& light = *context.light;
    const ShadowCullData& cullData = *context.cullData;
    // A draw-once renderer carries its own record, which nobody else holds.
    if (node.renderer == nullptr || (isDrawOnce && node.visibleRecord == nullptr))
        return;
    // Both the camera's and the light's mask must contain the layer: layer 3 gives bit 8, and a
    // node is dropped if either mask lacks it.
    const std::uint32_t layerBit = 1u << (node.layer & 31);
    if ((cullData.cullingMask & layerBit) == 0 || (light.cullingMask & layerBit) == 0)
        return;

    // Two separate answers: qualifies lets the node cast, while grow also lets its box widen
    // list.bounds.
    bool qualifies = false;
    bool grow = false;
    switch (light.type)
    {
    case kLightSpot:
        qualifies = true;
        grow = true;
        break;
    case kLightDirectional:
    {
        // A layer with a cull distance draws nothing beyond its own far plane.
        const float offset = cullData.layerCullOffsets[node.layer & 31];
        Plane* planes = context.cameraPlanes;
        // Computed from the cull data's own plane each time. The context's planes are reused from
        // node to node, so adding to them would pile up the offsets.
        planes[kFrustumPlaneFar].m_Distance = cullData.frustumPlanes[kFrustumPlaneFar].m_Distance + offset;
        qualifies = offset == 0.0f || !IsAABBOutsidePlanes(node.worldBounds, &planes[kFrustumPlaneFar], 1);
        // A caster outside the camera's view still qualifies, since its shadow can fall into view,
        // but it does not widen the bounds.
        grow = qualifies && !IsAABBOutsidePlanes(node.worldBounds, planes, kFrustumPlaneCount);
        break;
    }
    case kLightPoint:
        // A caster wholly beyond the range cannot stand between the light and anything it lights.
        qualifies = IntersectAABBSphere(node.worldBounds, Sphere{light.position, light.range});
        grow = true;
        break;
    default:
        break;
    }
    if (!qualifies)
        return;

    // A draw-once renderer's record is its own and never refreshed.
    VisibleRecord& record = isDrawOnce ? *node.visibleRecord : AcquireVisibleRecord(node);
    if (light.type == kLightSpot)
    {
        // The record's box through the cone's projection.
        Plane planes[kFrustumPlaneCount];
        // Including the object's world matrix gives planes in object space, so the record's box
        // can be tested there without first growing it into a world-aligned box.
        ExtractFrustumPlanes(MultiplyShadowMatrices(context.spotClip, record.worldMatrix), planes);
        if (IsAABBOutsidePlanes(record.bounds, planes, kFrustumPlaneCount))
        {
            // No entry will hold the reference taken above, so it is given back here.
            if (!isDrawOnce)
                ReleaseVisibleRecord(record);
            return;
        }
    }
    AddShadowCaster(node, record, *context.list, grow, !isDrawOnce);
}
} // namespace

void SetShadowCasterCullHook(ShadowCasterCullHook hook)
{
    gShadowCasterCullHook = hook;
}

// Adds one entry for the node, covering those of its materials whose shader has a shadow caster
// pass. With holdsReference set, the function takes over the record's reference: the entry keeps
// it, or it is released here when nothing casts. After a false result the caller must not release
// it again.
bool AddShadowCaster(SceneNode& node, VisibleRecord& record, ShadowCasterList& list, bool growBounds,
                     bool holdsReference)
{
    BaseRenderer* renderer = node.renderer;
    const int first = static_cast<int>(list.materials.size());
    if (renderer != nullptr && renderer->m_CastShadows)
    {
        const int count = renderer->GetMaterialCount();
        for (int i = 0; i < count; ++i)
        {
            Material* material = renderer->GetMaterial(i);
            Shader* shader = material != nullptr ? material->GetShader() : nullptr;
            if (shader == nullptr || shader->GetShadowCasterPass() == nullptr)
                continue;
            // The renderer's own material index is kept because skipped materials leave gaps: if
            // materials 0 and 2 cast, two entries are added, with indexes 0 and 2.
            list.materials.push_back({i, shader, &material->GetProperties()});
        }
    }
    const int end = static_cast<int>(list.materials.size());
    if (end == first)
    {
        if (holdsReference)
            ReleaseVisibleRecord(record);
        return false;
    }
    // The materials are stored as a half-open index range, which stays valid when list.materials
    // reallocates for later casters; pointers into it would not.
    list.casters.push_back({&node, &record, first, end, holdsReference ? ShadowCasterEntry::kHoldsReference : 0});
    if (growBounds)
    {
        MinMaxAABB box;
        box.FromAABB(node.worldBounds);
        list.bounds.Encapsulate(box.min);
        list.bounds.Encapsulate(box.max);
    }
    return true;
}

// Appends to the list without clearing it, so entries of an earlier light must be released first.
// Without a scene nothing is added.
void CollectShadowCasters(const ShadowLightInfo& light, const ShadowCullData& cullData, ShadowCasterList& list)
{
    Scene* scene = GetScene();
    if (scene == nullptr)
        return;
    CollectContext context{&light, &cullData, &list, Matrix4x4f(), {}};
    std::copy(std::begin(cullData.frustumPlanes), std::end(cullData.frustumPlanes), context.cameraPlanes);
    if (light.type == kLightSpot)
    {
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.cotanHalfSpotAngle, 0.0001f, light.range);
        // Read from right to left: world space to the light's space looking along +z, then flipped
        // to look along -z as the projection expects, then projected.
        context.spotClip = MultiplyShadowMatrices(projection, MultiplyShadowMatrices(GetFlipZMatrix(), light.worldToLocal));
    }
    scene->ForEachRenderer(&VisitCasterCandidate, &context, CurrentCameraDrawOnceRenderers());
}

// Gives back the references that entries hold and empties the list. Draw-once entries lack the
// flag, so their records are left alone. The bounds start afresh for the next light, while the fit
// and extent scratch storage stays for reuse.
void ReleaseShadowCasters(ShadowCasterList& list)
{
    for (ShadowCasterEntry& caster : list.casters)
        if ((caster.flags & ShadowCasterEntry::kHoldsReference) != 0)
            ReleaseVisibleRecord(*caster.record);
    list.casters.clear();
    list.materials.clear();
    list.bounds.Init();
}

// Draws the casters not marked kSkip with the shadow camera already set on the device. For each
// one it sets the object's matrices, the camera position and the bias as global properties, then
// draws its range of materials.
void RenderShadowCasters(const ShadowLightInfo& light, const ShadowCullData& cullData, ShadowCasterList& list)
{
    static const FastPropertyName objectToWorldName("_Object2World");
    static const FastPropertyName worldToObjectName("_World2Object");
    static const FastPropertyName cameraPositionName("_ObjectSpaceCameraPos");
    static const FastPropertyName biasName("_LightDirectionBias");
    GfxDevice& device = GetGfxDevice();
    device.SetIndirectBlendFactors(1, 0);
    device.SetIndirectDepthWrite(true);
    // A depth offset left over from earlier drawing would otherwise shift the casters' depth.
    device.extraDepthOffsetFactor = 0.0f;
    device.extraDepthOffsetUnits = 0.0f;
    PropertySheet* globals = GetGlobalPropertySheet(0);
    const Vector3f forward = NormalizeSafe(light.forward);

    for (const ShadowCasterEntry& caster : list.casters)
    {
        // The renderer is reached through the record's node, which can be null; such a caster is
        // passed over.
        BaseRenderer* renderer = caster.record->sceneNode != nullptr ? caster.record->sceneNode->renderer : nullptr;
        if ((caster.flags & ShadowCasterEntry::kSkip) != 0 || renderer == nullptr)
            continue;
        Matrix4x4f objectToWorld;
        Matrix4x4f worldToObject;
        renderer->GetWorldMatrixAndInverse(objectToWorld, worldToObject);
        const float extent = Magnitude(caster.node->worldBounds.m_Extent);
        // Larger objects get a larger bias, kept within 0 to 10. An extent of length 2 with an
        // object size bias of 0.5 and a constant bias of 0.05 gives 2 × 0.5 + 0.05 = 1.05.
        const float bias = std::clamp(extent * light.objectSizeBias + light.constantBias, 0.0f, 10.0f);
        // Subtracting the transformed origin removes the translation, which a direction must not
        // carry; normalising then takes out the length that the object's scale adds.
        const Vector3f localForward = NormalizeSafe(worldToObject.MultiplyPoint3(forward) -
                                                    worldToObject.MultiplyPoint3(Vector3f::zero));
        const Vector3f localCamera = worldToObject.MultiplyPoint3(cullData.cameraPosition);
        const float scale = caster.record->scaleFactor;
        if (globals != nullptr)
        {
            globals->SetMatrix(objectToWorldName.index, objectToWorld);
            globals->SetMatrix(worldToObjectName.index, worldToObject);
            globals->SetVector(cameraPositionName.index, Vector4f{localCamera.x, localCamera.y, localCamera.z, 1.0f});
            // The w component carries the bias times the squared scale factor: 1.05 with a factor
            // of 2 becomes 4.2.
            globals->SetVector(biasName.index,
                               Vector4f{localForward.x, localForward.y, localForward.z, bias * scale * scale});
        }
        // Pushed and popped around each caster, so that its matrix applies on top of the light's
        // view and does not carry over to the next caster.
        device.PushModelviewMatrix();
        ApplyObjectMatrix(*caster.record);
        for (int i = caster.firstMaterial; i < caster.endMaterial; ++i)
        {
            const ShadowCasterMaterial& entry = list.materials[static_cast<std::size_t>(i)];
            renderer->BeforeRender(entry.materialIndex);
            if (entry.shader->ApplyShadowCasterPass(entry.properties))
                renderer->Render(entry.materialIndex);
            // Called even when the pass did not apply, so that it stays paired with BeforeRender.
            renderer->AfterRender(entry.materialIndex);
        }
        device.PopModelviewMatrix();
    }
}

namespace
{
// Must come before RenderShadowCasters, which places each object's matrix on top of the view
// matrix set here.
void SetShadowCamera(GfxDevice& device, const ShadowCamera& camera)
{
    static const FastPropertyName projectionParams("_ShadowProjectionParams");
    device.SetProjectionMatrix(camera.projection);
    device.SetModelviewMatrix(camera.view);
    if (PropertySheet* globals = GetGlobalPropertySheet(0))
        globals->SetVector(projectionParams.index, Vector4f{0.0f, camera.nearPlane, camera.farPlane, 0.0f});
}

// Skip flags for the casters outside the left, right, bottom or top plane of the clip
// matrix, or outside one of the extra planes.
void MarkCastersOutside(const Matrix4x4f& clip, ShadowCasterList& list, const std::vector<Plane>& extraPlanes = {})
{
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(clip, planes);
    const int extraCount = static_cast<int>(extraPlanes.size());
    for (ShadowCasterEntry& caster : list.casters)
    {
        // Near and far planes take no part, so a caster outside the depth range is not skipped for
        // that. Without extra planes the second test has a count of 0.
        if (IsAABBOutsidePlanes(caster.node->worldBounds, planes, 4) ||
            IsAABBOutsidePlanes(caster.node->worldBounds, extraPlanes.data(), extraCount))
            caster.flags |= ShadowCasterEntry::kSkip;
        else
            caster.flags &= ~ShadowCasterEntry::kSkip;
    }
}

void SetTileViewport(GfxDevice& device, int x, int y, int width, int height)
{
    // A local array, because the flip changes the rectangle in place.
    int rect[4] = {x, y, width, height};
    FlipRectForDevice(device, rect);
    device.SetViewport(rect[0], rect[1], rect[2], rect[3]);
}

// The texture's side and format; false when the budget leaves less than 5 texels.
bool ChooseShadowMapSize(const ShadowCullData& cullData, const ShadowLightInfo& light, LightExtentScratch& scratch,
                         int& width, int& height)
{
    const int size = GetShadowMapSize(light, cullData, gGraphicsCaps, scratch);
    width = size;
    // Two cascades lie side by side, so half the height keeps their tiles square: 1024 × 512 holds
    // two tiles of 512 × 512. The format and cube choices here must match those RenderShadowMap
    // allocates with, or the budget is checked for another texture.
    height = light.type == kLightDirectional && cullData.cascadeCount == 2 ? size / 2 : size;
    GfxDevice& device = GetGfxDevice();
    const bool cube = light.type == kLightPoint;
    const int colorFormat = cube ? kRTFormatARGB32 : kRTFormatDepth;
    const long long freeKB =
        GetFreeVideoMemoryKB(gGraphicsCaps.videoMemoryMB, device.renderTextureBytes, device.screenSurface.bytes);
    return FitShadowMapToBudget(width, height, freeKB, [&](int w, int h) {
        return static_cast<long long>(device.EstimateRenderTextureSize(w, h, kShadowDepthFormat, cube, false,
                                                                       colorFormat)) /
               1024;
    });
}

// Draws the cascades as tiles of one texture that the caller has already activated and cleared,
// and writes each one's world-to-shadow matrix. Two cascades form one row and four a 2 × 2 grid,
// where cascade 2 is row 1, column 0. A cascade whose setup fails is not drawn, so its tile stays
// cleared.
void RenderDirectionalCascades(const ShadowCullData& cullData, const MinMaxAABB& receiverBounds,
                               const ShadowLightInfo& light, int width, int height, Matrix4x4f outMatrices[4],
                               ShadowCasterList& list)
{
    GfxDevice& device = GetGfxDevice();
    const int columns = cullData.cascadeCount == 1 ? 1 : 2;
    const int rows = cullData.cascadeCount == 4 ? 2 : 1;
    const int tileWidth = width / columns;
    const int tileHeight = height / rows;
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const int cascade = row * columns + column;
            ShadowCamera camera;
            Matrix4x4f clip;
            if (!SetupDirectionalCascade(light, cullData, cascade, tileWidth, tileHeight, list.bounds, receiverBounds,
                                         list.fit, camera, clip, outMatrices[cascade]))
                continue;
            // The tile matrix is applied last, moving coordinates that span the whole texture into
            // this cascade's share of it.
            outMatrices[cascade] = MultiplyShadowMatrices(GetCascadeTileMatrix(column, row, columns, rows), outMatrices[cascade]);
            SetShadowCamera(device, camera);
            // A single cascade leaves a one-texel border that reads as unshadowed.
            if (cullData.cascadeCount == 1)
                SetTileViewport(device, 1, 1, width - 2, height - 2);
            else
                SetTileViewport(device, column * tileWidth, row * tileHeight, tileWidth, tileHeight);
            // The tile's rectangle holds more than its slice casts onto: casters beyond the
            // slice's outline seen from the light are left out, with a margin of texels wider
            // than the receivers' filtered and offset taps reach.
            const float texelInClip = 2.0f / static_cast<float>(std::min(tileWidth, tileHeight));
            // Clip space is 2 units wide, so in a 512-texel tile the margin is 4 × 2 / 512 =
            // 0.015625. The call reads the points SetupDirectionalCascade has just left in
            // list.fit, so it must run before the next cascade's fit replaces them.
            BuildCascadeOutlinePlanes(clip, kOutlineMarginTexels * texelInClip, list.fit);
            // Marks are made anew for this tile, setting and clearing the flag, since a caster
            // outside one cascade may lie inside the next.
            MarkCastersOutside(clip, list, list.fit.outlinePlanes);
            RenderShadowCasters(light, cullData, list);
        }
    }
}

void RenderPointFaces(const ShadowCullData& cullData, const ShadowLightInfo& light, RenderTexture& texture,
                      ShadowCasterList& list)
{
    static const FastPropertyName positionRange("_LightPositionRange");
    GfxDevice& device = GetGfxDevice();
    // The w component is one over the range, 0.1 for a range of 10. RenderShadowMap has already
    // turned away a range of 0, so the division holds.
    if (PropertySheet* globals = GetGlobalPropertySheet(0))
        globals->SetVector(positionRange.index,
                           Vector4f{light.position.x, light.position.y, light.position.z, 1.0f / light.range});
    // The faces' views are mirrored, which turns front faces into back faces.
    device.SetRevertBackfacing(true);
    for (int face = 0; face < 6; ++face)
    {
        ShadowCamera camera;
        Matrix4x4f clip;
        if (!SetupPointShadowFace(light, face, camera, clip))
            continue;
        // Each face is a target of its own and is cleared by itself, unlike the cascades, which
        // share one clear.
        RenderTexture::SetActive(&texture, face, 0);
        device.Clear(true, true, kShadowClearColor, 1.0f);
        SetShadowCamera(device, camera);
        MarkCastersOutside(clip, list);
        RenderShadowCasters(light, cullData, list);
    }
    // Restored so that later drawing does not keep the reversed facing.
    device.SetRevertBackfacing(false);
}
} // namespace

// Returns a temporary buffer that stays taken for the caller, or null when there is no map to
// sample. Null paths after the buffer was taken release it here. A spot light writes
// outMatrices[0] and a directional light one matrix per cascade; a point light writes none.
RenderTexture* RenderShadowMap(const ShadowCullData& cullData, const MinMaxAABB& receiverBounds,
                               const ShadowLightInfo& light, Light* lightObject, Matrix4x4f outMatrices[4],
                               ShadowCasterList& list)
{
    ReleaseShadowCasters(list);
    // A spot or point light of range 0 lights nothing and casts nothing.
    if (light.type != kLightDirectional && !IsUsableLightRange(light.range))
        return nullptr;
    int width = 0;
    int height = 0;
    if (!ChooseShadowMapSize(cullData, light, list.extent, width, height))
        return nullptr;
    RenderBufferManager* buffers = GetRenderBufferManager();
    if (buffers == nullptr)
        return nullptr;
    const bool cube = light.type == kLightPoint;
    RenderTexture* texture = buffers->GetTempBuffer(width, height, kShadowDepthFormat,
                                                    cube ? kRTFormatARGB32 : kRTFormatDepth, cube, true);
    if (texture == nullptr)
        return nullptr;
    if (!texture->IsCreated() && !texture->Create())
    {
        buffers->ReleaseTempBuffer(texture);
        return nullptr;
    }
    // Cube faces hold packed distances, which filtering between texels would mix.
    if (cube)
        texture->SetFilterMode(kTexFilterNearest);

    // Draw-once renderers that the hook adds (the terrain's casters) live for this
    // shadow pass only.
    DrawOnceRendererList* drawOnce = CurrentCameraDrawOnceRenderers();
    // The length before the hook runs marks where this pass's renderers begin, so deleting from
    // there leaves those queued earlier.
    const std::size_t drawOnceBefore = drawOnce != nullptr ? drawOnce->size() : 0;
    if (gShadowCasterCullHook != nullptr && lightObject != nullptr)
        gShadowCasterCullHook(*lightObject);
    CollectShadowCasters(light, cullData, list);
    if (list.casters.empty())
    {
        if (drawOnce != nullptr)
            DeleteDrawOnceRenderers(*drawOnce, drawOnceBefore);
        buffers->ReleaseTempBuffer(texture);
        return nullptr;
    }
    // When all of a directional light's casters lie outside the camera's view, none has widened
    // the bounds. The receivers' box then takes their place in the cascade fit.
    if (!list.bounds.IsValid())
        list.bounds = receiverBounds;

    GfxDevice& device = GetGfxDevice();
    // OpenGL's depth textures have no colour to write or clear.
    const bool depthOnly = device.rendererType == kGfxRendererOpenGL && !cube;
    if (depthOnly)
    {
        // Both this flag and the colour mask are restored after the switch; otherwise later passes
        // would draw with colour writes still off.
        ClearShaderStateFlags(kShaderStateApplyColorMask);
        device.SetColorMask(0);
    }
    switch (light.type)
    {
    case kLightSpot:
    {
        RenderTexture::SetActive(texture, -1, 0);
        device.Clear(!depthOnly, true, kShadowClearColor, 1.0f);
        ShadowCamera camera;
        // If the setup fails, the map stays cleared to depth 1, the far end, and holds no casters.
        if (SetupSpotShadowCamera(light, camera, outMatrices[0]))
        {
            SetShadowCamera(device, camera);
            RenderShadowCasters(light, cullData, list);
        }
        break;
    }
    case kLightDirectional:
        RenderTexture::SetActive(texture, -1, 0);
        device.Clear(!depthOnly, true, kShadowClearColor, 1.0f);
        RenderDirectionalCascades(cullData, receiverBounds, light, width, height, outMatrices, list);
        break;
    case kLightPoint:
        RenderPointFaces(cullData, light, *texture, list);
        break;
    default:
        break;
    }
    if (depthOnly)
    {
        device.SetColorMask(kColorWriteAll);
        SetShaderStateFlags(kShaderStateApplyColorMask);
    }
    ClearGlobalTextureOverride();
    // The entries point at the nodes and records of draw-once renderers, so the list is emptied
    // before those renderers are deleted.
    ReleaseShadowCasters(list);
    if (drawOnce != nullptr)
        DeleteDrawOnceRenderers(*drawOnce, drawOnceBefore);
    return texture;
}

/*
 * Registers renderers through nodes linked into a list and culls them against six planes, handing
 * each survivor to a visitor. Bounds and layer are cached in the node, so culling reads the cached
 * values and renderers must report changes through the update methods. Draw-once renderers live in
 * separate vectors and are visited after the registered ones; the scene deletes its own, but not
 * those passed in as extra.
 */
#include "Runtime/RenderRegistry/Scene.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(Scene)
IMPLEMENT_OBJECT_SERIALIZE(Scene)

Scene* GetScene()
{
    Object* scene = GetManagerFromContext(ManagerContext::kScene);
    if (scene == nullptr || !scene->IsDerivedFrom(Scene::kClassID))
        return nullptr;
    return static_cast<Scene*>(scene);
}

Scene::Scene(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode)
{
}

Scene::~Scene()
{
    ClearDrawOnceRenderers();
    // RemoveRenderer unlinks the front node, so each pass shortens the list and the loop ends.
    while (!m_Renderers.empty())
        RemoveRenderer(m_Renderers.front());
}

void Scene::AddRenderer(BaseRenderer& renderer)
{
    SceneNode& node = renderer.GetSceneNode();
    renderer.GetWorldAABB(node.worldBounds);
    node.visibleRecord = nullptr;
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    m_Renderers.PushBack(node.listLink);
}

void Scene::RemoveRenderer(SceneNode& node)
{
    // The record can outlive the node because cullers still hold it, so the link is cut on both
    // sides and the flag marks it as orphaned.
    if (VisibleRecord* record = node.visibleRecord)
    {
        record->sceneNode = nullptr;
        record->flags |= VisibleRecord::kOrphaned;
        node.visibleRecord = nullptr;
    }
    node.listLink.RemoveFromList();
}

void Scene::UpdateRendererBounds(SceneNode& node)
{
    node.renderer->GetWorldAABB(node.worldBounds);
    if (node.visibleRecord != nullptr)
        node.visibleRecord->flags |= VisibleRecord::kMatrixDirty | VisibleRecord::kBoundsDirty;
}

void Scene::UpdateRendererLayer(SceneNode& node)
{
    node.layer = node.renderer->GetLayer();
}

namespace
{
bool LayerInMask(int layer, std::uint32_t layerMask)
{
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined, and
    // because callers use a passing layer to index the 32 far offsets. Layer 5 tests bit 32 of the
    // mask.
    return layer >= 0 && layer < 32 && (layerMask & (1u << layer)) != 0;
}
} // namespace

void Scene::CullRenderers(SceneNodeVisitor visitor, void* userData, const Plane planes[6], std::uint32_t layerMask,
                          const float farOffsets[32], const DrawOnceRendererList* extra)
{
    // A local copy, since the far plane is rewritten for each node and the caller's planes must
    // stay as they were.
    Plane culling[6];
    for (int i = 0; i < 6; ++i)
        culling[i] = planes[i];
    const float farDistance = planes[5].m_Distance;
    for (auto it = m_Renderers.begin(); it != m_Renderers.end();)
    {
        // The visitor may end the renderer's registration (a script disabling it from
        // "OnBecameVisible"): step on first.
        SceneNode& node = *it;
        ++it;
        if (!LayerInMask(node.layer, layerMask))
            continue;
        // Computed from the saved distance each time so that offsets do not add up: with 100
        // saved, an offset of -40 gives 60, and the next node with offset 0 gets 100 again.
        culling[5].m_Distance = farDistance + farOffsets[node.layer];
        if (!IsAABBOutsidePlanes(node.worldBounds, culling, 6))
            visitor(userData, node, culling, false);
    }
    CullDrawOnce(m_DrawOnceRenderers, visitor, userData, culling, layerMask, farOffsets, farDistance);
    if (extra != nullptr)
        CullDrawOnce(*extra, visitor, userData, culling, layerMask, farOffsets, farDistance);
}

void Scene::CullDrawOnce(const DrawOnceRendererList& list, SceneNodeVisitor visitor, void* userData, Plane* planes,
                         std::uint32_t layerMask, const float farOffsets[32], float farDistance)
{
    for (BaseRenderer* renderer : list)
    {
        SceneNode& node = renderer->GetSceneNode();
        if (!LayerInMask(node.layer, layerMask))
            continue;
        // The planes arrive with the far distance of the last node tested, so it is set again from
        // farDistance before each test.
        planes[5].m_Distance = farDistance + farOffsets[node.layer];
        if (!IsAABBOutsidePlanes(node.worldBounds, planes, 6))
            visitor(userData, node, planes, true);
    }
}

void Scene::ForEachRenderer(SceneNodeVisitor visitor, void* userData, const DrawOnceRendererList* extra)
{
    for (auto it = m_Renderers.begin(); it != m_Renderers.end();)
    {
        SceneNode& node = *it;
        ++it;
        // No planes are tested in this walk, so the visitor receives null for them and must not
        // read them.
        visitor(userData, node, nullptr, false);
    }
    for (BaseRenderer* renderer : m_DrawOnceRenderers)
        visitor(userData, renderer->GetSceneNode(), nullptr, true);
    if (extra != nullptr)
        for (BaseRenderer* renderer : *extra)
            visitor(userData, renderer->GetSceneNode(), nullptr, true);
}

void Scene::ClearDrawOnceRenderers()
{
    // The member is emptied before any delete, so a renderer's destructor never sees the list
    // holding pointers to deleted renderers.
    DrawOnceRendererList renderers;
    renderers.swap(m_DrawOnceRenderers);
    for (BaseRenderer* renderer : renderers)
        delete renderer;
}

#pragma once
// The level manager that registers everything a camera can draw in the loaded level:
// the renderers, in registration order, and the scene-wide draw-once renderers. A new
// level brings a new Scene.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/RenderRegistry/BaseRenderer.h"
#include "Runtime/Geometry/Plane.h"

#include <cmath>
#include <vector>

// Called for each renderer a cull or a walk meets.
typedef void (*SceneNodeVisitor)(void* userData, SceneNode& node, const Plane* planes, bool isDrawOnce);
typedef std::vector<BaseRenderer*> DrawOnceRendererList;

// Whether a box (centre, extent) lies outside one of the planes: its nearest corner is
// behind it. A box that touches a plane from the inside is not outside.
inline bool IsAABBOutsidePlanes(const AABB& box, const Plane* planes, int planeCount)
{
    for (int i = 0; i < planeCount; ++i)
    {
        const Vector3f& n = planes[i].m_Normal;
        const float distance = Dot(n, box.m_Center) + planes[i].m_Distance;
        const float radius = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y +
                             std::fabs(n.z) * box.m_Extent.z;
        if (distance + radius < 0.0f)
            return true;
    }
    return false;
}

class Scene : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(Scene, LevelGameManager, 29)
    DECLARE_OBJECT_SERIALIZE()

public:
    Scene(BaseAllocator* allocator, ObjectCreationMode mode);
    // Deletes the scene-wide draw-once renderers and detaches every registered node,
    // orphaning the records cameras still hold.
    ~Scene() override;

    void AddRenderer(BaseRenderer& renderer);
    // Orphans the node's record (cameras drop it later without telling the renderer),
    // then unlinks the node. Needs no Scene: a node leaves the list it is in.
    static void RemoveRenderer(SceneNode& node);
    void UpdateRendererBounds(SceneNode& node);
    void UpdateRendererLayer(SceneNode& node);

    // Visits the registered nodes whose layer is in the mask and whose box is inside all
    // six planes, the far plane moved per layer by farOffsets; then the same for the
    // scene-wide draw-once renderers and those of extra.
    void CullRenderers(SceneNodeVisitor visitor, void* userData, const Plane planes[6], std::uint32_t layerMask,
                       const float farOffsets[32], const DrawOnceRendererList* extra);
    // Every registered node, then every draw-once renderer, without culling.
    void ForEachRenderer(SceneNodeVisitor visitor, void* userData, const DrawOnceRendererList* extra);

    // Deletes the scene-wide draw-once renderers after the cameras of the frame have
    // rendered.
    void ClearDrawOnceRenderers();
    // Drawn by every camera that renders until the end of the frame.
    void AddDrawOnceRenderer(BaseRenderer* renderer) { m_DrawOnceRenderers.push_back(renderer); }
    const DrawOnceRendererList& GetDrawOnceRenderers() const { return m_DrawOnceRenderers; }

    List<SceneNode>& GetRenderers() { return m_Renderers; }

private:
    void CullDrawOnce(const DrawOnceRendererList& list, SceneNodeVisitor visitor, void* userData, Plane* planes,
                      std::uint32_t layerMask, const float farOffsets[32], float farDistance);

    List<SceneNode> m_Renderers;
    DrawOnceRendererList m_DrawOnceRenderers;
};

// The Scene of its slot; null while there is none.
Scene* GetScene();

template <class TransferFunction>
void Scene::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

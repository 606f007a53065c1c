#pragma once
// The renderer component: the base of every renderer attached to a game object. It keeps
// the material list and the serialized shadow and lightmap settings, and is registered in
// the Scene exactly while it can be drawn (enabled, renderable and on an active game
// object), as of the last UpdateChangedRenderers. Joining the Scene waits for that call;
// leaving happens at once.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/RenderRegistry/BaseRenderer.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <vector>

class GameObject;
class RendererVisibilityListener;
class Transform;

class Renderer : public Component, public BaseRenderer
{
    DECLARE_OBJECT_CLASS(Renderer, Component, 25)
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef std::vector<PPtr<Material>> MaterialList;

    Renderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Renderer() override;
    static void InitializeClass();

    // BaseRenderer: the transform's position and rotation, scale left out.
    void GetWorldMatrixAndInverse(Matrix4x4f& matrix, Matrix4x4f& inverse) override;
    void GetWorldMatrix(Matrix4x4f& matrix) override;
    // The local box through the transform's full local-to-world matrix.
    void GetWorldAABB(AABB& box) override;
    void UpdateVisibleRecord(VisibleRecord& record, int flags) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    int GetLayer() override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const override { return m_Materials[static_cast<std::size_t>(index)]; }

    // Component.
    void ResetToContext() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void Activate(int mode) override;
    void Deactivate(int mode) override;
    void SupportedMessagesChanged(int mask) override;

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool GetRenderable() const { return m_Renderable; }
    // Subclasses say whether they have something to draw.
    void SetRenderable(bool renderable);
    // Enabled, renderable, on an active game object.
    bool IsDrawable() const;

    // Re-evaluates the Scene registration; called only by UpdateChangedRenderers.
    virtual void UpdateSceneRegistration();
    // Subclasses call it when their bounds change.
    void UpdateSceneBounds();
    void SetChangedListMembership(bool member);
    bool IsInChangedList() const { return m_ChangedListNode.IsInList(); }

    // The caller keeps the index below the material count.
    void SetMaterial(int index, PPtr<Material> material);
    // Resizes the list to exactly count entries, new ones null.
    void SetMaterialCount(int count);
    // The world bounds of the renderer's game object (GetObjectWorldBounds), for scripts.
    AABB GetBounds();
    // Any material that grabs the screen makes cameras render through a texture.
    void CheckMaterialsForScreenCopy();
    // For a script's draw: modelview := modelview × the transform's position-rotation
    // matrix, with its mirroring, as the render loop places a visible renderer.
    static void ApplyTransformForScript(const Transform& transform);
    const MaterialList& GetMaterials() const { return m_Materials; }

    Transform* GetTransform() const;

    // Told when the renderer becomes visible, invisible or undrawable, and when it is
    // destroyed (an animation that plays only while its hierarchy is seen). Null when
    // nothing follows this renderer.
    RendererVisibilityListener* GetVisibilityListener() const { return m_VisibilityListener; }
    void SetVisibilityListener(RendererVisibilityListener* listener) { m_VisibilityListener = listener; }

    // Message handlers.
    void OnTransformChanged(int changes);
    void OnLayersChanged();

protected:
    // The Scene takes the renderer's bounds again at its next registration update.
    void MarkSceneBoundsDirty() { m_SceneBoundsDirty = true; }
    bool IsSceneBoundsDirty() const { return m_SceneBoundsDirty; }

private:
    friend void UpdateChangedRenderers();

    ListNode<Renderer> m_ChangedListNode;
    MaterialList m_Materials;
    RendererVisibilityListener* m_VisibilityListener = nullptr;
    bool m_SceneBoundsDirty = false;
    bool m_SceneLayerDirty = false;
    bool m_Enabled = true;
    bool m_Renderable = true;
};

// Runs the pending Scene registration updates of the renderers that changed, each taken
// off the list before it is updated. Every frame, before camera renders from scripts and
// at the end of a scene load.
void UpdateChangedRenderers();
// Renderers waiting for UpdateChangedRenderers.
int GetChangedRendererCount();

// The renderer's world box when the game object has a renderer on an active game object
// with something to draw (its enabled switch is not looked at), else the mesh filter's mesh
// bounds through the transform; false with an empty box at the origin otherwise.
bool GetObjectWorldBounds(GameObject& gameObject, AABB& box);
// The same choice with untransformed bounds.
bool GetObjectLocalBounds(GameObject& gameObject, AABB& box);

// The mesh renderers' library answers with the local bounds of the mesh of the game
// object's mesh filter, or false when it has none or the mesh does not resolve.
typedef bool (*MeshFilterBoundsHook)(GameObject& gameObject, AABB& localBounds);
void SetMeshFilterBoundsHook(MeshFilterBoundsHook hook);

template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemappingPPtrs())
    {
        transfer.Transfer(m_Materials, "m_Materials", 2);
        return;
    }
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.TransferWithTypeString(m_LightmapIndex, "m_LightmapIndex", "UInt8", 1);
    if ((transfer.GetFlags() & 0x2u) == 0)
        transfer.Transfer(m_Materials, "m_Materials", 2);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", 1);
}

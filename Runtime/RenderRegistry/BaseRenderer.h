#pragma once
// Everything cameras can draw: a small drawing interface plus the node with which the
// renderer is registered in the Scene, and the visibility record that the cameras that
// currently see a renderer share.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>

class BaseRenderer;
class Material;
struct VisibleRecord;

// A renderer's registration in the Scene. Not registered while the list link is in no list.
struct SceneNode
{
    explicit SceneNode(BaseRenderer* owner) : renderer(owner), listLink(this) {}

    AABB worldBounds{};
    // The record shared by the cameras that see the renderer; null while none does.
    VisibleRecord* visibleRecord = nullptr;
    BaseRenderer* renderer;
    int layer = 0;
    ListNode<SceneNode> listLink;

    bool IsRegistered() const { return listLink.IsInList(); }
};

// What the cameras know of one visible renderer.
struct VisibleRecord
{
    enum Flags : std::uint16_t
    {
        kOrphaned = 0x2,
        kMatrixDirty = 0x4,
        kBoundsDirty = 0x8,
    };

    Matrix4x4f worldMatrix;
    float scaleFactor = 1.0f;
    // The local box in the space of worldMatrix.
    AABB bounds{};
    // Null once the owner left the Scene.
    SceneNode* sceneNode = nullptr;
    std::uint16_t flags = 0;
    // How many cameras' cullers hold the record.
    std::uint16_t referenceCount = 0;
    // 1 when a component of the owner's game object handles "OnWillRenderObject".
    std::uint16_t willRenderObject = 0;
    // Scale-class bits of the transform when the matrix was taken.
    std::uint16_t transformType = 0;
};

class BaseRenderer
{
public:
    static constexpr std::uint8_t kNoLightmap = 255;

    BaseRenderer() : m_SceneNode(this) {}
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Draws the geometry of that material with its pass already set.
    virtual void Render(int materialIndex) = 0;
    virtual void BeforeRender(int /*materialIndex*/) {}
    // After the passes drawn since BeforeRender: a renderer that changed its material
    // for its own draw puts it back here.
    virtual void AfterRender(int /*materialIndex*/) {}
    virtual void GetWorldMatrixAndInverse(Matrix4x4f& matrix, Matrix4x4f& inverse) = 0;
    virtual void GetWorldMatrix(Matrix4x4f& matrix) = 0;
    virtual void GetWorldAABB(AABB& box) = 0;
    virtual void GetLocalAABB(AABB& box) = 0;
    // Refreshes the parts of the record that the flags name (matrix 0x4, bounds 0x8).
    virtual void UpdateVisibleRecord(VisibleRecord& record, int flags) = 0;
    virtual void BecameVisible() {}
    virtual void BecameInvisible() {}
    virtual int GetLayer() = 0;
    virtual bool IsDrawOnce() const { return false; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int index) const = 0;

    SceneNode& GetSceneNode() { return m_SceneNode; }
    bool IsVisible() const { return m_SceneNode.visibleRecord != nullptr; }

    // -1 for none.
    int GetLightmapIndex() const { return m_LightmapIndex == kNoLightmap ? -1 : m_LightmapIndex; }
    // -1 and values above 254 store none; the latter with an error.
    void SetLightmapIndex(int index);

    // Leaves the Scene when registered; a renderer some camera saw becomes invisible.
    void RemoveFromScene();

    Vector4f m_LightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
    bool m_CastShadows = true;
    bool m_ReceiveShadows = true;
    std::uint8_t m_LightmapIndex = kNoLightmap;

protected:
    SceneNode m_SceneNode;
};

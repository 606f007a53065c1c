/*
 * Ties a renderer component to the Scene: state changes queue the renderer in one shared changed
 * list, and UpdateChangedRenderers drains it, adding, updating or removing each entry. Transform
 * and layer messages update a registered, drawable renderer directly and otherwise only leave a
 * dirty flag for a later pass. For the render loop the transform is split, with rotation and
 * position going into the matrix and scale into the local box. Visibility changes are passed on to
 * a listener and to the game object, and bounds queries fall back on an installed hook when no
 * usable renderer is found.
 */
#include "Runtime/Camera/Renderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/RenderRegistry/RendererVisibilityListener.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer)
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

namespace
{
// Built on first use, so code running during static initialization can already queue a renderer.
List<Renderer>& ChangedRendererList()
{
    static List<Renderer> list;
    return list;
}

MeshFilterBoundsHook gMeshFilterBounds = nullptr;

// Tested against a supported-messages mask: 0x30 contains the bit, 0x20 does not.
// UpdateVisibleRecord and SupportedMessagesChanged must test the same bit, since both write the
// same record field.
constexpr int kWillRenderObjectMessageBit = 0x10;

int WillRenderObjectOf(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return 0;
    return (gameObject->GetSupportedMessages() & kWillRenderObjectMessageBit) != 0 ? 1 : 0;
}

void SendToGameObject(Renderer& renderer, const MessageIdentifier& message)
{
    if (GameObject* gameObject = renderer.GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageToComponents(message, data);
    }
}
} // namespace

Renderer::Renderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Component(allocator, mode), m_ChangedListNode(this)
{
}

Renderer::~Renderer()
{
    // The listener is told first, while the renderer's own members still exist for it to read.
    if (m_VisibilityListener != nullptr)
        m_VisibilityListener->OnRendererDestroyed(*this);
    m_ChangedListNode.RemoveFromList();
    // The base's destructor takes the node out of the Scene, orphaning any record.
}

void Renderer::InitializeClass()
{
    REGISTER_MESSAGE(Renderer, kTransformChanged, OnTransformChanged, int);
    REGISTER_MESSAGE_VOID(Renderer, kLayersChanged, OnLayersChanged);
}

Transform* Renderer::GetTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

void Renderer::GetWorldMatrixAndInverse(Matrix4x4f& matrix, Matrix4x4f& inverse)
{
    // The world matrix holds the transform's rotation and position alone; its scale
    // lives in the scaled mesh.
    GetWorldMatrix(matrix);
    // The rigid inverse is right only because GetWorldMatrix leaves scale out; a scaled matrix
    // would need a general inverse.
    InvertMatrix4x4Rigid(matrix, inverse);
}

void Renderer::GetWorldMatrix(Matrix4x4f& matrix)
{
    if (Transform* transform = GetTransform())
        transform->CalculateTRMatrixAndScaleType(matrix);
    else
        matrix.SetIdentity();
}

void Renderer::GetWorldAABB(AABB& box)
{
    AABB local;
    GetLocalAABB(local);
    Transform* transform = GetTransform();
    if (transform == nullptr)
    {
        // Without a transform, local space counts as world space, matching the identity from
        // GetWorldMatrix.
        box = local;
        return;
    }
    Matrix4x4f localToWorld;
    const int scaleClass = transform->CalculateLocalToWorldMatrix(localToWorld);
    box = TransformAABB(local, localToWorld, scaleClass);
}

void Renderer::UpdateVisibleRecord(VisibleRecord& record, int flags)
{
    // Refreshed whatever the flags say; the two blocks below run only for their own dirty bit.
    record.willRenderObject = static_cast<std::uint16_t>(WillRenderObjectOf(GetGameObject()));
    Transform* transform = GetTransform();
    if ((flags & VisibleRecord::kMatrixDirty) != 0)
    {
        // Stays in force for a renderer without a transform, which goes with the identity matrix.
        int scaleClass = ScaleClassUnit;
        if (transform != nullptr)
            scaleClass = transform->CalculateTRMatrixAndScaleType(record.worldMatrix);
        else
            record.worldMatrix.SetIdentity();
        record.transformType = static_cast<std::uint16_t>(scaleClass);
        record.scaleFactor = 1.0f;
    }
    if ((flags & VisibleRecord::kBoundsDirty) != 0)
    {
        GetLocalAABB(record.bounds);
        if (transform != nullptr && (transform->GetScaleClass() & (ScaleClassUniform | ScaleClassNonUniform)) != 0)
        {
            // The scale that the position-rotation matrix leaves out goes into the box.
            const Matrix3x3f scale = transform->GetWorldScale();
            // With a world scale of 2 on each axis, a center of (1, 0, 0) and extent of (1, 1, 1)
            // become (2, 0, 0) and (2, 2, 2). The center is a point and may change sign under a
            // negative scale; the extent is a half size, so it has its own transform.
            record.bounds.m_Center = scale.MultiplyVector3(record.bounds.m_Center);
            record.bounds.m_Extent = TransformExtentByMatrix3x3(record.bounds.m_Extent, scale);
        }
    }
}

// The listener and the messages can run scripts (animation events, "OnBecameVisible") that
// destroy this renderer; nothing more is done with it then.
void Renderer::BecameVisible()
{
    // Read while the object surely exists. After a callback only the pointer value is compared
    // with the lookup's result, so a destroyed renderer is not touched.
    const int instanceID = GetInstanceID();
    if (m_VisibilityListener != nullptr)
    {
        m_VisibilityListener->OnRendererBecameVisible();
        if (FindLoadedObjectByInstanceID(instanceID) != this)
            return;
    }
    SendToGameObject(*this, kBecameVisible);
}

void Renderer::BecameInvisible()
{
    const int instanceID = GetInstanceID();
    // The order is the reverse of BecameVisible: the game object hears first, then the listener.
    // The listener pointer is read only after the check below, because the message may have
    // destroyed this object.
    SendToGameObject(*this, kBecameInvisible);
    if (FindLoadedObjectByInstanceID(instanceID) != this)
        return;
    if (m_VisibilityListener != nullptr)
        m_VisibilityListener->OnRendererBecameInvisible();
}

int Renderer::GetLayer()
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

void Renderer::ResetToContext()
{
    Super::ResetToContext();
    if (m_Materials.size() != 1)
        SetMaterialCount(1);
    // SetMaterialCount marks the object dirty only when it resizes, so this covers a list that
    // already had one slot.
    SetDirty();
}

void Renderer::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Passing the current value changes nothing by itself; it re-evaluates drawability against the
    // Scene registration.
    if (!HasAwakeMode(mode, AwakeMode::FromFile))
        SetRenderable(m_Renderable);
    CheckMaterialsForScreenCopy();
    // A disabled renderer on an active game object is queued too; UpdateSceneRegistration sorts it
    // out through IsDrawable.
    SetChangedListMembership(IsGameObjectActive());
}

bool Renderer::IsDrawable() const
{
    return m_Enabled && m_Renderable && IsGameObjectActive();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    SetDirty();
    // Runs the drawability check again, so m_Enabled has to be stored before this call.
    SetRenderable(m_Renderable);
}

void Renderer::SetRenderable(bool renderable)
{
    m_Renderable = renderable;
    const bool drawable = IsDrawable();
    // Only a mismatch between the two values acts. Disabling a registered renderer gives drawable
    // false and registered true, so it leaves the Scene and the queue at once. Disabling one that
    // is still waiting matches neither branch; it stays queued, and the next pass finds it
    // undrawable.
    const bool registered = m_SceneNode.IsRegistered();
    if (drawable && !registered)
        SetChangedListMembership(true);
    else if (registered && !drawable)
    {
        RemoveFromScene();
        SetChangedListMembership(false);
        // Only the listener is told here; the kBecameInvisible message to the game object is sent
        // by BecameInvisible alone.
        if (m_VisibilityListener != nullptr)
            m_VisibilityListener->OnRendererBecameInvisible();
    }
}

void Renderer::UpdateSceneRegistration()
{
    if (IsDrawable())
    {
        if (m_SceneNode.IsRegistered())
        {
            if (Scene* scene = GetScene())
            {
                if (m_SceneBoundsDirty)
                    scene->UpdateRendererBounds(m_SceneNode);
                if (m_SceneLayerDirty)
                    scene->UpdateRendererLayer(m_SceneNode);
            }
        }
        else if (Scene* scene = GetScene())
            scene->AddRenderer(*this);
    }
    else
        RemoveFromScene();
    // Cleared whichever branch ran, so a change noted while unregistered does not cause a second
    // update after the renderer has joined.
    m_SceneBoundsDirty = false;
    m_SceneLayerDirty = false;
}

void Renderer::UpdateSceneBounds()
{
    Scene* scene = GetScene();
    if (m_SceneNode.IsRegistered() && scene != nullptr)
    {
        scene->UpdateRendererBounds(m_SceneNode);
        m_SceneBoundsDirty = false;
    }
    else
        m_SceneBoundsDirty = true;
}

void Renderer::SetChangedListMembership(bool member)
{
    // Repeated calls are harmless. Membership means being in whichever list holds the node, so a
    // renderer waiting in the pending list of UpdateChangedRenderers is not moved back to the
    // shared one.
    if (member == m_ChangedListNode.IsInList())
        return;
    if (member)
        ChangedRendererList().PushBack(m_ChangedListNode);
    else
        m_ChangedListNode.RemoveFromList();
}

void Renderer::Activate(int mode)
{
    Super::Activate(mode);
    SetChangedListMembership(true);
}

void Renderer::Deactivate(int mode)
{
    // Leaves the Scene and the queue before the base class deactivates, so the next
    // UpdateChangedRenderers has no entry for it.
    RemoveFromScene();
    SetChangedListMembership(false);
    Super::Deactivate(mode);
}

void Renderer::SupportedMessagesChanged(int mask)
{
    Super::SupportedMessagesChanged(mask);
    // An existing record is patched from the new mask at once instead of waiting for the next
    // UpdateVisibleRecord.
    if (VisibleRecord* record = m_SceneNode.visibleRecord)
        record->willRenderObject = (mask & kWillRenderObjectMessageBit) != 0 ? 1 : 0;
}

namespace
{
// Cameras must render through a texture that a material's grab pass can read.
void RequestScreenCopyFor(const PPtr<Material>& reference)
{
    // The setting is only ever raised here: a material that grabs nothing leaves it alone, so
    // replacing a grabbing material does not switch it off.
    if (Material* material = reference.Resolve())
        if (material->NeedsScreenCopy())
            ImageFilters::SetForceScreenCopy(true);
}
} // namespace

void Renderer::SetMaterial(int index, PPtr<Material> material)
{
    m_Materials[static_cast<std::size_t>(index)] = material;
    SetDirty();
    RequestScreenCopyFor(material);
}

AABB Renderer::GetBounds()
{
    AABB box{};
    // The answer comes from the game object's choice of bounds source, which can be the mesh
    // filter instead of this renderer. Without a game object the box stays zero.
    if (GameObject* gameObject = GetGameObject())
        GetObjectWorldBounds(*gameObject, box);
    return box;
}

void Renderer::CheckMaterialsForScreenCopy()
{
    for (const PPtr<Material>& material : m_Materials)
        RequestScreenCopyFor(material);
}

void Renderer::ApplyTransformForScript(const Transform& transform)
{
    Matrix4x4f matrix;
    const int scaleClass = transform.CalculateTRMatrixAndScaleType(matrix);
    GfxDevice& device = GetGfxDevice();
    device.MultModelviewMatrix(matrix);
    device.SetNormalizationMode(0);
    // Mirroring flips the winding of triangles, and the matrix carries no scale that would show
    // it, so it is passed to the device separately.
    device.SetOddNegativeScale((scaleClass & ScaleClassMirrored) != 0);
}

void Renderer::SetMaterialCount(int count)
{
    // A negative count is ignored, and an unchanged one returns without marking the object dirty.
    if (count < 0 || static_cast<std::size_t>(count) == m_Materials.size())
        return;
    // Exactly the new size, growing or shrinking.
    MaterialList resized(m_Materials.begin(), m_Materials.begin() + std::min<std::size_t>(count, m_Materials.size()));
    // Going from 3 slots to 5 copies 3 and appends 2 null ones; going from 3 to 1 copies only the
    // first.
    resized.resize(static_cast<std::size_t>(count));
    m_Materials.swap(resized);
    SetDirty();
}

void Renderer::OnTransformChanged(int)
{
    Scene* scene = GetScene();
    if (IsDrawable() && m_SceneNode.IsRegistered() && scene != nullptr)
    {
        scene->UpdateRendererBounds(m_SceneNode);
        m_SceneBoundsDirty = false;
    }
    else
        m_SceneBoundsDirty = true;
}

void Renderer::OnLayersChanged()
{
    Scene* scene = GetScene();
    if (IsDrawable() && m_SceneNode.IsRegistered() && scene != nullptr)
    {
        scene->UpdateRendererLayer(m_SceneNode);
        m_SceneLayerDirty = false;
    }
    else
        m_SceneLayerDirty = true;
}

void UpdateChangedRenderers()
{
    // The renderers queued when the walk starts: one that queues itself again while it is
    // updated (a trail does, every time) waits for the next walk instead of making this
    // one endless. A renderer destroyed meanwhile leaves the pending list by itself.
    List<Renderer> pending;
    List<Renderer>& list = ChangedRendererList();
    // PushBack has to unlink the node from the shared list as it joins the pending one; this loop
    // ends only because of that.
    while (!list.empty())
        pending.PushBack(list.front().m_ChangedListNode);
    while (!pending.empty())
    {
        Renderer& renderer = pending.front();
        // Must come before the update: while the node is still in a list,
        // SetChangedListMembership(true) sees a member and does nothing, so a renderer could not
        // queue itself for the next pass.
        renderer.m_ChangedListNode.RemoveFromList();
        renderer.UpdateSceneRegistration();
    }
}

int GetChangedRendererCount()
{
    return static_cast<int>(ChangedRendererList().size());
}

void SetMeshFilterBoundsHook(MeshFilterBoundsHook hook)
{
    // Null switches the mesh filter fallback off, since ObjectBounds tests the hook before calling
    // it.
    gMeshFilterBounds = hook;
}

namespace
{
Renderer* DrawnRendererOf(GameObject& gameObject)
{
    auto* renderer = static_cast<Renderer*>(gameObject.GetComponentByClassID(Renderer::kClassID));
    if (renderer == nullptr || !renderer->IsGameObjectActive() || !renderer->GetRenderable())
        return nullptr;
    return renderer;
}

bool ObjectBounds(GameObject& gameObject, AABB& box, bool world)
{
    // A renderer wins over the mesh filter; the hook is asked only when DrawnRendererOf finds
    // none.
    if (Renderer* renderer = DrawnRendererOf(gameObject))
    {
        if (world)
            renderer->GetWorldAABB(box);
        else
            renderer->GetLocalAABB(box);
        return true;
    }
    AABB local;
    if (gMeshFilterBounds != nullptr && gMeshFilterBounds(gameObject, local))
    {
        Transform* transform = gameObject.QueryComponent<Transform>();
        if (world && transform != nullptr)
        {
            Matrix4x4f localToWorld;
            const int scaleClass = transform->CalculateLocalToWorldMatrix(localToWorld);
            box = TransformAABB(local, localToWorld, scaleClass);
        }
        else
            box = local;
        return true;
    }
    // The output is written on failure too, so a caller that ignores the result still reads a
    // defined box.
    box = AABB{};
    return false;
}
} // namespace

bool GetObjectWorldBounds(GameObject& gameObject, AABB& box)
{
    return ObjectBounds(gameObject, box, true);
}

bool GetObjectLocalBounds(GameObject& gameObject, AABB& box)
{
    return ObjectBounds(gameObject, box, false);
}

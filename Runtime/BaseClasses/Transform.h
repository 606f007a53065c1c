#pragma once
// The component that places a game object in space and links game objects into a
// hierarchy. Local values are stored; world values are never cached: every world query
// walks the chain of parents. Every local change tells the components of the game
// object and of all its descendants through "OnTransformChanged".
//
// Hierarchies may come from damaged data (cycles, very deep chains, children listed
// by the wrong parent), so every walk is a loop bounded by the number of live
// transforms, downward walks follow only children that name the parent back, and the
// parent and child slots cache pointers only while both sides agree, so that whichever
// side goes away can clear the other's pointers.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/LazyObjectPtr.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Utilities/AllocatorString.h"
#include "Runtime/Utilities/OutOfLineVector.h"

#include <atomic>
#include <cstdint>

class MessageIdentifier;
struct MessageData;

enum ScaleClass
{
    ScaleClassUnit = 1,
    ScaleClassUniform = 2,
    ScaleClassNonUniform = 4,
    // Some component is zero or negative.
    ScaleClassMirrored = 8,
};

enum TransformChangeMask
{
    kPositionChanged = 1,
    kRotationChanged = 2,
    kScaleChanged = 8,
    kPositionAndRotationChanged = kPositionChanged | kRotationChanged,
    kAllTransformChanged = kPositionChanged | kRotationChanged | kScaleChanged,
};

class Transform : public Component
{
    DECLARE_OBJECT_CLASS(Transform, Component, 4)
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef AllocatorVector<LazyObjectPtr<Transform>> TransformChildren;

    Transform(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Transform() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    int GetSupportedMessages() override;
    void Activate(int mode) override;

    // Scale class of a local scale.
    static int ClassifyScale(const Vector3f& scale);
    int GetScaleClass() const { return m_InternalScaleClass; }
    // For writers that change the local scale in place (animation sampling) and notify
    // once afterwards.
    void ReclassifyScale() { ClassifyOwnScale(); }

    // Local values.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Degrees.
    Vector3f GetLocalEulerAngles() const;
    void SetLocalEulerAngles(const Vector3f& degrees);

    // World values.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationNoNormalize(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionWithoutNotification(const Vector3f& position);
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    // Radians.
    void RotateAroundLocal(const Vector3f& axis, float angle);
    void RotateAroundLocalNormalized(const Vector3f& axis, float angle);
    void RotateAroundWorldAxis(const Vector3f& axis, float angle);
    Vector3f GetWorldScaleLossy() const;

    // Matrices; the int results are the resolved scale classes of the chain.
    int GetLocalToWorldMatrixAndType(Matrix4x4f& out) const { return CalculateLocalToWorldMatrix(out); }
    int CalculateLocalToWorldMatrix(Matrix4x4f& out) const;
    // Reads only: true when every link from this transform up to the root, or up to
    // cachedAncestor when the walk meets it, holds its parent's pointer. Then
    // CalculateLocalToWorldMatrix only reads too, and may run on another thread while
    // nothing changes the hierarchy.
    bool HasCachedParentChain(const Transform* cachedAncestor) const;
    int CalculateTRMatrixAndScaleType(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    int GetWorldScaleMatrix(Matrix4x4f& out) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScale() const;
    void SetWorldRotationAndScale(const Matrix3x3f& rotationAndScale);

    // Hierarchy.
    // Null for a root; loads the parent when needed.
    Transform* GetParent() const
    {
        return m_Father.IsResolved() ? m_Father.Get() : ResolveFather();
    }
    // False, changing nothing, when the parent is this transform or lies below it.
    bool SetParent(Transform* parent);
    Transform& GetRoot();
    bool IsChildOf(const Transform* transform) const;
    int GetDepth() const;
    int GetChildCount() const { return static_cast<int>(m_Children.size()); }
    // Resolves the child entry; null when it names nothing.
    Transform* GetChild(int index);
    std::int32_t GetChildInstanceID(int index) const
    {
        return m_Children[static_cast<std::size_t>(index)].GetInstanceID();
    }
    std::int32_t GetParentInstanceID() const { return m_Father.GetInstanceID(); }
    // Whether the parent slot names the transform (by pointer or by ID), without loading.
    bool NamesFather(const Transform* father) const;
    // A descendant by a path of names separated by "/"; ".." steps up.
    Transform* FindRelative(const char* path);

    void SendTransformChanged(int mask);
    // This game object's components first, then every descendant's, depth first.
    void SendMessageToHierarchy(const MessageIdentifier& message, MessageData& data);

    // The number of transforms alive, the bound of every hierarchy walk.
    static int GetLiveTransformCount() { return s_LiveTransforms.load(std::memory_order_relaxed); }
    static unsigned GetDestroyedTransformCount() { return s_DestroyedTransforms.load(std::memory_order_relaxed); }

private:
    template <class Visit>
    friend void WalkHierarchy(Transform& root, Visit&& visit);
    friend Transform* FindTransformByAbsolutePath(const char* path);

    Transform* ResolveFather() const;
    Transform* ResolveChildAt(std::size_t index);
    bool ListsChild(const Transform* child) const;
    // The parent or child named by a slot if it is in memory (never loads).
    static Transform* FindLoadedTransform(const LazyObjectPtr<Transform>& slot);
    // Others' cached pointers to this transform return to the ID form.
    void ForgetHierarchyPointers();
    void ForgetChildrenPointers();
    void RemoveFromParent();
    void DestroyDescendants();
    void ReplaceHierarchyFromData(TransformChildren& children, LazyObjectPtr<Transform>& father);
    bool HierarchyDiffers(const TransformChildren& children, const LazyObjectPtr<Transform>& father) const;
    void SetLocalRotationRaw(const Quaternionf& rotation);
    void SetLocalPositionFromWorld(const Vector3f& position);
    void SetLocalRotationFromWorld(const Quaternionf& rotation, bool normalize);
    int ResolveMirroredBit(int classes) const;
    void ClassifyOwnScale() { m_InternalScaleClass = static_cast<std::uint8_t>(ClassifyScale(m_LocalScale)); }

    // The children, to change; their vector is made when the first child is added.
    TransformChildren& EditChildren() { return m_Children.Edit(*GetAllocator()); }

    // The small fields first, where they fill the gap after the base class: every frame
    // that moves transforms reads each one's memory whole.
    // Set once another transform's slot cached this transform's pointer.
    mutable bool m_PointerHandedOut = false;
    std::uint8_t m_InternalScaleClass;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    // Where ListsChild found the last child it was asked about.
    mutable std::uint32_t m_ListedChildFinger = 0;
    // Out of line: most transforms have no children.
    OutOfLineVector<LazyObjectPtr<Transform>> m_Children;
    mutable LazyObjectPtr<Transform> m_Father;

    static std::atomic<int> s_LiveTransforms;
    // Counts destructions, so that a walk knows when its saved pointers need checking.
    static std::atomic<unsigned> s_DestroyedTransforms;
};

// A transform reached from the active game objects by a path that starts with the name
// of a game object; a leading "/" asks for a root.
Transform* FindTransformByAbsolutePath(const char* path);

// The transform of the component's game object (loaded when needed); null when the
// component has no game object or the game object no transform.
Transform* QueryTransform(const Component& component);

template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", 0x800);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", 0x800);
    transfer.Transfer(m_LocalScale, "m_LocalScale", 0x800);

    // The children carry the strong-reference flag 0x40 and the father does not, so
    // collecting references follows a transform down, never up. Remapping always visits
    // both; trees for binding fields by path leave them out.
    if (transfer.IsRemappingPPtrs() || (transfer.GetFlags() & 0x2u) == 0)
    {
        // Read or remapped beside the slots: a changed hierarchy first clears the other
        // side's cached pointers to this transform.
        if (transfer.IsReading() || transfer.IsRemappingPPtrs())
        {
            TransformChildren children = m_Children.Copy(*GetAllocator());
            LazyObjectPtr<Transform> father;
            father.SetInstanceID(m_Father.GetInstanceID());
            transfer.Transfer(children, "m_Children", 0x10061);
            transfer.Transfer(father, "m_Father", 0x10081);
            if (transfer.IsReading() || HierarchyDiffers(children, father))
                ReplaceHierarchyFromData(children, father);
        }
        else
        {
            // No vector is made for a transform without children.
            TransformChildren none{BoundAllocator<LazyObjectPtr<Transform>>(*GetAllocator())};
            transfer.Transfer(m_Children.empty() ? none : EditChildren(), "m_Children", 0x10061);
            transfer.Transfer(m_Father, "m_Father", 0x10081);
        }
    }
    ClassifyOwnScale();
}

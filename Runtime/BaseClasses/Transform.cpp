/*
 * Keeps a node's local position, rotation and scale with its links to father and children, and
 * derives world values by walking up the fathers on each call. World setters convert into the
 * parent's space, store local values and, except for the WithoutNotification ones, send a change
 * mask down the subtree. A link slot holds an instance ID or a resolved pointer, and a sound link
 * is mutual: the child names the father and the father lists the child. Notifications and loads
 * run other code that may destroy transforms, so pointers kept across them are checked again by
 * instance ID.
 */
#include "Runtime/BaseClasses/Transform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

IMPLEMENT_OBJECT_CLASS(Transform)
IMPLEMENT_OBJECT_SERIALIZE(Transform)

std::atomic<int> Transform::s_LiveTransforms{0};
// Goes up with each destructor, so an unchanged value proves that no transform has died since it
// was last read.
std::atomic<unsigned> Transform::s_DestroyedTransforms{0};

// The transform's reports name the source file it is known by in the engine's layout.
#define TRANSFORM_ERROR(message, object) \
    LogMessage(message, 0, "..\\..\\Runtime\\Graphics\\Transform", __LINE__, kLogModeError, object)

namespace
{
// One NaN or infinite component would spread to all four when a rotation is normalised, so
// CheckConsistency applies this first.
void ZeroIfNotFinite(float& value)
{
    if (!std::isfinite(value))
        value = 0.0f;
}

// Whether the object handed out earlier still lives: code run in between (a handler, a
// load) may have destroyed it. Objects without an ID cannot be looked up and are trusted.
bool IsStillAlive(const Object* object, std::int32_t instanceID)
{
    // The pointer is only compared, not followed, so it may already dangle. The comparison also
    // catches an ID that by now leads to a different object.
    return instanceID == 0 || FindLoadedObjectByInstanceIDUnlocked(instanceID) == object;
}

// A stack that lives on the call stack until it outgrows a few entries.
template <class T, std::size_t N>
class InlineStack
{
public:
    // The count spans both parts: entry i sits inline while i < N and at m_Overflow[i - N] after
    // that. With N = 16 the 17th entry becomes m_Overflow[0].
    void Push(const T& value)
    {
        if (m_Count < N)
            m_Inline[m_Count] = value;
        else
            m_Overflow.push_back(value);
        ++m_Count;
    }
    // The stack must not be empty: the count is unsigned and would wrap round below 0.
    T Pop()
    {
        --m_Count;
        if (m_Count < N)
            return m_Inline[m_Count];
        T value = m_Overflow.back();
        m_Overflow.pop_back();
        return value;
    }
    bool Empty() const { return m_Count == 0; }
    std::size_t Size() const { return m_Count; }
    const T& operator[](std::size_t index) const { return index < N ? m_Inline[index] : m_Overflow[index - N]; }

private:
    T m_Inline[N];
    std::vector<T> m_Overflow;
    std::size_t m_Count = 0;
};

// A transform and its ancestors, nearest first, at most as many as there are
// transforms, so a damaged chain of fathers that loops ends.
class AncestorChain
{
public:
    // The start counts against the budget too, so with three live transforms the chain has at most
    // three entries.
    explicit AncestorChain(const Transform& start)
    {
        int budget = Transform::GetLiveTransformCount();
        for (const Transform* t = &start; t != nullptr && budget-- > 0; t = t->GetParent())
            m_Chain.Push(t);
    }
    std::size_t Size() const { return m_Chain.Size(); }
    // 0 is the transform itself, Size() - 1 the root.
    const Transform& operator[](std::size_t index) const { return *m_Chain[index]; }

private:
    // Up to 32 levels need no heap allocation; deeper chains spill into the vector.
    InlineStack<const Transform*, 32> m_Chain;
};

// Leaves the scale out when the class says unit, so the class must be refreshed after every change
// of the local scale.
void LocalMatrix(const Transform& t, Matrix4x4f& out)
{
    if (t.GetScaleClass() == ScaleClassUnit)
        out.SetTR(t.GetLocalPosition(), t.GetLocalRotation());
    else
        out.SetTRS(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
}

// Sends only if the game object's mask contains kScaleChanged, the bit that
// Transform::GetSupportedMessages reports when something on the object handles kTransformChanged.
void DeliverTransformChanged(Transform& transform, int mask)
{
    GameObject* gameObject = transform.GetGameObject();
    if (gameObject == nullptr)
        return;
    int supported = gameObject->GetCachedSupportedMessages();
    // The cached mask is used as it stands unless it reads kAllMessagesSupported; then the game
    // object is asked, so that the test below judges a specific answer.
    if (supported == GameObject::kAllMessagesSupported)
        supported = gameObject->GetSupportedMessages();
    if ((supported & kScaleChanged) == 0)
        return;
    MessageData data = MessageData::Of(mask, "int");
    gameObject->SendMessageToComponents(kTransformChanged, data);
}
} // namespace

// Visits root and its descendants depth first in child order, calling visit(transform,
// isRoot). Only children that name their parent back are followed and no more nodes
// than there are transforms are visited, so damaged data can neither loop nor overflow
// the stack. Nodes are checked by instance ID before each use, since visits run code
// that may destroy any of them.
template <class Visit>
void WalkHierarchy(Transform& root, Visit&& visit)
{
    // The ID is saved beside the pointer because a destroyed transform can no longer be asked for
    // it.
    struct Entry
    {
        Transform* transform;
        std::int32_t instanceID;
        // Transforms destroyed so far when the entry was saved; while the count stands
        // still the pointer needs no check.
        unsigned destroyed;
        bool isRoot;
    };
    const auto alive = [](const Entry& entry) {
        return entry.destroyed == Transform::GetDestroyedTransformCount() ||
               IsStillAlive(entry.transform, entry.instanceID);
    };
    InlineStack<Entry, 16> pending;
    pending.Push(Entry{&root, root.GetInstanceID(), Transform::GetDestroyedTransformCount(), true});
    // Each popped entry uses up budget, including one that is then skipped as dead.
    int budget = Transform::GetLiveTransformCount();
    while (!pending.Empty() && budget-- > 0)
    {
        Entry entry = pending.Pop();
        if (!alive(entry))
            continue;
        visit(*entry.transform, entry.isRoot);
        // The visit may have destroyed this very node and its child list with it, so it is checked
        // again before its members are read.
        if (!alive(entry))
            continue;
        Transform& node = *entry.transform;
        // Pushed last to first, so that the first child comes next.
        for (std::size_t i = node.m_Children.size(); i-- > 0;)
        {
            // Resolving a child can load objects and run code that shortens the list, so the index
            // is compared with the current size on each turn.
            if (i >= node.m_Children.size())
                continue;
            Transform* child = node.ResolveChildAt(i);
            // Requiring the child to name this node back keeps it from being reached through two
            // different parents. The destroyed count is read after the child was resolved, so it
            // is current for the pointer saved with it.
            if (child != nullptr && child->NamesFather(&node))
                pending.Push(Entry{child, child->GetInstanceID(), Transform::GetDestroyedTransformCount(), false});
        }
    }
}

Transform::Transform(BaseAllocator* allocator, ObjectCreationMode mode)
    : Component(allocator, mode), m_InternalScaleClass(ScaleClassUnit), m_LocalRotation(Quaternionf::identity),
      m_LocalPosition(Vector3f::zero), m_LocalScale(Vector3f::one)
{
    // Counted from construction on, so that the budgets of later walks take this transform in.
    // Relaxed order is enough, as the count guards no other data.
    s_LiveTransforms.fetch_add(1, std::memory_order_relaxed);
}

// A persistent transform only turns the pointers to itself back into IDs. Any other one takes the
// game objects below it along and leaves its father's child list.
Transform::~Transform()
{
    if (IsPersistent())
    {
        // Torn down without touching other objects, except that none keeps a pointer here.
        ForgetHierarchyPointers();
    }
    else
    {
        // The order matters: both this call and the next find the children through m_Children, so
        // the list is emptied only after them.
        DestroyDescendants();
        // Children whose game object did not take them along stay behind as roots.
        ForgetChildrenPointers();
        m_Children.Reset();
        RemoveFromParent();
    }
    s_LiveTransforms.fetch_sub(1, std::memory_order_relaxed);
    // A walk in progress notices the new count and from then on checks its saved entries by ID.
    s_DestroyedTransforms.fetch_add(1, std::memory_order_relaxed);
}

void Transform::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // In FromFile mode nothing is sent and the scale class is left as it is.
    if (HasAwakeMode(mode, AwakeMode::FromFile))
        return;
    // Read before the notification, since a handler may destroy this transform; the members are
    // touched afterwards only if the ID still leads here.
    const std::int32_t instanceID = GetInstanceID();
    SendTransformChanged(kAllTransformChanged);
    if (IsStillAlive(this, instanceID))
        ClassifyOwnScale();
}

// Repairs values first and links second. A missing entry in the father's list is added, while
// entries in the own list that cannot be loaded or that name another father are reported and
// removed.
void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    for (float* value : {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                         &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x, &m_LocalScale.y,
                         &m_LocalScale.z})
        ZeroIfNotFinite(*value);
    m_LocalRotation = NormalizeQuaternionSafe(m_LocalRotation);
    // Follows the clean-up above, because a non-finite scale has just become 0 and falls into
    // another class.
    ClassifyOwnScale();

    if (Transform* father = GetParent())
    {
        // The own father slot wins over the father's list: a transform that is not listed there is
        // appended as the last child.
        if (!father->ListsChild(this))
        {
            father->EditChildren().push_back(LazyObjectPtr<Transform>(this));
            // Records that another transform's slot may hold this address. The two Forget
            // functions return at once while the flag is unset, so a forgotten mark would leave a
            // dangling pointer behind on destruction.
            m_PointerHandedOut = true;
        }
    }

    // The header has no increment: i moves on only past a good child, because erasing shifts the
    // next entry to the same index.
    for (std::size_t i = 0; i < m_Children.size();)
    {
        Transform* child = ResolveChildAt(i);
        if (child == nullptr)
            TRANSFORM_ERROR("CheckConsistency: Transform child can't be loaded", this);
        else if (!child->NamesFather(this))
            TRANSFORM_ERROR("CheckConsistency: Transform child has another parent", child);
        else
        {
            ++i;
            continue;
        }
        // Resolving the child may have run code that shortened the list, so the index is tested
        // again before erasing.
        if (i < m_Children.size())
        {
            TransformChildren& children = EditChildren();
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// Restores the identity values but leaves the links to father and children alone; the body sends
// no change notification.
void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    ClassifyOwnScale();
}

// Reports the bit that DeliverTransformChanged tests before sending. Without a game object nothing
// can listen, so the answer is 0.
int Transform::GetSupportedMessages()
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->WillHandleMessage(kTransformChanged) ? kScaleChanged : 0;
}

void Transform::Activate(int)
{
    SendTransformChanged(kAllTransformChanged);
}

// (1, 1, 1) is unit, (2, 2, 2) uniform, (1, 2, 1) non-uniform, and (-1, 1, 1) non-uniform with the
// mirrored bit. An axis of exactly 0 sets the mirrored bit as well, since the tests ask for values
// above 0.
int Transform::ClassifyScale(const Vector3f& scale)
{
    // x and z are compared only by way of y, so they may lie almost 0.0002 apart and still count
    // as equal.
    if (std::fabs(scale.x - scale.y) < 0.0001f && std::fabs(scale.y - scale.z) < 0.0001f)
    {
        // A hundred times tighter than the equality test: a scale of 1.00005 on all axes is
        // uniform, not unit.
        if (std::fabs(scale.x - 1.0f) < 0.000001f)
            return ScaleClassUnit;
        if (scale.x > 0.0f)
            return ScaleClassUniform;
        // Equal axes at or below zero end here, so (-1, -1, -1) is classed as non-uniform and
        // mirrored although its axes agree.
        return ScaleClassNonUniform | ScaleClassMirrored;
    }
    if (scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f)
        return ScaleClassNonUniform;
    return ScaleClassNonUniform | ScaleClassMirrored;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    m_LocalPosition = position;
    SetDirty();
    // Comes last in each setter: handlers then read the new value, and no member is touched after
    // a handler may have destroyed this transform.
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    // Kept at unit length because the world conversions use the conjugate as the inverse, which
    // holds only for unit quaternions.
    m_LocalRotation = NormalizeQuaternionSafe(rotation);
    SetDirty();
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    // The matrix functions decide by the class whether to apply a scale, so it is brought up to
    // date before handlers can ask for a matrix.
    ClassifyOwnScale();
    SetDirty();
    SendTransformChanged(kAllTransformChanged);
}

// Sends one notification for all three values, so no handler sees them half changed. Unlike the
// single setters, it does not call SetDirty.
void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = NormalizeQuaternionSafe(rotation);
    m_LocalScale = scale;
    ClassifyOwnScale();
    SendTransformChanged(kAllTransformChanged);
}

Vector3f Transform::GetLocalEulerAngles() const
{
    return QuaternionToEuler(NormalizeQuaternionSafe(m_LocalRotation)) * kRad2Deg;
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    m_LocalRotation = NormalizeQuaternionSafe(EulerToQuaternion(degrees * kDeg2Rad));
    SetDirty();
    SendTransformChanged(kRotationChanged);
}

// A root's world values are its local ones, returned straight from the members: scripts
// read them for many objects each frame, and a value built up in separate registers goes
// back to the caller through the stack, where its halves wait for each other.
Vector3f Transform::GetPosition() const
{
    const Transform* parent = GetParent();
    if (parent == nullptr)
        return m_LocalPosition;
    Vector3f position = m_LocalPosition;
    int budget = GetLiveTransformCount();
    // Each ancestor applies its scale, then its rotation, then its position. A child at (1, 0, 0)
    // below an unrotated parent at (5, 0, 0) with scale 2 gives 1 * 2 + 5, so (7, 0, 0).
    for (const Transform* t = parent; t != nullptr && budget-- > 0; t = t->GetParent())
        position = RotateVectorByQuat(t->m_LocalRotation, Scale(position, t->m_LocalScale)) + t->m_LocalPosition;
    return position;
}

Quaternionf Transform::GetRotation() const
{
    const Transform* parent = GetParent();
    if (parent == nullptr)
        return m_LocalRotation;
    Quaternionf rotation = m_LocalRotation;
    int budget = GetLiveTransformCount();
    // The ancestor stands on the left because its rotation is applied after the child's. Scales
    // play no part, so a mirrored ancestor does not alter the result.
    for (const Transform* t = parent; t != nullptr && budget-- > 0; t = t->GetParent())
        rotation = QuaternionMultiply(t->m_LocalRotation, rotation);
    return rotation;
}

// Yields what GetPosition and GetRotation would, with a single walk up the chain for both.
void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    int budget = GetLiveTransformCount();
    for (const Transform* t = GetParent(); t != nullptr && budget-- > 0; t = t->GetParent())
    {
        position = RotateVectorByQuat(t->m_LocalRotation, Scale(position, t->m_LocalScale)) + t->m_LocalPosition;
        rotation = QuaternionMultiply(t->m_LocalRotation, rotation);
    }
}

// Only stores the value; marking dirty and notifying are left to the callers, which differ in
// whether they do so.
void Transform::SetLocalPositionFromWorld(const Vector3f& position)
{
    Transform* parent = GetParent();
    m_LocalPosition = parent != nullptr ? parent->InverseTransformPoint(position) : position;
}

void Transform::SetLocalRotationFromWorld(const Quaternionf& rotation, bool normalize)
{
    Transform* parent = GetParent();
    // Takes the parent's world rotation off the wanted one. With the parent turned 90 degrees
    // about y and a wanted 120 about y, the local rotation is 30 about y.
    const Quaternionf local = parent != nullptr ? QuaternionMultiply(Conjugate(parent->GetRotation()), rotation) : rotation;
    m_LocalRotation = normalize ? NormalizeQuaternionSafe(local) : local;
}

void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPositionFromWorld(position);
    SetDirty();
    SendTransformChanged(kPositionChanged);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SetLocalRotationFromWorld(rotation, true);
    SetDirty();
    SendTransformChanged(kRotationChanged);
}

// Stores the converted rotation with whatever length it has, so the caller answers for its being
// of unit length.
void Transform::SetRotationNoNormalize(const Quaternionf& rotation)
{
    SetLocalRotationFromWorld(rotation, false);
    SetDirty();
    SendTransformChanged(kRotationChanged);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetLocalPositionFromWorld(position);
    SetLocalRotationFromWorld(rotation, true);
    SetDirty();
    // One combined mask after both values are stored: a handler never meets the new position with
    // the old rotation.
    SendTransformChanged(kPositionAndRotationChanged);
}

// Neither marks the object dirty nor sends a message, so a caller that needs either has to see to
// it.
void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    SetLocalPositionFromWorld(position);
    SetLocalRotationFromWorld(rotation, true);
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    SetLocalPositionFromWorld(position);
}

// Begins with this transform's own values, since the point lies in its local space; GetPosition
// starts one level higher. The point (0, 0, 0) therefore yields the world position.
Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f result = RotateVectorByQuat(m_LocalRotation, Scale(point, m_LocalScale)) + m_LocalPosition;
    int budget = GetLiveTransformCount();
    for (const Transform* t = GetParent(); t != nullptr && budget-- > 0; t = t->GetParent())
        result = RotateVectorByQuat(t->m_LocalRotation, Scale(result, t->m_LocalScale)) + t->m_LocalPosition;
    return result;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    // The root is undone first.
    const AncestorChain chain(*this);
    Vector3f result = point;
    for (std::size_t i = chain.Size(); i-- > 0;)
    {
        const Transform& t = chain[i];
        // Undoes the position, then the rotation, then the scale, the reverse of TransformPoint.
        // For a root at (5, 0, 0) with scale 2, the world point (7, 0, 0) becomes (7 - 5) / 2, so
        // (1, 0, 0).
        result = RotateVectorByQuat(Conjugate(t.m_LocalRotation), result - t.m_LocalPosition);
        if (t.m_InternalScaleClass != ScaleClassUnit)
            result = Scale(result, ReciprocalSafe(t.m_LocalScale));
    }
    return result;
}

// Applies the rotation alone, so position and scale have no influence and the vector keeps its
// length.
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

void Transform::RotateAroundLocal(const Vector3f& axis, float angle)
{
    // An axis shorter than about 0.003 gives no dependable direction; the call then changes
    // nothing and sends nothing.
    if (SquaredLength(axis) <= 0.00001f)
        return;
    RotateAroundLocalNormalized(NormalizeVector3(axis), angle);
}

// Expects an axis of unit length and an angle in radians. Half a turn about y has half = pi / 2,
// which gives q = (0, 1, 0, 0).
void Transform::RotateAroundLocalNormalized(const Vector3f& axis, float angle)
{
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    const Quaternionf q{axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
    // With q on the left the turn follows the present local rotation, so the axis is taken in the
    // parent's space.
    const Quaternionf rotated = QuaternionMultiply(q, m_LocalRotation);
    // Dividing by the length keeps rounding errors from building up over many small turns.
    m_LocalRotation = rotated / Magnitude(rotated);
    SetDirty();
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAroundWorldAxis(const Vector3f& axis, float angle)
{
    // The world axis is brought into this transform's own space, and the turn is then multiplied
    // on the right. For a world rotation W, W * turn(inverse(W) * axis) equals turn(axis) * W,
    // which is the turn about the world axis.
    Vector3f local = RotateVectorByQuat(Conjugate(GetRotation()), axis);
    if (SquaredLength(local) <= 0.00001f)
        return;
    local = NormalizeVector3(local);
    const Quaternionf rotated = QuaternionMultiply(m_LocalRotation, AxisAngleToQuaternion(local, angle));
    m_LocalRotation = rotated / Magnitude(rotated);
    SetDirty();
    SendTransformChanged(kRotationChanged);
}

// Keeps only the diagonal. A rotated child below a non-uniformly scaled parent also has shear in
// the other entries, which three numbers cannot hold.
Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f scale = GetWorldScale();
    return {scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2)};
}

// Returns the scale class bits of the whole chain along with the matrix, so that a caller can tell
// whether any scale is in it.
int Transform::CalculateLocalToWorldMatrix(Matrix4x4f& out) const
{
    LocalMatrix(*this, out);
    int classes = m_InternalScaleClass;
    int budget = GetLiveTransformCount();
    for (const Transform* t = GetParent(); t != nullptr && budget-- > 0; t = t->GetParent())
    {
        classes |= t->m_InternalScaleClass;
        Matrix4x4f ancestor;
        LocalMatrix(*t, ancestor);
        Matrix4x4f product;
        // The ancestor is the left factor, as it is applied last. The product needs a matrix of
        // its own because out is still being read as a factor.
        MultiplyMatrices4x4(product, ancestor, out);
        out = product;
    }
    return ResolveMirroredBit(classes);
}

// Tells whether the links from here up to cachedAncestor can be followed without resolving a slot,
// and so without loading anything. An unresolved slot on the way answers false.
bool Transform::HasCachedParentChain(const Transform* cachedAncestor) const
{
    // The links CalculateLocalToWorldMatrix follows, within the same budget.
    int budget = GetLiveTransformCount();
    for (const Transform* t = this; t != cachedAncestor;)
    {
        if (!t->m_Father.IsResolved())
            return false;
        const Transform* parent = t->m_Father.GetResolved();
        // A chain that ends, or a budget that runs out, before cachedAncestor is met also answers
        // true: no unresolved link was found on the way.
        if (parent == nullptr || budget-- <= 0)
            return true;
        t = parent;
    }
    return true;
}

// The scales of the ancestors still shift the position, but the matrix axes carry none. The
// returned class bits tell the caller what kind of scale was left out.
int Transform::CalculateTRMatrixAndScaleType(Matrix4x4f& out) const
{
    Vector3f position = m_LocalPosition;
    Quaternionf rotation = m_LocalRotation;
    int classes = m_InternalScaleClass;
    int budget = GetLiveTransformCount();
    for (const Transform* t = GetParent(); t != nullptr && budget-- > 0; t = t->GetParent())
    {
        position = RotateVectorByQuat(t->m_LocalRotation, Scale(position, t->m_LocalScale)) + t->m_LocalPosition;
        rotation = QuaternionMultiply(t->m_LocalRotation, rotation);
        classes |= t->m_InternalScaleClass;
    }
    out.SetTR(position, rotation);
    return ResolveMirroredBit(classes);
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    // Each level's inverse is applied after its parent's: built from the root down.
    const AncestorChain chain(*this);
    Matrix4x4f result;
    for (std::size_t i = chain.Size(); i-- > 0;)
    {
        const Transform& t = chain[i];
        Matrix4x4f local;
        local.SetTRInverse(t.m_LocalPosition, t.m_LocalRotation);
        // The inverse of T * R * S is inverse(S) * inverse(T * R), so the reciprocal scale is the
        // left factor.
        if (t.m_InternalScaleClass != ScaleClassUnit)
        {
            Matrix4x4f scale;
            scale.SetScale(ReciprocalSafe(t.m_LocalScale));
            Matrix4x4f scaled;
            MultiplyMatrices4x4(scaled, scale, local);
            local = scaled;
        }
        // The first turn handles the root: result holds nothing yet, and there is no parent's
        // inverse to combine with.
        if (i + 1 == chain.Size())
            result = local;
        else
        {
            Matrix4x4f product;
            MultiplyMatrices4x4(product, local, result);
            result = product;
        }
    }
    return result;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f result;
    result.SetTR(position, rotation);
    return result;
}

// Inverts only the world position and rotation, so points transformed by it keep their distances.
Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f result;
    result.SetTRInverse(position, rotation);
    return result;
}

// Multiplying the full matrix by the inverse of its unscaled counterpart cancels rotation and
// position, leaving the scale together with any shear.
int Transform::GetWorldScaleMatrix(Matrix4x4f& out) const
{
    Matrix4x4f localToWorld;
    const int classes = CalculateLocalToWorldMatrix(localToWorld);
    // ClassifyScale never sets the mirrored bit without the non-uniform one, so these two bits
    // cover every scaled chain.
    if (classes & (ScaleClassUniform | ScaleClassNonUniform))
    {
        Matrix4x4f inverse = GetWorldToLocalMatrixNoScale();
        MultiplyMatrices4x4(out, inverse, localToWorld);
        // Both factors share the same world position, so this part cancels except for rounding,
        // which is removed here.
        out[12] = 0.0f;
        out[13] = 0.0f;
        out[14] = 0.0f;
    }
    else
        out.SetIdentity();
    return classes;
}

// Builds R0 * S0 * R1 * S1 and so on from the root down. Keeping the factors in this order
// preserves shear, which one rotation and one scale could not express.
Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    const AncestorChain chain(*this);
    Matrix3x3f result;
    for (std::size_t i = chain.Size(); i-- > 0;)
    {
        const Transform& t = chain[i];
        Matrix3x3f rotation;
        QuaternionToMatrix3x3(t.m_LocalRotation, rotation);
        Matrix3x3f scale;
        scale.SetScale(t.m_LocalScale);
        if (i + 1 == chain.Size())
            result = rotation;
        else
            result.MultiplyInPlace(rotation);
        result.MultiplyInPlace(scale);
    }
    return result;
}

// Takes the world rotation off the combined product. With no rotations in the chain, a scale of 2
// below a parent's scale of 3 shows as 6 on the diagonal.
Matrix3x3f Transform::GetWorldScale() const
{
    Matrix3x3f result;
    QuaternionToMatrix3x3(Conjugate(GetRotation()), result);
    result.MultiplyInPlace(GetWorldRotationAndScale());
    return result;
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& rotationAndScale)
{
    // With the own scale at one, the product below holds just what the ancestors and the own
    // rotation contribute, and removing that from the target leaves the own scale. Below a parent
    // of scale 2, a target of 6 without rotations gives 6 / 2 = 3.
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    // A singular matrix inverts to the zero matrix.
    inverse.Invert();
    inverse.MultiplyInPlace(rotationAndScale);
    // The local scale has room for the diagonal only; shear in the target is dropped.
    m_LocalScale = {inverse.Get(0, 0), inverse.Get(1, 1), inverse.Get(2, 2)};
    ClassifyOwnScale();
    SetDirty();
    SendTransformChanged(kAllTransformChanged);
}

// Joined class bits cannot show that two mirrorings cancel, so the signs of the world scale are
// counted. Two levels with -1 on x give +1, no negative axis, and the bit is cleared. Two negative
// axes amount to a rotation by half a turn, which is no mirroring either.
int Transform::ResolveMirroredBit(int classes) const
{
    // The world scale is worked out only if some level had the bit, which spares ordinary chains
    // the extra walks.
    if ((classes & ScaleClassMirrored) == 0)
        return classes;
    const Matrix3x3f scale = GetWorldScale();
    const int negative = (scale.Get(0, 0) < 0.0f) + (scale.Get(1, 1) < 0.0f) + (scale.Get(2, 2) < 0.0f);
    if (negative % 2 == 0)
        classes &= ~ScaleClassMirrored;
    return classes;
}

// Keeps the world position and rotation, and the world scale as far as a local scale can express
// it. Null makes this transform a root. False means that parent is this transform or lies below
// it, with nothing changed; true is also returned when a handler destroyed this transform midway.
bool Transform::SetParent(Transform* parent)
{
    int budget = GetLiveTransformCount();
    for (const Transform* t = parent; t != nullptr && budget-- > 0; t = t->GetParent())
    {
        if (t == this)
            return false;
    }

    // Read before any link changes, since these values are computed through the old chain of
    // fathers.
    const Vector3f position = GetPosition();
    const Quaternionf rotation = GetRotation();
    const Matrix3x3f rotationAndScale = GetWorldRotationAndScale();

    if (Transform* oldParent = GetParent())
    {
        // A parent that lists no children (damaged data) gets no vector made here.
        if (!oldParent->m_Children.empty())
        {
            const std::int32_t instanceID = GetInstanceID();
            TransformChildren& siblings = oldParent->EditChildren();
            // A slot may hold an ID or an address, so Names is given both to compare with.
            const auto listed = std::find_if(siblings.begin(), siblings.end(),
                                             [this, instanceID](const LazyObjectPtr<Transform>& slot)
                                             { return slot.Names(this, instanceID); });
            if (listed != siblings.end())
                siblings.erase(listed);
        }
        oldParent->SetDirty();
    }
    if (parent != nullptr)
    {
        parent->EditChildren().push_back(LazyObjectPtr<Transform>(this));
        parent->SetDirty();
        // Each of the two may now have its address in a slot of the other, so both are marked for
        // the clean-up on destruction.
        m_PointerHandedOut = true;
        parent->m_PointerHandedOut = true;
    }
    // Set after the old parent has been dealt with, which GetParent finds through this slot, and
    // before the setters below, which convert into the new parent's space.
    m_Father.SetObject(parent);

    // Each step notifies, and a handler may destroy this transform.
    const std::int32_t instanceID = GetInstanceID();
    // The rotation has to precede the scale: SetWorldRotationAndScale works the scale out from the
    // local rotation already in place.
    SetRotation(rotation);
    if (!IsStillAlive(this, instanceID))
        return true;
    SetPosition(position);
    if (!IsStillAlive(this, instanceID))
        return true;
    SetWorldRotationAndScale(rotationAndScale);
    if (!IsStillAlive(this, instanceID))
        return true;
    SetDirty();
    return true;
}

Transform& Transform::GetRoot()
{
    Transform* root = this;
    int budget = GetLiveTransformCount();
    for (Transform* parent = GetParent(); parent != nullptr && budget-- > 0; parent = parent->GetParent())
        root = parent;
    return *root;
}

// Any depth counts, and a transform counts as a child of itself.
bool Transform::IsChildOf(const Transform* transform) const
{
    if (transform == nullptr)
        return false;
    int budget = GetLiveTransformCount();
    for (const Transform* t = this; t != nullptr && budget-- > 0; t = t->GetParent())
    {
        if (t == transform)
            return true;
    }
    return false;
}

int Transform::GetDepth() const
{
    int depth = 0;
    int budget = GetLiveTransformCount();
    for (const Transform* t = GetParent(); t != nullptr && budget-- > 0; t = t->GetParent())
        ++depth;
    return depth;
}

// Null stands for an index out of range as well as for a child that cannot be resolved.
Transform* Transform::GetChild(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Children.size())
        return nullptr;
    return ResolveChildAt(static_cast<std::size_t>(index));
}

namespace
{
// Walks a relative path from start. A path, or the rest of one, that begins with "/"
// is absolute and independent of where the walk stands: it is handed back in
// absoluteRest instead of being searched here, so that no search nests in another.
Transform* WalkRelativePath(Transform* start, const char* path, const char** absoluteRest)
{
    Transform* current = start;
    const char* rest = path;
    for (;;)
    {
        // Tested on every turn, not just at the start: in "a//b" the rest after "a" is "/b", which
        // is absolute.
        if (rest[0] == '/')
        {
            *absoluteRest = rest;
            return nullptr;
        }
        // The third character is checked so that a name such as "..x" is not taken for a step to
        // the parent.
        if (rest[0] == '.' && rest[1] == '.' && (rest[2] == '/' || rest[2] == '\0'))
        {
            Transform* parent = current->GetParent();
            if (rest[2] == '\0' || parent == nullptr)
                return parent;
            current = parent;
            rest += 3;
            continue;
        }
        const char* end = std::strchr(rest, '/');
        // An empty path or a trailing slash leaves a component of length 0, which matches only a
        // child whose name is empty.
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - rest) : std::strlen(rest);
        Transform* match = nullptr;
        for (int i = 0; i < current->GetChildCount() && match == nullptr; ++i)
        {
            Transform* child = current->GetChild(i);
            if (child == nullptr)
                continue;
            const char* name = child->GetName();
            // The component ends at a slash and not at a terminator, so the lengths are compared
            // before the characters.
            if (std::strlen(name) == length && std::memcmp(name, rest, length) == 0)
                match = child;
        }
        // Later children of the same name are not tried.
        if (match == nullptr || end == nullptr)
            return match;
        current = match;
        rest = end + 1;
    }
}

bool NameIsFirstComponent(const char* name, const char* path, std::size_t componentLength)
{
    return std::strlen(name) == componentLength && std::memcmp(name, path, componentLength) == 0;
}
} // namespace

// A path that begins with "/" ignores this transform and searches the active game objects instead.
Transform* Transform::FindRelative(const char* path)
{
    const char* absoluteRest = nullptr;
    Transform* found = WalkRelativePath(this, path, &absoluteRest);
    if (absoluteRest != nullptr)
        return FindTransformByAbsolutePath(absoluteRest);
    return found;
}

Transform* QueryTransform(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// "/Car/Wheel" accepts only a root named Car, whereas "Car/Wheel" accepts a Car at any depth. Game
// objects that are not active are passed over as starting points, though the walk below them does
// not ask.
Transform* FindTransformByAbsolutePath(const char* path)
{
    for (;;)
    {
        const bool rooted = path[0] == '/';
        if (rooted)
            ++path;
        // An empty path, or "/" alone, names nothing.
        if (path[0] == '\0')
            return nullptr;
        const char* end = std::strchr(path, '/');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - path) : std::strlen(path);
        const char* rest = end != nullptr ? end + 1 : path + length;

        // Every successful walk passes the same point of the path: where one candidate's
        // walk reaches an absolute rest, that rest's search decides the result.
        const char* absoluteRest = nullptr;
        const ActiveGameObjectLists lists = GameObject::GetActiveGameObjectLists();
        for (List<GameObject>* list : {lists.tagged, lists.untagged})
        {
            for (GameObject& gameObject : *list)
            {
                if (!NameIsFirstComponent(gameObject.GetName(), path, length))
                    continue;
                Transform* transform = gameObject.QueryComponent<Transform>();
                if (transform == nullptr || (rooted && transform->GetParent() != nullptr))
                    continue;
                if (rest[0] == '\0')
                {
                    if (gameObject.IsActive())
                        return transform;
                    continue;
                }
                if (!gameObject.IsActive())
                    continue;
                // If the walk fails, the next game object of the same name gets its turn, unlike
                // children of the same name inside the walk.
                Transform* found = WalkRelativePath(transform, rest, &absoluteRest);
                if (found != nullptr)
                    return found;
                if (absoluteRest != nullptr)
                    break;
            }
            if (absoluteRest != nullptr)
                break;
        }
        if (absoluteRest == nullptr)
            return nullptr;
        // The search starts over in this loop rather than by recursion, so many "//" in a path do
        // not deepen the stack. The rest is shorter each time, so the loop ends.
        path = absoluteRest;
    }
}

// Handlers run in here, so on return this transform may be gone; a caller that goes on using it
// must check its ID first.
void Transform::SendTransformChanged(int mask)
{
    // Most transforms that scripts move each frame have no children: no walk to set up.
    if (m_Children.empty())
    {
        DeliverTransformChanged(*this, mask);
        return;
    }
    // A SetLocalRotation reaches this transform as kRotationChanged and its descendants as
    // kRotationChanged | kPositionChanged.
    WalkHierarchy(*this, [mask](Transform& transform, bool isRoot) {
        // A change of a parent always moves its children.
        DeliverTransformChanged(transform, isRoot ? mask : (mask | kPositionChanged));
    });
}

// Goes to every game object in the subtree without the mask test that DeliverTransformChanged
// makes.
void Transform::SendMessageToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    WalkHierarchy(*this, [&message, &data](Transform& transform, bool) {
        if (GameObject* gameObject = transform.GetGameObject())
            gameObject->SendMessageToComponents(message, data);
    });
}

// Turns the stored ID into a pointer, loading the father if need be, and caches the pointer only
// when the link is mutual.
Transform* Transform::ResolveFather() const
{
    const std::uintptr_t value = m_Father.GetSlotValue();
    const std::int32_t instanceID = m_Father.GetInstanceID();
    Transform* father = instanceID != 0 ? dynamic_instanceID_cast<Transform>(instanceID) : nullptr;
    // Loading may have run code that rewrote the slot; then that code's value stands.
    if (m_Father.GetSlotValue() != value)
        return father;
    // A father that cannot be found clears the slot, which ends further attempts. One that does
    // not list this transform is returned but not cached: on destruction it finds the slots to
    // reset through its child list, so it would miss this one.
    if (father == nullptr)
        m_Father.SetObject(nullptr);
    else if (father->ListsChild(this))
    {
        m_Father.SetObject(father);
        father->m_PointerHandedOut = true;
    }
    return father;
}

// The index must be in range on entry. The pointer is cached only if the child names this father,
// because a dying child finds the list that holds its address through its own father slot.
Transform* Transform::ResolveChildAt(std::size_t index)
{
    LazyObjectPtr<Transform>& slot = m_Children[index];
    if (slot.IsResolved())
        return slot.Get();
    const std::uintptr_t value = slot.GetSlotValue();
    const std::int32_t instanceID = slot.GetInstanceID();
    Transform* child = instanceID != 0 ? dynamic_instanceID_cast<Transform>(instanceID) : nullptr;
    // Loading may have changed or reallocated the list, leaving the reference taken above
    // dangling. The slot is therefore reached by index again and written only if its value is
    // unchanged.
    if (index >= m_Children.size() || m_Children[index].GetSlotValue() != value)
        return child;
    if (child == nullptr)
        m_Children[index].SetObject(nullptr);
    else if (child->NamesFather(this))
    {
        m_Children[index].SetObject(child);
        child->m_PointerHandedOut = true;
    }
    return child;
}

bool Transform::ListsChild(const Transform* child) const
{
    // A loaded hierarchy asks about the children in their order, each child more than
    // once: the search starts at the one found last and wraps around, so a father of n
    // children is not searched n times from the front.
    const std::int32_t instanceID = child->GetInstanceID();
    const std::size_t count = m_Children.size();
    // A position remembered from a longer list falls back to the front.
    std::size_t index = m_ListedChildFinger < count ? m_ListedChildFinger : 0;
    for (std::size_t looked = 0; looked < count; ++looked)
    {
        if (m_Children[index].Names(child, instanceID))
        {
            m_ListedChildFinger = static_cast<std::uint32_t>(index);
            return true;
        }
        // With four children and a start at 2, the order is 2, 3, 0, 1.
        index = index + 1 == count ? 0 : index + 1;
    }
    return false;
}

// Answers without loading anything: a resolved slot is compared by address, an unresolved one by
// instance ID.
bool Transform::NamesFather(const Transform* father) const
{
    if (father == nullptr)
        return false;
    if (m_Father.IsResolved())
        return m_Father.GetSlotValue() == reinterpret_cast<std::uintptr_t>(father);
    const std::int32_t instanceID = m_Father.GetInstanceID();
    // ID 0 never matches, or an empty slot would seem to name a father that has no ID.
    return instanceID != 0 && instanceID == father->GetInstanceID();
}

// Yields the transform behind a slot only if it is in memory already, so that teardown does not
// load objects merely to unlink them.
Transform* Transform::FindLoadedTransform(const LazyObjectPtr<Transform>& slot)
{
    if (slot.IsResolved())
        return slot.Get();
    const std::int32_t instanceID = slot.GetInstanceID();
    if (instanceID == 0)
        return nullptr;
    // Destructors and reads may run off the main thread, so the lookup takes the lock.
    Object* object = FindLoadedObjectByInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(kClassID))
        return nullptr;
    return static_cast<Transform*>(object);
}

void Transform::ForgetChildrenPointers()
{
    if (!m_PointerHandedOut)
        return;
    const std::uintptr_t self = reinterpret_cast<std::uintptr_t>(this);
    for (const LazyObjectPtr<Transform>& slot : m_Children)
    {
        Transform* child = FindLoadedTransform(slot);
        // Only a slot with this very address is turned back into an ID; a child that has since
        // moved to another father keeps its new link.
        if (child != nullptr && child->m_Father.GetSlotValue() == self)
            child->m_Father.SetInstanceID(GetInstanceID());
    }
}

void Transform::ForgetHierarchyPointers()
{
    if (!m_PointerHandedOut)
        return;
    ForgetChildrenPointers();
    const std::uintptr_t self = reinterpret_cast<std::uintptr_t>(this);
    // The same in the other direction: the father's entry for this transform goes back to the ID
    // and keeps its place among the siblings.
    if (Transform* father = FindLoadedTransform(m_Father))
    {
        for (LazyObjectPtr<Transform>& slot : father->m_Children)
        {
            if (slot.GetSlotValue() == self)
                slot.SetInstanceID(GetInstanceID());
        }
    }
}

void Transform::RemoveFromParent()
{
    Transform* father = FindLoadedTransform(m_Father);
    if (father == nullptr)
        return;
    const std::int32_t instanceID = GetInstanceID();
    // Removes every entry that names this transform, where SetParent takes out just the first.
    if (!father->m_Children.empty())
        std::erase_if(father->EditChildren(),
                      [this, instanceID](const LazyObjectPtr<Transform>& slot) { return slot.Names(this, instanceID); });
    father->SetDirty();
    m_Father.SetObject(nullptr);
}

void Transform::DestroyDescendants()
{
    if (m_Children.empty())
        return;
    // The game objects below in depth-first order (first child first). Destroyed in
    // reverse, every game object goes after everything below it and the last child's
    // subtree first, so no destruction nests in another. A child whose game object is
    // persistent keeps its transform, so nothing below it is taken.
    struct Doomed
    {
        GameObject* gameObject;
        std::int32_t instanceID;
    };
    std::vector<Doomed> order;
    InlineStack<Transform*, 16> pending;
    const auto pushChildren = [&pending](Transform& node) {
        for (std::size_t i = node.m_Children.size(); i-- > 0;)
        {
            Transform* child = FindLoadedTransform(node.m_Children[i]);
            // A child that names another father belongs to that one's subtree and must outlive
            // this destruction.
            if (child != nullptr && child->NamesFather(&node))
                pending.Push(child);
        }
    };
    pushChildren(*this);
    int budget = GetLiveTransformCount();
    while (!pending.Empty() && budget-- > 0)
    {
        Transform* node = pending.Pop();
        GameObject* gameObject = node->FindLoadedGameObject();
        // Without a loaded game object there is nothing to destroy, and the children below are not
        // looked at either.
        if (gameObject == nullptr)
            continue;
        order.push_back(Doomed{gameObject, gameObject->GetInstanceID()});
        if (!gameObject->IsPersistent())
            pushChildren(*node);
    }
    // With children A and C, and B below A, the order is A, B, C and the destruction runs C, B, A.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        // Destroying one game object may already have taken a later one along, so each is looked
        // up by the ID saved beforehand.
        if (IsStillAlive(it->gameObject, it->instanceID))
            DestroySingleObjectUnlocked(it->gameObject);
    }
}

// Installs the links just as the data has them, without entering this transform in the other
// side's slots. The children passed in are moved from, so the caller must not rely on their
// contents afterwards.
void Transform::ReplaceHierarchyFromData(TransformChildren& children, LazyObjectPtr<Transform>& father)
{
    // Has to come first: the slots that hold this address are found through the old children and
    // the old father.
    ForgetHierarchyPointers();
    if (children.empty())
        m_Children.Reset();
    else
        EditChildren() = std::move(children);
    m_Father = father;
}

// Compares instance IDs, so it does not matter whether a slot is resolved. The same children in
// another order count as a difference.
bool Transform::HierarchyDiffers(const TransformChildren& children, const LazyObjectPtr<Transform>& father) const
{
    if (father.GetInstanceID() != m_Father.GetInstanceID() || children.size() != m_Children.size())
        return true;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        if (children[i].GetInstanceID() != m_Children[i].GetInstanceID())
            return true;
    }
    return false;
}

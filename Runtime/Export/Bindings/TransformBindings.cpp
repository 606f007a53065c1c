// QuarnEngine.Transform.

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Returns a reference because a wrapper without a native transform raises instead of returning.
// The bindings below therefore use the result without a null check.
Transform& ThisTransform(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Transform>(self);
}

// Compares addresses only and never reads through the reference, so it may be asked about a
// transform that has since been destroyed. The ID must have been read while the transform was
// alive. Comparing the address as well rules out a different object found under that ID.
bool IsStillAlive(const Transform& transform, std::int32_t instanceID)
{
    return FindLoadedObjectByInstanceIDUnlocked(instanceID) == &transform;
}
} // namespace

namespace script_bindings
{
Vector3f Transform_get_position(MonoObject* self)
{
    return ThisTransform(self).GetPosition();
}

void Transform_set_position(MonoObject* self, Vector3f value)
{
    ThisTransform(self).SetPosition(value);
}

Vector3f Transform_get_localPosition(MonoObject* self)
{
    return ThisTransform(self).GetLocalPosition();
}

void Transform_set_localPosition(MonoObject* self, Vector3f value)
{
    ThisTransform(self).SetLocalPosition(value);
}

Vector3f Transform_get_localEulerAngles(MonoObject* self)
{
    return ThisTransform(self).GetLocalEulerAngles();
}

void Transform_set_localEulerAngles(MonoObject* self, Vector3f value)
{
    ThisTransform(self).SetLocalEulerAngles(value);
}

Quaternionf Transform_get_rotation(MonoObject* self)
{
    return ThisTransform(self).GetRotation();
}

void Transform_set_rotation(MonoObject* self, Quaternionf value)
{
    ThisTransform(self).SetRotation(value);
}

Quaternionf Transform_get_localRotation(MonoObject* self)
{
    return ThisTransform(self).GetLocalRotation();
}

void Transform_set_localRotation(MonoObject* self, Quaternionf value)
{
    ThisTransform(self).SetLocalRotation(value);
}

Vector3f Transform_get_localScale(MonoObject* self)
{
    return ThisTransform(self).GetLocalScale();
}

void Transform_set_localScale(MonoObject* self, Vector3f value)
{
    ThisTransform(self).SetLocalScale(value);
}

Vector3f Transform_get_lossyScale(MonoObject* self)
{
    return ThisTransform(self).GetWorldScaleLossy();
}

MonoObject* Transform_get_parent(MonoObject* self)
{
    return GetScriptWrapper(ThisTransform(self).GetParent());
}

void Transform_set_parent(MonoObject* self, MonoObject* value)
{
    // A null or destroyed parent detaches.
    Transform* parent = ScriptWrapperToNativeOrNull<Transform>(value);
    // Resolved after the parent but before anything changes, so a destroyed self raises with the
    // hierarchy untouched.
    ThisTransform(self).SetParent(parent);
}

Matrix4x4f Transform_get_worldToLocalMatrix(MonoObject* self)
{
    return ThisTransform(self).GetWorldToLocalMatrix();
}

Matrix4x4f Transform_get_localToWorldMatrix(MonoObject* self)
{
    Matrix4x4f matrix;
    // Fills the matrix through its reference parameter; whatever the call returns besides is not
    // needed here.
    ThisTransform(self).GetLocalToWorldMatrixAndType(matrix);
    return matrix;
}

// Tries a rotation built from the direction and the up vector, and falls back to a plain
// forward-to-direction turn when that fails. From the origin towards (0, 5, 0) with up (0, 1, 0),
// the two vectors are parallel and fix no sideways axis; the fallback scales the direction to (0,
// 1, 0) and turns (0, 0, 1) onto it, a quarter turn about the x axis.
void Transform_LookAt(MonoObject* self, Vector3f worldPosition, Vector3f worldUp)
{
    const Vector3f direction = worldPosition - ThisTransform(self).GetPosition();
    // Only a starting value: it is applied solely when the call below reports success.
    Quaternionf rotation = Quaternionf::identity;
    if (LookRotationToQuaternion(direction, worldUp, rotation))
    {
        ThisTransform(self).SetRotation(rotation);
        return;
    }
    // Looking along the up vector: turn the forward axis onto the direction instead.
    const float length = Magnitude(direction);
    // A target practically at the transform's own position gives no direction, so the rotation
    // stays as it was. The check also keeps the division by length below away from zero.
    if (length <= 0.00001f)
        return;
    Matrix3x3f matrix;
    // worldUp plays no part in this branch, so the roll around the new forward axis is simply what
    // the turn from +z leaves.
    FromToRotationMatrix(Vector3f{0.0f, 0.0f, 1.0f}, direction / length, matrix);
    ThisTransform(self).SetRotation(Matrix3x3ToQuaternion(matrix));
}

Vector3f Transform_TransformDirection(MonoObject* self, Vector3f direction)
{
    return ThisTransform(self).TransformDirection(direction);
}

Vector3f Transform_InverseTransformDirection(MonoObject* self, Vector3f direction)
{
    return ThisTransform(self).InverseTransformDirection(direction);
}

Vector3f Transform_TransformPoint(MonoObject* self, Vector3f position)
{
    return ThisTransform(self).TransformPoint(position);
}

Vector3f Transform_InverseTransformPoint(MonoObject* self, Vector3f position)
{
    return ThisTransform(self).InverseTransformPoint(position);
}

MonoObject* Transform_get_root(MonoObject* self)
{
    // GetRoot returns a reference, so unlike the parent there is no null case here.
    return GetScriptWrapper(&ThisTransform(self).GetRoot());
}

std::int32_t Transform_get_childCount(MonoObject* self)
{
    return ThisTransform(self).GetChildCount();
}

MonoObject* Transform_GetChild(MonoObject* self, std::int32_t index)
{
    Transform& transform = ThisTransform(self);
    // With three children, indices 0 to 2 pass while -1 and 3 raise. Nothing returns after the
    // raise, so the code counts on it not coming back.
    if (index < 0 || index >= transform.GetChildCount())
        RaiseEngineException("Transform child out of bounds");
    return GetScriptWrapper(transform.GetChild(index));
}

// Removes the child in slot 0 until none is left, instead of walking indices, because each
// detached child shrinks the list. Changing a parent can run handlers that alter the list or
// destroy this very transform, so both are checked anew around every step.
void Transform_DetachChildren(MonoObject* self)
{
    Transform& transform = ThisTransform(self);
    // Read up front, since a destroyed transform can no longer be asked for its ID.
    const std::int32_t instanceID = transform.GetInstanceID();
    // The liveness test has to come first: GetChildCount on a destroyed transform would read freed
    // memory.
    while (IsStillAlive(transform, instanceID) && transform.GetChildCount() > 0)
    {
        // Measures progress for the check at the end of the round. Going from 3 to 2 continues; if
        // a handler adds one back, the count is 3 again and the loop stops with children still
        // attached.
        const int before = transform.GetChildCount();
        Transform* child = transform.GetChild(0);
        if (child != nullptr && child->GetParent() == &transform)
            child->SetParent(nullptr);
        else
        {
            // A slot that names no loadable transform, or one that belongs to another
            // parent, would never leave the list through the child: the consistency
            // check drops such slots.
            transform.CheckConsistency();
        }
        // Parent-change handlers may add children back; stop rather than run forever.
        if (IsStillAlive(transform, instanceID) && transform.GetChildCount() >= before)
            break;
    }
}

MonoObject* Transform_Find(MonoObject* self, MonoString* name)
{
    Transform& transform = ThisTransform(self);
    // The temporary string lives until the end of this full expression, which covers the whole
    // search.
    return GetScriptWrapper(transform.FindRelative(ScriptStringToStdString(name).c_str()));
}

ScriptBool Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    // A null or destroyed parent raises rather than answering false, and it is checked before
    // self.
    Transform& required = ScriptWrapperToNativeOrRaise<Transform>(parent);
    return ToScriptBool(ThisTransform(self).IsChildOf(&required));
}

void Transform_RotateAround(MonoObject* self, Vector3f axis, float angle)
{
    ThisTransform(self).RotateAroundWorldAxis(axis, angle);
}

void Transform_RotateAroundLocal(MonoObject* self, Vector3f axis, float angle)
{
    ThisTransform(self).RotateAroundLocal(axis, angle);
}
} // namespace script_bindings

// QuarnEngine.AnimationCurve: a handle object whose first field points to the native
// float curve it owns, made by Init and freed by Cleanup from the finalizer.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/ScriptCurveHandle.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"

#include <algorithm>

namespace
{
// The managed class keeps the curve from Init to Cleanup, but both are public methods: a
// script that called Cleanup itself gets NullReferenceException instead of a crash.
AnimationCurve& CurveOrRaise(MonoObject* self)
{
    AnimationCurve* curve = ScriptCurveNativeOrNull(self);
    if (curve == nullptr)
        RaiseNullReference();
    return *curve;
}

// Key indexes outside [0, count - 1] raise IndexOutOfRangeException with an empty message.
void CheckKeyIndexOrRaise(const AnimationCurve& curve, int index)
{
    if (index < 0 || index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeFormatted("%s", "");
}

// The whole key list from a managed array, sorted by time; keys of equal time keep their
// array order.
void ReplaceKeys(AnimationCurve& curve, MonoArray* keys)
{
    const std::uint32_t count = ScriptArrayLength(keys);
    AnimationCurve::KeyframeContainer& stored = curve.GetKeysForEditing();
    if (count == 0)
        stored.clear();
    else
    {
        const Keyframe* first = ScriptArrayElements<Keyframe>(keys);
        stored.assign(first, first + count);
    }
    curve.InvalidateCache();
    std::stable_sort(stored.begin(), stored.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    curve.InvalidateCache();
}

MonoClass* KeyframeClass()
{
    return CachedManagedClass(&ManagedClassCache::keyframe);
}
} // namespace

MonoObject* NewScriptCurveCopy(const AnimationCurve& curve)
{
    MonoObject* wrapper = mono_object_new(mono_domain_get(), CachedManagedClass(&ManagedClassCache::animationCurve));
    if (wrapper != nullptr)
        SetScriptCurveNative(wrapper, new AnimationCurve(curve));
    return wrapper;
}

namespace script_bindings
{
void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    // A second Init replaces the curve rather than leak the first.
    delete ScriptCurveNativeOrNull(self);
    AnimationCurve* curve = new AnimationCurve();
    SetScriptCurveNative(self, curve);
    if (keys != nullptr)
        ReplaceKeys(*curve, keys);
}

void AnimationCurve_Cleanup(MonoObject* self)
{
    AnimationCurve* curve = ScriptCurveNativeOrNull(self);
    if (curve == nullptr)
        return;
    // Cleared first, so a curve is freed once however often Cleanup runs.
    SetScriptCurveNative(self, nullptr);
    delete curve;
}

float AnimationCurve_Evaluate(MonoObject* self, float time)
{
    return CurveOrRaise(self).Evaluate(time);
}

std::int32_t AnimationCurve_AddKey(MonoObject* self, float time, float value)
{
    return CurveOrRaise(self).AddKeySmoothed(time, value);
}

std::int32_t AnimationCurve_AddKey_Internal(MonoObject* self, Keyframe key)
{
    return CurveOrRaise(self).AddKey(key);
}

std::int32_t AnimationCurve_MoveKey(MonoObject* self, std::int32_t index, Keyframe key)
{
    AnimationCurve& curve = CurveOrRaise(self);
    CheckKeyIndexOrRaise(curve, index);
    return curve.MoveKey(index, key);
}

void AnimationCurve_RemoveKey(MonoObject* self, std::int32_t index)
{
    AnimationCurve& curve = CurveOrRaise(self);
    CheckKeyIndexOrRaise(curve, index);
    AnimationCurve::KeyframeContainer& keys = curve.GetKeysForEditing();
    curve.RemoveKey(keys.begin() + index, keys.begin() + index + 1);
}

std::int32_t AnimationCurve_get_length(MonoObject* self)
{
    return CurveOrRaise(self).GetKeyCount();
}

void AnimationCurve_SetKeys(MonoObject* self, MonoArray* keys)
{
    ReplaceKeys(CurveOrRaise(self), keys);
}

Keyframe AnimationCurve_GetKey_Internal(MonoObject* self, std::int32_t index)
{
    AnimationCurve& curve = CurveOrRaise(self);
    CheckKeyIndexOrRaise(curve, index);
    return curve.GetKey(index);
}

MonoArray* AnimationCurve_GetKeys(MonoObject* self)
{
    const AnimationCurve& curve = CurveOrRaise(self);
    MonoClass* keyframeClass = KeyframeClass();
    if (keyframeClass == nullptr)
        return nullptr;
    const AnimationCurve::KeyframeContainer& keys = curve.GetKeys();
    return NewScriptArrayFromData(keys.empty() ? nullptr : keys.data(), keys.size(), keyframeClass);
}

void AnimationCurve_SmoothTangents(MonoObject* self, std::int32_t index, float weight)
{
    AnimationCurve& curve = CurveOrRaise(self);
    CheckKeyIndexOrRaise(curve, index);
    curve.SmoothTangents(index, weight);
}

std::int32_t AnimationCurve_get_preWrapMode(MonoObject* self)
{
    return CurveOrRaise(self).GetPreWrapMode();
}

void AnimationCurve_set_preWrapMode(MonoObject* self, std::int32_t value)
{
    CurveOrRaise(self).SetPreWrapMode(value);
}

std::int32_t AnimationCurve_get_postWrapMode(MonoObject* self)
{
    return CurveOrRaise(self).GetPostWrapMode();
}

void AnimationCurve_set_postWrapMode(MonoObject* self, std::int32_t value)
{
    CurveOrRaise(self).SetPostWrapMode(value);
}
} // namespace script_bindings

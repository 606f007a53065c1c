#pragma once
// The script AnimationCurve is a handle object: its first field points to the
// native curve it owns, made by its constructor (or by the engine, for a curve
// it hands out) and freed by its finalizer.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoTypes.h"

// The native curve behind a script curve; null for a null script curve or one
// whose curve was already freed.
inline AnimationCurve* ScriptCurveNativeOrNull(MonoObject* curve)
{
    return curve != nullptr ? ReadFirstField<AnimationCurve*>(curve) : nullptr;
}

inline void SetScriptCurveNative(MonoObject* curve, AnimationCurve* native)
{
    WriteFirstField(curve, native);
}

// A new script curve owning a copy of the curve (null when the runtime cannot
// make one).
MonoObject* NewScriptCurveCopy(const AnimationCurve& curve);

// QuarnEngine.Animation and QuarnEngine.AnimationState. States reach scripts as twins
// (AnimationStateTwins.h); every call on the twin of a state that is gone raises
// NullReferenceException.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Export/Bindings/AnimationStateTwins.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Turns a script wrapper into its native component, raising when there is none, so callers use the
// returned reference with no null test of their own. The Animation_ bindings below resolve self
// through it on each call and keep nothing between calls.
Animation& AnimationOrRaise(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Animation>(self);
}

// A length of 0 gives the IEEE quotient (infinity or NaN), as a plain division does.
float Normalized(float value, float length)
{
    // The quotient is neither clamped nor wrapped: 5 over a length of 2 gives 2.5, and a negative
    // value stays negative.
    return value / length;
}
} // namespace

namespace script_bindings
{
// Works from the stored instance ID alone; turning that ID into a script object is left to
// InstanceIDToScriptWrapper.
MonoObject* Animation_get_clip(MonoObject* self)
{
    return InstanceIDToScriptWrapper(AnimationOrRaise(self).GetClipReference().GetInstanceID());
}

void Animation_set_clip(MonoObject* self, MonoObject* value)
{
    // Only the instance ID is taken: the clip is not loaded.
    PPtr<AnimationClip> clip;
    // A null value skips this and leaves the reference default-constructed, so assigning null from
    // a script clears the clip.
    if (value != nullptr)
        clip.SetInstanceID(GetScriptWrapperInstanceID(value));
    AnimationOrRaise(self).SetClipReference(clip);
}

ScriptBool Animation_get_playAutomatically(MonoObject* self)
{
    return ToScriptBool(AnimationOrRaise(self).GetPlayAutomatically());
}

void Animation_set_playAutomatically(MonoObject* self, ScriptBool value)
{
    // Script booleans arrive as integers, so the comparison makes any nonzero value true.
    AnimationOrRaise(self).SetPlayAutomatically(value != 0);
}

std::int32_t Animation_get_wrapMode(MonoObject* self)
{
    return AnimationOrRaise(self).GetWrapMode();
}

void Animation_set_wrapMode(MonoObject* self, std::int32_t value)
{
    // The mode goes through as the raw integer the script sent; this layer neither checks nor
    // translates it. The play, queue and blend modes below are handled the same way.
    AnimationOrRaise(self).SetWrapMode(value);
}

void Animation_Stop(MonoObject* self)
{
    AnimationOrRaise(self).Stop();
}

void Animation_Internal_StopByName(MonoObject* self, MonoString* name)
{
    // The component is resolved in its own statement before the name is converted. A raise for a
    // missing component must come before the temporary std::string exists, and the other bindings
    // here that take a name keep the same order.
    Animation& animation = AnimationOrRaise(self);
    animation.StopByName(ScriptStringToStdString(name));
}

void Animation_Internal_RewindByName(MonoObject* self, MonoString* name)
{
    Animation& animation = AnimationOrRaise(self);
    animation.Rewind(ScriptStringToStdString(name));
}

void Animation_Rewind(MonoObject* self)
{
    AnimationOrRaise(self).RewindAll();
}

void Animation_Sample(MonoObject* self)
{
    AnimationOrRaise(self).Sample();
}

ScriptBool Animation_get_isPlaying(MonoObject* self)
{
    return ToScriptBool(AnimationOrRaise(self).IsPlaying());
}

// Asks about the one state with this name, while the isPlaying property above asks about the
// component as a whole.
ScriptBool Animation_IsPlaying(MonoObject* self, MonoString* name)
{
    Animation& animation = AnimationOrRaise(self);
    return ToScriptBool(animation.IsPlayingState(ScriptStringToStdString(name)));
}

ScriptBool Animation_Play(MonoObject* self, MonoString* animation, std::int32_t mode)
{
    Animation& component = AnimationOrRaise(self);
    return ToScriptBool(component.Play(ScriptStringToStdString(animation), mode));
}

void Animation_CrossFade(MonoObject* self, MonoString* animation, float fadeLength, std::int32_t mode)
{
    Animation& component = AnimationOrRaise(self);
    component.CrossFade(ScriptStringToStdString(animation), fadeLength, mode);
}

void Animation_Blend(MonoObject* self, MonoString* animation, float targetWeight, float fadeLength)
{
    Animation& component = AnimationOrRaise(self);
    component.Blend(ScriptStringToStdString(animation), targetWeight, fadeLength);
}

// The queued state is handed back as a script twin, so the script can go on to adjust the very
// state that was queued.
MonoObject* Animation_CrossFadeQueued(MonoObject* self, MonoString* animation, float fadeLength, std::int32_t queue,
                                      std::int32_t mode)
{
    Animation& component = AnimationOrRaise(self);
    return AnimationStateTwin(component.QueueCrossFade(ScriptStringToStdString(animation), fadeLength, queue, mode));
}

MonoObject* Animation_PlayQueued(MonoObject* self, MonoString* animation, std::int32_t queue, std::int32_t mode)
{
    Animation& component = AnimationOrRaise(self);
    // Playing queued is a queued cross fade with a fade length of 0, so both bindings share one
    // native path and differ only in that argument.
    return AnimationStateTwin(component.QueueCrossFade(ScriptStringToStdString(animation), 0.0f, queue, mode));
}

void Animation_AddClip(MonoObject* self, MonoObject* clip, MonoString* newName, std::int32_t firstFrame,
                       std::int32_t lastFrame, ScriptBool addLoopFrame)
{
    // The clip first: a missing clip raises before `self` is looked at.
    AnimationClip& added = ScriptWrapperToNativeOrRaise<AnimationClip>(clip);
    // Both objects are resolved before newName is converted, so neither raise can happen while the
    // string is alive.
    Animation& component = AnimationOrRaise(self);
    component.AddClip(added, ScriptStringToStdString(newName), firstFrame, lastFrame, addLoopFrame != 0);
}

void Animation_RemoveClip(MonoObject* self, MonoObject* clip)
{
    // As in AddClip, the clip is resolved first: when both the clip and self are missing, the
    // error raised is the one for the clip.
    AnimationClip& removed = ScriptWrapperToNativeOrRaise<AnimationClip>(clip);
    AnimationOrRaise(self).RemoveClip(removed);
}

std::int32_t Animation_GetClipCount(MonoObject* self)
{
    return AnimationOrRaise(self).GetClipCount();
}

void Animation_RemoveClip2(MonoObject* self, MonoString* clipName)
{
    Animation& component = AnimationOrRaise(self);
    component.RemoveClipByName(ScriptStringToStdString(clipName));
}

ScriptBool Animation_PlayDefaultAnimation(MonoObject* self, std::int32_t mode)
{
    return ToScriptBool(AnimationOrRaise(self).PlayDefaultAnimation(mode));
}

void Animation_SyncLayer(MonoObject* self, std::int32_t layer)
{
    AnimationOrRaise(self).SyncLayer(layer);
}

MonoObject* Animation_GetState(MonoObject* self, MonoString* name)
{
    Animation& component = AnimationOrRaise(self);
    return AnimationStateTwin(component.GetState(ScriptStringToStdString(name)));
}

// The index is a position in the component's current state list, not a lasting identity. Changing
// a state's layer requests a re-sort, so an index kept across such a change may name a different
// state.
MonoObject* Animation_GetStateAtIndex(MonoObject* self, std::int32_t index)
{
    Animation& component = AnimationOrRaise(self);
    const Animation::States& states = component.GetStates();
    // With 3 states, 0 to 2 pass while -1 and 3 raise. The size is cast to signed so that -1
    // compares as negative, and the test must precede the cast to size_t below, which would turn
    // -1 into a huge index. The code relies on the raise not returning.
    if (index < 0 || index >= static_cast<std::int32_t>(states.size()))
        RaiseEngineException("Animation State out of bounds!");
    return AnimationStateTwin(states[static_cast<std::size_t>(index)]);
}

std::int32_t Animation_GetStateCount(MonoObject* self)
{
    return AnimationOrRaise(self).GetStateCount();
}

ScriptBool Animation_get_animatePhysics(MonoObject* self)
{
    return ToScriptBool(AnimationOrRaise(self).GetAnimatePhysics());
}

void Animation_set_animatePhysics(MonoObject* self, ScriptBool value)
{
    AnimationOrRaise(self).SetAnimatePhysics(value != 0);
}

ScriptBool Animation_get_animateOnlyIfVisible(MonoObject* self)
{
    return ToScriptBool(AnimationOrRaise(self).GetAnimateOnlyIfVisible());
}

void Animation_set_animateOnlyIfVisible(MonoObject* self, ScriptBool value)
{
    AnimationOrRaise(self).SetAnimateOnlyIfVisible(value != 0);
}

// From here on self is the twin of a state rather than a component wrapper, so it is resolved with
// AnimationStateOrRaise.
ScriptBool AnimationState_get_enabled(MonoObject* self)
{
    return ToScriptBool(AnimationStateOrRaise(self).GetEnabled());
}

void AnimationState_set_enabled(MonoObject* self, ScriptBool value)
{
    AnimationStateOrRaise(self).SetEnabled(value != 0);
}

float AnimationState_get_weight(MonoObject* self)
{
    return AnimationStateOrRaise(self).GetWeight();
}

void AnimationState_set_weight(MonoObject* self, float value)
{
    AnimationStateOrRaise(self).SetWeight(value);
}

std::int32_t AnimationState_get_wrapMode(MonoObject* self)
{
    return AnimationStateOrRaise(self).GetWrapMode();
}

void AnimationState_set_wrapMode(MonoObject* self, std::int32_t value)
{
    AnimationStateOrRaise(self).SetWrapMode(value);
}

float AnimationState_get_time(MonoObject* self)
{
    // Scripts read the time at float precision, whatever precision the state keeps it in.
    return static_cast<float>(AnimationStateOrRaise(self).GetTime());
}

void AnimationState_set_time(MonoObject* self, float value)
{
    AnimationStateOrRaise(self).SetTime(value);
}

float AnimationState_get_normalizedTime(MonoObject* self)
{
    const AnimationState& state = AnimationStateOrRaise(self);
    // A time of 3 in a state of length 2 reads as 1.5: the whole part counts completed lengths and
    // is not wrapped away.
    return Normalized(static_cast<float>(state.GetTime()), state.GetLength());
}

void AnimationState_set_normalizedTime(MonoObject* self, float value)
{
    AnimationState& state = AnimationStateOrRaise(self);
    // Inverse of the getter: 0.25 with a length of 2 sets time 0.5. With a length of 0 every
    // finite value sets time 0, so the value written cannot be read back.
    state.SetTime(state.GetLength() * value);
}

float AnimationState_get_speed(MonoObject* self)
{
    return AnimationStateOrRaise(self).GetSpeed();
}

void AnimationState_set_speed(MonoObject* self, float value)
{
    // Goes through SetSpeed, which also deals with the event cursor, so this is not
    // interchangeable with writing the same speed through normalizedSpeed.
    AnimationStateOrRaise(self).SetSpeed(value);
}

float AnimationState_get_normalizedSpeed(MonoObject* self)
{
    const AnimationState& state = AnimationStateOrRaise(self);
    // Speed is divided by length just as time is: speed 1 on a state of length 2 reads as 0.5.
    return Normalized(state.GetSpeed(), state.GetLength());
}

void AnimationState_set_normalizedSpeed(MonoObject* self, float value)
{
    // Both speed fields directly: unlike SetSpeed, the event cursor stays where it is.
    AnimationState& state = AnimationStateOrRaise(self);
    // Multiplying by the length undoes the getter's division: 0.5 with a length of 2 stores speed
    // 1.
    state.SetSpeedDirect(state.GetLength() * value);
}

float AnimationState_get_length(MonoObject* self)
{
    return AnimationStateOrRaise(self).GetLength();
}

std::int32_t AnimationState_get_layer(MonoObject* self)
{
    return AnimationStateOrRaise(self).GetLayer();
}

void AnimationState_set_layer(MonoObject* self, std::int32_t value)
{
    AnimationState& state = AnimationStateOrRaise(self);
    state.SetLayer(value);
    // The owner re-sorts its states by layer before it next blends.
    state.AddOwnerRequest(AnimationState::kRequestResort);
}

MonoObject* AnimationState_get_clip(MonoObject* self)
{
    // Starts from the clip object the state refers to, unlike Animation_get_clip, which starts
    // from an instance ID.
    return GetScriptWrapper(AnimationStateOrRaise(self).GetClip());
}

void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* mix, ScriptBool recursive)
{
    // The transform first: a missing transform raises before the state is looked at.
    Transform& transform = ScriptWrapperToNativeOrRaise<Transform>(mix);
    // The native call takes a pointer, but the reference resolved above ensures that it is not
    // null.
    AnimationStateOrRaise(self).AddMixingTransform(&transform, recursive != 0);
}

MonoString* AnimationState_get_name(MonoObject* self)
{
    return StdStringToScriptString(AnimationStateOrRaise(self).GetName());
}

void AnimationState_set_name(MonoObject* self, MonoString* value)
{
    // The state is resolved before the new name is converted, for the same reason as in the
    // name-taking Animation bindings.
    AnimationState& state = AnimationStateOrRaise(self);
    state.SetName(ScriptStringToStdString(value));
}

std::int32_t AnimationState_get_blendMode(MonoObject* self)
{
    return AnimationStateOrRaise(self).GetBlendMode();
}

void AnimationState_set_blendMode(MonoObject* self, std::int32_t value)
{
    AnimationStateOrRaise(self).SetBlendMode(value);
}
} // namespace script_bindings

// QuarnEngine.AnimationEvent and QuarnEngine.AnimationClip. An event is a handle object:
// after its header, the pointer to its native record, then a 32-bit source flag (1 for an
// event a script constructed, which the script owns and may change; 0 for one of a clip's
// events that the engine lends to an event function, which stays the clip's).

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Export/Bindings/AnimationStateTwins.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/ScriptAnimationEventLayout.h"
#include "Runtime/Export/Bindings/ScriptCurveHandle.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingValues.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
constexpr std::int32_t kConstructedEvent = 1;
constexpr int kScriptClassID = 114;

AnimationEvent* EventRecordOf(MonoObject* self)
{
    AnimationEvent* record = nullptr;
    if (self != nullptr)
        std::memcpy(&record, managed_layout::Bytes(self) + kEventRecordOffset, sizeof(record));
    return record;
}

std::int32_t EventSourceOf(MonoObject* self)
{
    std::int32_t source = 0;
    std::memcpy(&source, managed_layout::Bytes(self) + kEventSourceOffset, sizeof(source));
    return source;
}

void SetEventOf(MonoObject* self, AnimationEvent* record, std::int32_t source)
{
    unsigned char* bytes = reinterpret_cast<unsigned char*>(self);
    std::memcpy(bytes + kEventRecordOffset, &record, sizeof(record));
    std::memcpy(bytes + kEventSourceOffset, &source, sizeof(source));
}

AnimationEvent& EventOrRaise(MonoObject* self)
{
    AnimationEvent* record = EventRecordOf(self);
    if (record == nullptr)
        RaiseNullReferenceFormatted("Animation Event is out of scope");
    return *record;
}

// Setters: a lent event is read-only, then the record must still be there.
AnimationEvent& WritableEventOrRaise(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullReference();
    if (EventSourceOf(self) != kConstructedEvent)
        RaiseEngineException("AnimationEvents sent by an Animation Event callback may not modify the AnimationEvent data");
    return EventOrRaise(self);
}
} // namespace

namespace script_bindings
{
void AnimationEvent_ctor(MonoObject* self)
{
    SetEventOf(self, new AnimationEvent(), kConstructedEvent);
}

void AnimationEvent_Destroy(MonoObject* self)
{
    AnimationEvent* record = EventRecordOf(self);
    // A lent record belongs to its clip.
    if (record == nullptr || EventSourceOf(self) != kConstructedEvent)
        return;
    // Cleared first, so the record is freed once however often Destroy runs.
    SetEventOf(self, nullptr, kConstructedEvent);
    delete record;
}

MonoString* AnimationEvent_get_data(MonoObject* self)
{
    return StdStringToScriptString(EventOrRaise(self).data);
}

void AnimationEvent_set_data(MonoObject* self, MonoString* value)
{
    // The record first: its checks may raise, which must happen before the string exists.
    AnimationEvent& record = WritableEventOrRaise(self);
    record.data = ScriptStringToStdString(value);
}

float AnimationEvent_get_floatParameter(MonoObject* self)
{
    return EventOrRaise(self).floatParameter;
}

void AnimationEvent_set_floatParameter(MonoObject* self, float value)
{
    WritableEventOrRaise(self).floatParameter = value;
}

MonoObject* AnimationEvent_get_objectReferenceParameter(MonoObject* self)
{
    return InstanceIDToScriptWrapper(EventOrRaise(self).objectReferenceParameter.GetInstanceID());
}

void AnimationEvent_set_objectReferenceParameter(MonoObject* self, MonoObject* value)
{
    AnimationEvent& record = WritableEventOrRaise(self);
    // Null and destroyed objects alike store 0.
    record.objectReferenceParameter = PPtr<Object>(ScriptWrapperToObject(value));
}

MonoString* AnimationEvent_get_functionName(MonoObject* self)
{
    return StdStringToScriptString(EventOrRaise(self).functionName);
}

void AnimationEvent_set_functionName(MonoObject* self, MonoString* value)
{
    // The record first: its checks may raise, which must happen before the string exists.
    AnimationEvent& record = WritableEventOrRaise(self);
    record.functionName = ScriptStringToStdString(value);
}

float AnimationEvent_get_time(MonoObject* self)
{
    return EventOrRaise(self).time;
}

void AnimationEvent_set_time(MonoObject* self, float value)
{
    WritableEventOrRaise(self).time = value;
}

std::int32_t AnimationEvent_get_messageOptions(MonoObject* self)
{
    return EventOrRaise(self).messageOptions;
}

void AnimationEvent_set_messageOptions(MonoObject* self, std::int32_t value)
{
    WritableEventOrRaise(self).messageOptions = value;
}

MonoObject* AnimationEvent_get_animationState(MonoObject* self)
{
    return AnimationStateTwin(EventOrRaise(self).stateSender);
}

void AnimationClip_ctor(MonoObject* self)
{
    Object* clip =
        CreateObjectOfClass(AnimationClip::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    if (clip == nullptr)
        return;
    clip->AwakeAfterLoad(AwakeMode::None);
    if (self != nullptr)
        BindScriptWrapper(AsScriptWrapper(self), clip);
}

float AnimationClip_get_length(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AnimationClip>(self).GetRange().second;
}

float AnimationClip_get_frameRate(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AnimationClip>(self).GetSampleRate();
}

void AnimationClip_SetCurve(MonoObject* self, MonoString* relativePath, MonoReflectionType* type,
                            MonoString* propertyName, MonoObject* curve)
{
    if (type == nullptr)
        RaiseNullReference();
    MonoClass* klass = ReflectionTypeToMonoClass(type);
    const int classID = klass != nullptr ? MonoClassToClassID(klass) : -1;
    MonoScript* script = nullptr;
    if (classID == kScriptClassID)
    {
        MonoManager* manager = GetMonoManager();
        script = manager != nullptr ? manager->FindScriptByClass(klass) : nullptr;
        if (script == nullptr)
        {
            ErrorString("The script class couldn't be found");
            return;
        }
    }
    const AnimationCurve* nativeCurve = ScriptCurveNativeOrNull(curve);
    AnimationClip& clip = ScriptWrapperToNativeOrRaise<AnimationClip>(self);
    clip.SetCurve(ScriptStringToStdString(relativePath), classID, PPtr<Object>(script),
                  ScriptStringToStdString(propertyName), nativeCurve);
}

void AnimationClip_EnsureQuaternionContinuity(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<AnimationClip>(self).EnsureQuaternionContinuity();
}

void AnimationClip_ClearCurves(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<AnimationClip>(self).ClearCurves();
}

std::int32_t AnimationClip_get_wrapMode(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AnimationClip>(self).GetWrapMode();
}

void AnimationClip_set_wrapMode(MonoObject* self, std::int32_t value)
{
    ScriptWrapperToNativeOrRaise<AnimationClip>(self).SetWrapMode(value);
}

void AnimationClip_AddEvent(MonoObject* self, MonoObject* evt)
{
    // The event is tested before the clip; a null event is out of scope as well.
    const AnimationEvent& event = EventOrRaise(evt);
    ScriptWrapperToNativeOrRaise<AnimationClip>(self).AddEvent(event);
}
} // namespace script_bindings

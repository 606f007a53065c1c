/*
 * Links animation states and their managed twins in both directions through the handle cell kept
 * in the state. One way finds or makes the object for the cell; the other follows the twin's first
 * field to the cell and from there to the state. The release hook, installed at static
 * initialisation, cuts that link when a state dies, so later use of the twin raises instead of
 * reaching freed memory.
 */
#include "Runtime/Export/Bindings/AnimationStateTwins.h"

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
// Called when a state with a twin dies: the twin points at nothing, the handle is freed.
void ReleaseStateTwin(std::uint32_t handle)
{
    // The target of a weak handle is null once the twin has been collected; the write is then
    // skipped, but the handle must still be freed.
    if (MonoObject* twin = mono_gchandle_get_target(handle))
        WriteFirstField<void*>(twin, nullptr);
    mono_gchandle_free(handle);
}
[[maybe_unused]] const bool kStateTwinReleaseInstalled = (SetAnimationStateTwinRelease(&ReleaseStateTwin), true);
} // namespace

MonoObject* AnimationStateTwin(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    MonoClass* stateClass = CachedManagedClass(&ManagedClassCache::animationState);
    return GetOrCreateWeakScriptObject(state->GetScriptHandleCell(), stateClass);
}

AnimationState& AnimationStateOrRaise(MonoObject* twin)
{
    // A null twin yields a null cell, just as a released twin does, so both take the same path to
    // the exception.
    std::uint32_t* cell = twin != nullptr ? ReadFirstField<std::uint32_t*>(twin) : nullptr;
    AnimationState* state = AnimationState::FromScriptHandleCell(cell);
    if (state == nullptr)
        RaiseNullReference();
    return *state;
}

#pragma once
// Script twins of animation states. A state belongs to its component; scripts hold a twin
// made once per state through the state's weak-handle cell, and the twin's first field
// points at that cell. When the state goes, the twin is made to point at nothing.

#include "Runtime/Mono/MonoTypes.h"

class AnimationState;

// The state's twin, made on first use; null for no state.
MonoObject* AnimationStateTwin(AnimationState* state);
// The state a twin points at; raises NullReferenceException when the twin is null or its
// state is gone.
AnimationState& AnimationStateOrRaise(MonoObject* twin);

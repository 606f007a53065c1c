#pragma once
// The "OnTransformChanged" handler every primitive collider class registers: the pose
// update of the collider base with the change mask.

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Dynamics/Collider.h"

inline void RegisterColliderTransformChanged(int classID)
{
    RegisterMessageCallback(classID, kTransformChanged,
                            &MessageMethodAdapterWithParameter<Collider, int, &Collider::TransformChanged>, "int");
}

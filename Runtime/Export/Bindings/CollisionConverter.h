#pragma once
// The script's Collision object for a native collision record (Collision*), from the
// receiving side the record names. Null without a script domain that has the classes.

#include "Runtime/Mono/MonoTypes.h"

MonoObject* ScriptCollisionFromContact(void* collisionRecord);

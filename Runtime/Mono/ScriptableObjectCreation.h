#pragma once
// Script objects that live without a game object: a MonoBehaviour made for a script whose
// class derives from ScriptableObject, by the script's class name or from a managed
// object that a script constructed. Failures are logged and give null.

#include "Runtime/Mono/MonoTypes.h"

class MonoBehaviour;

// A new behaviour whose instance was made and constructed for the script of that class
// name, reset and awoken; null after logging why there is none.
MonoBehaviour* CreateScriptableObjectByName(const char* className);
// Its managed instance, or null.
MonoObject* CreateScriptableObjectInstanceFromName(const char* className);

// Called from a scriptable object's managed constructor: a managed object that is not
// bound yet becomes the instance of a new behaviour for the script of its class, without
// running a constructor again. Nothing for an object that the engine made itself.
void CreateScriptableObjectByType(MonoObject* self);

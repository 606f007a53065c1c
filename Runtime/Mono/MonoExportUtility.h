#pragma once
// The shared operations behind the object, game object and component internal calls:
// creating game objects for scripts, adding, finding and removing components, destroying
// objects, finding every object of a managed type, and sending messages to the script
// components of a game object and its hierarchy. They report through the log and return
// null, false or nothing; none of them raises into the calling script.

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

class Component;
class GameObject;
class Object;

// Which objects FindAllObjectsOfType takes.
enum FindObjectsMode
{
    // Every object except those whose hide flags have the value-4 bit.
    kFindIncludingAssets = 0,
    // Only objects in use in the scene, without the value-4 hide flag.
    kFindSceneObjects = 1,
    // Every object.
    kFindAll = 2,
};

// The added component's wrapper; null after logging the reason (the game object as context).
MonoObject* AddComponentByNameForScript(GameObject& gameObject, const char* className);

// A new active game object with a Transform, named "New Game Object" for a null name.
GameObject& CreateGameObjectForScript(const char* name);

// Detaches and destroys the component unless another depends on it, which is logged.
void RemoveComponentForScript(Component& component);

// Destroys after the delay (a component leaves its game object); nothing for an ID that
// names no object, and only while the world plays.
void DestroyForScript(std::int32_t instanceID, float delay);
// At once, unless physics callbacks are running.
void DestroyImmediateForScript(std::int32_t instanceID);

// A managed array of the requested class; null, after logging, for a type that is not an
// engine object type.
MonoArray* FindAllObjectsOfType(MonoReflectionType* type, FindObjectsMode mode);

// The wrapper of the built-in resource of the type's engine class and that name, when it
// is an instance of the type; else null.
MonoObject* GetBuiltinResourceForScript(MonoReflectionType* type, const char* name);

// The first component of the engine class of that name, else the first script component
// whose instance is of the script class of that name; null when none.
MonoObject* GetComponentByNameForScript(GameObject& gameObject, const char* name);
MonoObject* GetComponentByTypeForScript(GameObject& gameObject, MonoReflectionType* type);
// Every matching component; the array's element class is the managed Component class, or
// the requested one when typed.
MonoArray* GetComponentsByTypeForScript(GameObject& gameObject, MonoReflectionType* type, bool typed);

// Calls the method of that name on every script component of the game object that has
// one (with the argument when not null); whether any did. False for an inactive game
// object. The receivers are taken before the first call, so handlers that add, remove or
// destroy components or reparent transforms cannot derail the walk; receivers destroyed,
// detached or deactivated on the way are skipped.
bool SendMessageToScripts(GameObject& gameObject, const char* method, MonoObject* argument);
// The game object, then every game object below its transform, depth first in child order.
bool BroadcastMessageToScripts(GameObject& gameObject, const char* method, MonoObject* argument);
// The game object, then the game object of each parent up to the root.
bool SendMessageUpwardsToScripts(GameObject& gameObject, const char* method, MonoObject* argument);

// The same with the method name as a managed string.
void SendMessageForScript(GameObject& gameObject, MonoString* method, MonoObject* argument);
void BroadcastMessageForScript(GameObject& gameObject, MonoString* method, MonoObject* argument);
void SendMessageUpwardsForScript(GameObject& gameObject, MonoString* method, MonoObject* argument);

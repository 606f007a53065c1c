#pragma once
// Building and taking apart game objects: adding components by class or by name with
// the rules that some components need others and most may appear only once, removing
// a component unless another depends on it, creating game objects and the built-in
// primitive shapes, finding active game objects by tag, messaging every game object,
// and deleting a whole game object tree at once.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Component;
class GameObject;
class MessageIdentifier;
class Object;
struct MessageData;

// The classes a component class needs on its game object, in ascending class ID;
// inherited by every class derived from a declaring class.
const std::set<int>& GetRequiredComponents(int classID);
// Whether the class may be added more than once to one game object.
bool IsMultipleAllowed(int classID);

// Null on refusal; the reason goes into error when given. Components that the class
// requires are added first; failures among those are logged.
Component* AddComponent(GameObject& gameObject, int classID, Object* script, std::string* error);
// The name of an engine component class (optionally after "QuarnEngine.") or of a
// script class.
Component* AddComponentByName(GameObject& gameObject, const std::string& name, std::string* error);
// True when the component was taken out of its game object (or had none); false,
// leaving it in place, while another component depends on it. The caller destroys it.
bool RemoveComponent(Component& component, std::string* error);

// A new active game object with the component names that follow, in order, up to a
// null name. Components that cannot be added are logged and skipped.
GameObject& CreateGameObject(const char* name, ...) __attribute__((sentinel));

enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
};
// Null, creating nothing, for a type outside 0 to 4. The primitive's mesh and material
// come from the built-in resources, through the hooks below.
GameObject* CreatePrimitive(int type);

// What a primitive needs from the library of mesh filters and renderers, which sits
// above this one and registers the hooks when its classes are registered: the mesh
// filter's shared mesh and the renderer's first material (null for a resource that could
// not be loaded; the lookup checked the class). Without the hooks primitives get neither.
struct PrimitiveComponentHooks
{
    void (*setSharedMesh)(GameObject& primitive, Object* mesh) = nullptr;
    void (*setMaterial)(GameObject& primitive, Object* material) = nullptr;
};
void SetPrimitiveComponentHooks(const PrimitiveComponentHooks& hooks);

// Active game objects with the tag, in the order they joined the tagged list. Tag 0
// (untagged) finds nothing.
GameObject* FindGameObjectWithTag(int tag);
void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& out);

// Every live game object in ascending instance ID that is still alive and active when
// its turn comes.
void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data);

Component* GetComponentOfClassOrScript(GameObject& gameObject, int classID, Object* script);
// The object when its class derives from MonoBehaviour, else null.
Component* DynamicCastToMonoBehaviour(Object* object);
// "<script name> (Script)" for a script component whose script resolves, else the
// class name.
std::string GetComponentDisplayName(Component& component);

// Deletes the game object, its components and everything below its transform,
// children first, without any persistent-manager work (objects of data files can be
// read again later). Works through the hierarchy without recursion.
bool DestroyGameObjectHierarchyImmediate(GameObject& gameObject);

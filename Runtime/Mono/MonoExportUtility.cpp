/*
 * Carries out what scripts ask of game objects: adding, finding and destroying components and
 * objects, and sending messages. Requested types are resolved to an engine class ID or kept as a
 * script class; engine components are then matched by ID, script components by the class of their
 * instance. Results go back as script wrappers or managed arrays of them. Messages run in two
 * phases: receivers are first collected as instance IDs, then each is looked up and checked again
 * right before its call, since handlers may change the scene.
 */
#include "Runtime/Mono/MonoExportUtility.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Misc/Loading/ScriptComponentServices.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingEngineImage.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingValues.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace
{
constexpr int kMonoTypeClass = 0x12;
// A bit in an object's hide flags. FindAllObjectsOfType leaves out objects that carry it unless
// the mode is kFindAll.
constexpr int kScriptHideFlag = 4;

// Engine wrappers are held by pinned handles and script instances by their behaviours, so
// a native list of them stays valid while it is copied into a managed array.
MonoArray* NewArrayOfScriptObjects(MonoClass* elementClass, const std::vector<MonoObject*>& objects)
{
    MonoArray* array = NewScriptArray(elementClass, objects.size());
    if (array == nullptr)
        return nullptr;
    // The array was made with objects.size() elements, which bounds the loop. Elements are stored
    // without a type check, so callers must pass objects that fit the element class.
    MonoObject** slots = ScriptArrayElements<MonoObject*>(array);
    for (std::size_t i = 0; i < objects.size(); ++i)
        slots[i] = objects[i];
    return array;
}

// Reference types only; the type of a struct, enum or array names no component.
MonoClass* ClassOfClassType(MonoReflectionType* type)
{
    // Interfaces carry the class code too and pass. InstanceIsOfClass then matches the script
    // components that implement them.
    MonoClass* klass = ReflectionTypeToMonoClass(type);
    if (klass == nullptr || mono_type_get_type(mono_class_get_type(klass)) != kMonoTypeClass)
        return nullptr;
    return klass;
}

// An engine class by name: a class of the engine's own assembly that is not a script base.
bool IsEngineComponentClass(MonoClass* klass)
{
    // Classes derived from MonoBehaviour are excluded even when they live in the engine's
    // assembly, because their components are told apart by script instance and not by class ID.
    if (mono_class_get_image(klass) != GetScriptingEngineImage())
        return false;
    MonoClass* monoBehaviour = GetScriptingEngineClass("MonoBehaviour");
    return monoBehaviour == nullptr || !mono_class_is_subclass_of(klass, monoBehaviour, false);
}

// The script instance of a script component, which is also its wrapper.
MonoObject* ScriptInstanceOf(Component* component)
{
    return component != nullptr ? AsMonoObject(component->GetCachedMonoObject()) : nullptr;
}

// Also true when the instance's class implements the given interface. A null instance matches
// nothing, which covers script components that have no instance.
bool InstanceIsOfClass(MonoObject* instance, MonoClass* klass)
{
    return instance != nullptr && mono_class_is_subclass_of(mono_object_get_class(instance), klass, true);
}

void CollectScriptComponentsOfClass(GameObject& gameObject, MonoClass* klass, bool firstOnly,
                                    std::vector<MonoObject*>& out)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // The class ID is checked before the component is fetched, and classes derived from
        // MonoBehaviour are accepted here, unlike in CollectReceivers.
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), MonoBehaviour::kClassID))
            continue;
        MonoObject* instance = ScriptInstanceOf(gameObject.GetComponentAtIndex(i));
        if (!InstanceIsOfClass(instance, klass))
            continue;
        out.push_back(instance);
        if (firstOnly)
            return;
    }
}

MonoObject* FirstScriptComponentOfClass(GameObject& gameObject, MonoClass* klass)
{
    std::vector<MonoObject*> found;
    CollectScriptComponentsOfClass(gameObject, klass, true, found);
    return found.empty() ? nullptr : found.front();
}

bool HasScriptableObjectScript(MonoBehaviour& behaviour)
{
    // A behaviour without a script is treated like one whose script is not built, so it does not
    // count as a scriptable object.
    const MonoScript* script = behaviour.GetScript();
    const int type = script != nullptr ? script->GetScriptType() : kScriptTypeNotBuilt;
    return type == kScriptTypeScriptableObject || type == kScriptTypeEditorScriptableObject;
}

bool IsInUseInScene(Object& object)
{
    if (object.IsPersistent())
        return false;
    if (object.IsDerivedFrom(GameObject::kClassID))
        return static_cast<GameObject&>(object).IsActive();
    if (!object.IsDerivedFrom(Component::kClassID))
        return true;
    // Scriptable objects are MonoBehaviours to the engine and so pass the component test above.
    // They are accepted here, before the last line would judge them by the state of a game object.
    if (object.IsDerivedFrom(MonoBehaviour::kClassID) && HasScriptableObjectScript(static_cast<MonoBehaviour&>(object)))
        return true;
    return static_cast<Component&>(object).IsGameObjectActive();
}

// The delayed half of DestroyForScript. The class is checked again here because only an instance
// ID was scheduled, and a null object is ignored.
void RemoveComponentDelayed(Object* object, void*)
{
    if (object != nullptr && object->IsDerivedFrom(Component::kClassID))
        RemoveComponentForScript(*static_cast<Component*>(object));
}

// One script component that a message will reach, taken before any call is made.
struct MessageReceiver
{
    // IDs are kept instead of pointers, so a receiver that an earlier handler destroyed is simply
    // not found. The game object's ID is stored as well, to notice a component that has moved
    // since.
    std::int32_t gameObjectID;
    std::int32_t componentID;
};

void CollectReceivers(GameObject& gameObject, std::vector<MessageReceiver>& out)
{
    if (!gameObject.IsActive())
        return;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // Exactly script components: classes derived from them handle messages themselves.
        if (gameObject.GetComponentClassIDAtIndex(i) != MonoBehaviour::kClassID)
            continue;
        Component* component = gameObject.GetComponentAtIndex(i);
        // ScriptInstanceOf also rejects a null component, so the component's ID is read only when
        // there is one.
        if (ScriptInstanceOf(component) != nullptr)
            out.push_back(MessageReceiver{gameObject.GetInstanceID(), component->GetInstanceID()});
    }
}

// True means that the method was found and invoked. The outcome of the call itself is not looked
// at.
bool CallScriptMethod(MonoBehaviour& behaviour, const char* method, MonoObject* argument)
{
    MonoMethod* found = behaviour.FindMethod(method);
    if (found == nullptr)
        return false;
    behaviour.InvokeScriptMethod(found, argument);
    return true;
}

// Each receiver is checked again when its turn comes: an earlier handler may have
// destroyed it, moved it to another game object or deactivated its game object.
bool DeliverToReceivers(const std::vector<MessageReceiver>& receivers, const char* method, MonoObject* argument)
{
    bool called = false;
    for (const MessageReceiver& receiver : receivers)
    {
        // The lookup goes by ID at the moment of the call, and the class is compared exactly as it
        // was when the receiver was collected, which is what makes the cast valid.
        Object* object = FindLoadedObjectByInstanceIDUnlocked(receiver.componentID);
        if (object == nullptr || object->GetClassID() != MonoBehaviour::kClassID)
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
        GameObject* gameObject = behaviour.GetGameObject();
        if (gameObject == nullptr || gameObject->GetInstanceID() != receiver.gameObjectID || !gameObject->IsActive())
            continue;
        if (CallScriptMethod(behaviour, method, argument))
            called = true;
    }
    return called;
}

// Game objects below the transform in depth-first child order. Only children that name
// their parent back are followed, and each transform is taken once, so damaged data cannot
// loop.
void CollectHierarchy(GameObject& root, std::vector<GameObject*>& out)
{
    // The root comes first and is included even when it has no transform, in which case it is the
    // only entry.
    out.push_back(&root);
    Transform* rootTransform = root.QueryComponent<Transform>();
    if (rootTransform == nullptr)
        return;
    std::unordered_set<const Transform*> visited{rootTransform};
    struct Frame
    {
        Transform* transform;
        int nextChild;
    };
    // An explicit stack instead of recursion, so depth is not limited by the call stack. For a
    // root R with children A and B, where A has a child C, the output is R, A, C, B.
    std::vector<Frame> pending{Frame{rootTransform, 0}};
    while (!pending.empty())
    {
        Frame& top = pending.back();
        if (top.nextChild >= top.transform->GetChildCount())
        {
            pending.pop_back();
            continue;
        }
        // The parent is copied and the child index advanced before the push below, which may move
        // the frames and leave "top" dangling.
        Transform* parent = top.transform;
        Transform* child = parent->GetChild(top.nextChild++);
        if (child == nullptr || !child->NamesFather(parent) || !visited.insert(child).second)
            continue;
        // A transform without a game object adds nothing to the output, but its children are still
        // visited.
        if (GameObject* gameObject = child->GetGameObject())
            out.push_back(gameObject);
        pending.push_back(Frame{child, 0});
    }
}

bool SendToGameObjects(const std::vector<GameObject*>& gameObjects, const char* method, MonoObject* argument)
{
    // Receivers of all the game objects are gathered before the first handler runs. The raw game
    // object pointers are therefore not used after script code had a chance to destroy something.
    std::vector<MessageReceiver> receivers;
    for (GameObject* gameObject : gameObjects)
        CollectReceivers(*gameObject, receivers);
    return DeliverToReceivers(receivers, method, argument);
}
} // namespace

MonoObject* AddComponentByNameForScript(GameObject& gameObject, const char* className)
{
    std::string error;
    // A null name is passed on as an empty one, so it takes the same path as any other name. A
    // failure is reported against the game object and gives the script null.
    Component* component = AddComponentByName(gameObject, className != nullptr ? className : "", &error);
    if (component == nullptr)
    {
        QUARN_REPORT(error, kLogModeLog, __LINE__, &gameObject);
        return nullptr;
    }
    return GetScriptWrapper(component);
}

GameObject& CreateGameObjectForScript(const char* name)
{
    // Only a null name gets the default; an empty string is passed on unchanged.
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

void RemoveComponentForScript(Component& component)
{
    std::string error;
    // The component is destroyed only after its removal succeeded. A refusal leaves it
    // undestroyed, and one that comes without an error text is not reported.
    if (RemoveComponent(component, &error))
        DestroySingleObject(&component);
    else if (!error.empty())
        QUARN_REPORT("Can't remove component.\n" + error, kLogModeLog, __LINE__, nullptr);
}

void DestroyForScript(std::int32_t instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    // ID 0 stands for no object and is not looked up. An ID that leads to no object ends the call
    // without an error.
    Object* object = instanceID != 0 ? DereferencePPtr(instanceID) : nullptr;
    if (object == nullptr)
        return;
    if (!object->IsDerivedFrom(Component::kClassID))
    {
        DestroyAfterDelay(object, delay);
        return;
    }
    // Components need RemoveComponentForScript, which may refuse, so that step is scheduled
    // instead of a plain delayed destroy. The refusal is thus decided when the delay has passed,
    // and the ID is handed over rather than the pointer.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Schedule(&RemoveComponentDelayed, instanceID, delay, nullptr, 0.0f, nullptr,
                          DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate);
}

void DestroyImmediateForScript(std::int32_t instanceID)
{
    // Looked up before the permission check so that the error can name the object. The check
    // applies even when the lookup finds nothing.
    Object* object = instanceID != 0 ? DereferencePPtr(instanceID) : nullptr;
    if (IsImmediateDestroyDisallowed())
    {
        ErrorStringObject("Destroying object immediately is not permitted during physics trigger and contact "
                          "callbacks. You must use Destroy instead.",
                          object);
        return;
    }
    if (object == nullptr)
        return;
    // A component has to be removed from its game object first, and that can be refused; other
    // objects are destroyed directly.
    if (object->IsDerivedFrom(Component::kClassID))
        RemoveComponentForScript(*static_cast<Component*>(object));
    else
        DestroySingleObject(object);
}

MonoArray* FindAllObjectsOfType(MonoReflectionType* type, FindObjectsMode mode)
{
    MonoClass* klass = ReflectionTypeToMonoClass(type);
    // For a script class this is the ID of its nearest engine base. Asking for a class Enemy
    // derived from MonoBehaviour first gathers all MonoBehaviours, and the instance test in the
    // loop keeps only the Enemy ones.
    const int classID = klass != nullptr ? MonoClassToClassID(klass) : -1;
    if (classID == -1)
    {
        const std::string name = klass != nullptr ? mono_class_get_name(klass) : "null";
        ErrorString("FindAllObjectsOfType: The type has to be derived from Object. Type is " + name + ".");
        return nullptr;
    }

    std::vector<Object*> objects;
    Object::FindAllDerivedObjectPointers(classID, &objects);
    std::vector<MonoObject*> wrappers;
    wrappers.reserve(objects.size());
    for (Object* object : objects)
    {
        // Flags of 5 contain the bit (5 & 4 is 4) and hide the object, while flags of 3 do not (3
        // & 4 is 0).
        if (mode != kFindAll && (object->GetHideFlags() & kScriptHideFlag) != 0)
            continue;
        if (mode == kFindSceneObjects && !IsInUseInScene(*object))
            continue;
        MonoObject* wrapper = GetScriptWrapper(object);
        if (wrapper == nullptr)
            continue;
        // Needed because the class ID search cannot tell script classes apart. It also keeps out
        // instances that would not fit an array with this element class.
        if (object->IsDerivedFrom(MonoBehaviour::kClassID) && !InstanceIsOfClass(wrapper, klass))
            continue;
        wrappers.push_back(wrapper);
    }
    return NewArrayOfScriptObjects(klass, wrappers);
}

MonoObject* GetBuiltinResourceForScript(MonoReflectionType* type, const char* name)
{
    MonoClass* klass = ReflectionTypeToMonoClass(type);
    const int classID = klass != nullptr ? MonoClassToClassID(klass) : -1;
    if (classID == -1)
        return nullptr;
    MonoObject* wrapper = GetScriptWrapper(GetBuiltinResources().GetResource(classID, name != nullptr ? name : ""));
    // The ID may belong to an engine base of the requested class, so the resource found can be of
    // a broader type. Such a mismatch, like a null wrapper, gives null.
    return InstanceIsOfClass(wrapper, klass) ? wrapper : nullptr;
}

MonoObject* GetComponentByNameForScript(GameObject& gameObject, const char* name)
{
    const std::string className = name != nullptr ? name : "";
    const int classID = ClassIDFromName(className);
    // Engine component names take precedence over scripts of the same name. An unknown name, or
    // the name of an engine class that is not a component, falls through to the script search.
    if (classID != -1 && Object::IsDerivedFromClassID(classID, Component::kClassID))
        return GetScriptWrapper(gameObject.GetComponentByClassID(classID));

    ScriptComponentServices* services = GetScriptComponentServices();
    Object* script = services != nullptr ? services->FindScriptByClassName(className) : nullptr;
    // A script is found only through the services, so a non-null script implies that they exist.
    MonoClass* scriptClass = script != nullptr ? services->DescribeScript(script).scriptClass : nullptr;
    return scriptClass != nullptr ? FirstScriptComponentOfClass(gameObject, scriptClass) : nullptr;
}

MonoObject* GetComponentByTypeForScript(GameObject& gameObject, MonoReflectionType* type)
{
    MonoClass* klass = ClassOfClassType(type);
    if (klass == nullptr)
        return nullptr;
    // Script classes share engine class IDs and are matched by instance; the ID lookup below is
    // left to engine components.
    if (!IsEngineComponentClass(klass))
        return FirstScriptComponentOfClass(gameObject, klass);
    // Only the class's own name is looked up here, with no walk to its bases: an engine class
    // without an ID gives null.
    const int classID = ClassIDFromName(mono_class_get_name(klass));
    return classID != -1 ? GetScriptWrapper(gameObject.GetComponentByClassID(classID)) : nullptr;
}

// Returns null when the type is no class type, but an empty array when the type is suitable and
// nothing matches.
MonoArray* GetComponentsByTypeForScript(GameObject& gameObject, MonoReflectionType* type, bool typed)
{
    MonoClass* klass = ClassOfClassType(type);
    if (klass == nullptr)
        return nullptr;
    std::vector<MonoObject*> found;
    if (!IsEngineComponentClass(klass))
        CollectScriptComponentsOfClass(gameObject, klass, false, found);
    else if (const int classID = ClassIDFromName(mono_class_get_name(klass)); classID != -1)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            // Derived classes count as matches, so asking for a base component class also returns
            // components of the classes below it.
            if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), classID))
                continue;
            if (MonoObject* wrapper = GetScriptWrapper(gameObject.GetComponentAtIndex(i)))
                found.push_back(wrapper);
        }
    }
    // The untyped form holds the same objects in an array whose elements are of the managed class
    // for Component.
    MonoClass* elementClass = typed ? klass : ScriptWrapperClassForClassID(Component::kClassID);
    return NewArrayOfScriptObjects(elementClass, found);
}

// True when at least one receiver had the method. An inactive game object yields no receivers, so
// the answer is false.
bool SendMessageToScripts(GameObject& gameObject, const char* method, MonoObject* argument)
{
    std::vector<MessageReceiver> receivers;
    CollectReceivers(gameObject, receivers);
    return DeliverToReceivers(receivers, method, argument);
}

bool BroadcastMessageToScripts(GameObject& gameObject, const char* method, MonoObject* argument)
{
    std::vector<GameObject*> gameObjects;
    CollectHierarchy(gameObject, gameObjects);
    return SendToGameObjects(gameObjects, method, argument);
}

bool SendMessageUpwardsToScripts(GameObject& gameObject, const char* method, MonoObject* argument)
{
    // The game object comes first, then its ancestors from the nearest up: for C under B under A
    // the order is C, B, A. Inactive ancestors do not stop the climb; CollectReceivers just takes
    // no receivers from them.
    std::vector<GameObject*> gameObjects{&gameObject};
    Transform* transform = gameObject.QueryComponent<Transform>();
    // Remembers the transforms already passed, so a parent chain that loops back on itself ends
    // instead of running forever.
    std::unordered_set<const Transform*> visited{transform};
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
         parent != nullptr && visited.insert(parent).second; parent = parent->GetParent())
    {
        if (GameObject* parentObject = parent->GetGameObject())
            gameObjects.push_back(parentObject);
    }
    return SendToGameObjects(gameObjects, method, argument);
}

void SendMessageForScript(GameObject& gameObject, MonoString* method, MonoObject* argument)
{
    // The temporary string lives until the end of the full expression, so the name stays valid
    // while the handlers run. Whether anyone received the message is not passed on to the script.
    SendMessageToScripts(gameObject, ScriptStringToStdString(method).c_str(), argument);
}

void BroadcastMessageForScript(GameObject& gameObject, MonoString* method, MonoObject* argument)
{
    BroadcastMessageToScripts(gameObject, ScriptStringToStdString(method).c_str(), argument);
}

void SendMessageUpwardsForScript(GameObject& gameObject, MonoString* method, MonoObject* argument)
{
    SendMessageUpwardsToScripts(gameObject, ScriptStringToStdString(method).c_str(), argument);
}

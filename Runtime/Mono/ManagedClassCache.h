#pragma once
// The managed classes and static methods that the native side needs by name, looked up
// once per script domain. A class is in namespace "QuarnEngine" of the engine image unless
// its comment says otherwise; a method is a static method of a "QuarnEngine" class of any
// loaded image. A slot whose class or method the domain lacks stays null, and its users
// skip their work.

struct MonoClass;
struct MonoMethod;

struct ManagedClassCache
{
    // The managed twin of class ID 114, taken from the class table.
    MonoClass* monoBehaviour = nullptr;
    MonoClass* component = nullptr;
    MonoClass* scriptableObject = nullptr;
    MonoClass* vector2 = nullptr;
    MonoClass* vector3 = nullptr;
    MonoClass* vector4 = nullptr;
    MonoClass* rect = nullptr;
    MonoClass* quaternion = nullptr;
    MonoClass* matrix4x4 = nullptr;
    MonoClass* resolution = nullptr;
    MonoClass* particle = nullptr;
    MonoClass* color = nullptr;
    MonoClass* raycastHit = nullptr;
    MonoClass* animationState = nullptr;
    MonoClass* refCounted = nullptr;
    MonoClass* collider = nullptr;
    MonoClass* camera = nullptr;
    MonoClass* renderTexture = nullptr;
    MonoClass* layerMask = nullptr;
    MonoClass* serializeField = nullptr;
    // The runtime's System.Enum.
    MonoClass* enumClass = nullptr;
    // From the core library: System.Collections.IEnumerator and the number and text types.
    MonoClass* iEnumerator = nullptr;
    MonoClass* systemUInt16 = nullptr;
    MonoClass* systemUInt32 = nullptr;
    MonoClass* systemInt16 = nullptr;
    MonoClass* systemInt32 = nullptr;
    MonoClass* systemByte = nullptr;
    MonoClass* systemString = nullptr;
    MonoClass* systemSingle = nullptr;
    MonoClass* systemDouble = nullptr;
    MonoClass* waitForSeconds = nullptr;
    MonoClass* waitForFixedUpdate = nullptr;
    MonoClass* waitForEndOfFrame = nullptr;
    MonoClass* www = nullptr;
    MonoClass* mesh = nullptr;
    MonoClass* coroutine = nullptr;
    MonoClass* collision = nullptr;
    MonoClass* contactPoint = nullptr;
    MonoClass* controllerColliderHit = nullptr;
    MonoClass* controllerControllerHit = nullptr;
    MonoClass* event = nullptr;
    MonoClass* engineObject = nullptr;
    MonoClass* hideInInspector = nullptr;
    MonoClass* serializePrivateVariables = nullptr;
    MonoClass* rpc = nullptr;
    MonoClass* hostData = nullptr;
    MonoClass* bitStream = nullptr;
    MonoClass* networkPlayer = nullptr;
    MonoClass* guiStyle = nullptr;
    MonoClass* networkViewID = nullptr;
    MonoClass* networkMessageInfo = nullptr;
    MonoClass* animationCurve = nullptr;
    MonoClass* keyframe = nullptr;
    MonoClass* boneWeight = nullptr;
    MonoMethod* invokeMember = nullptr;
    MonoMethod* invokeStatic = nullptr;
    MonoMethod* getRequiredComponents = nullptr;
    MonoMethod* checkIsEditorScript = nullptr;
    MonoMethod* extractStackTrace = nullptr;
    MonoMethod* extractStringFromException = nullptr;
    // The GUI and terrain methods belong to optional parts of the script API: a domain
    // without them is no fault, so their lookups stay silent.
    MonoMethod* beginGUI = nullptr;
    MonoMethod* endGUI = nullptr;
    MonoMethod* beginTabControlSearch = nullptr;
    MonoMethod* endTabControlSearch = nullptr;
    MonoMethod* beginWindows = nullptr;
    MonoMethod* endWindows = nullptr;
    MonoMethod* cullAllTerrains = nullptr;
    MonoMethod* cullAllTerrainsShadowCaster = nullptr;
    MonoMethod* callLogCallback = nullptr;
    MonoClass* detailPrototype = nullptr;
    MonoClass* treePrototype = nullptr;
    MonoClass* treeInstance = nullptr;
    MonoClass* splatPrototype = nullptr;
    MonoClass* renderBeforeQueues = nullptr;
    MonoClass* animationEvent = nullptr;
    MonoClass* assetBundleRequest = nullptr;
    MonoClass* asyncOperation = nullptr;
    MonoClass* cacheIndex = nullptr;
    // The twin of the in-game GUI window ID list.
    MonoClass* idList = nullptr;
};

// The class in the slot of the script manager's cache; null without a script manager.
MonoClass* CachedManagedClass(MonoClass* ManagedClassCache::*slot);

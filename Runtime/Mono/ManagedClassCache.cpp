/*
 * Fills the script manager's table of managed classes and methods by name, and hands out single
 * slots of it. BuildManagedClassCache starts from an empty table, then takes engine classes from
 * the engine image, methods from the loaded images and basic types from the core library.
 * GetEngineClass and GetEngineMethod report a miss as an error, the optional lookups stay quiet,
 * and in both cases the slot is null. The build ends by running a managed method that receives the
 * base folder. CachedManagedClass reads one slot through a member pointer.
 */
#include "Runtime/Mono/ManagedClassCache.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

namespace
{
constexpr const char* kEngineNamespace = "QuarnEngine";

// A miss is not reported here; the null goes straight into the slot.
MonoClass* CoreLibraryClass(const char* nameSpace, const char* className)
{
    return mono_class_from_name(mono_get_corlib(), nameSpace, className);
}
} // namespace

// Searches the engine image alone, while GetEngineMethod goes through FindClassInLoadedImages. A
// missing engine image takes the same path as a missing class: klass stays null, one error names
// the class, and the caller gets null.
MonoClass* MonoManager::GetEngineClass(const char* className) const
{
    MonoImage* engine = GetScriptImage(kEngineAssemblyIndex);
    MonoClass* klass = engine != nullptr ? mono_class_from_name(engine, kEngineNamespace, className) : nullptr;
    if (klass == nullptr)
        ErrorString(FormatString("Mono Class %s couldn't be found! This might lead to random crashes later on!",
                                 className));
    return klass;
}

// The parameter count -1 makes Mono match by name alone, so among overloads the first one found is
// taken; a method looked up this way should have one overload. One error covers both a missing
// class and a missing method, so its text does not tell which of the two failed.
MonoMethod* MonoManager::GetEngineMethod(const char* className, const char* methodName) const
{
    MonoClass* klass = FindClassInLoadedImages(className, kEngineNamespace);
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
    if (method == nullptr)
        ErrorString(FormatString(
            "Mono Class %s and method %s couldn't be found! This might lead to random crashes later on!", className,
            methodName));
    return method;
}

// The images have to be loaded before this runs: without the engine image each GetEngineClass line
// would log an error and leave null. The slots are plain pointers that keep nothing alive, so a
// newly loaded set of images needs a new build.
void MonoManager::BuildManagedClassCache()
{
    // Optional parts of the script API: looked up like GetEngineMethod, without a report.
    auto optionalMethod = [this](const char* className, const char* methodName) -> MonoMethod* {
        // A missing class and a missing method both end as null.
        MonoClass* klass = FindClassInLoadedImages(className, kEngineNamespace);
        return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
    };

    ManagedClassCache& cache = m_ClassCache;
    // The default member initialisers set each slot to null, so a rebuild starts without pointers
    // from the previous one.
    cache = ManagedClassCache();
    // This slot depends on the class ID table instead of a name, so that table must be filled
    // before the build starts.
    cache.monoBehaviour = GetClassForClassID(MonoBehaviour::kClassID);
    cache.component = GetEngineClass("Component");
    cache.scriptableObject = GetEngineClass("ScriptableObject");
    cache.vector2 = GetEngineClass("Vector2");
    cache.vector3 = GetEngineClass("Vector3");
    cache.vector4 = GetEngineClass("Vector4");
    cache.rect = GetEngineClass("Rect");
    cache.quaternion = GetEngineClass("Quaternion");
    cache.matrix4x4 = GetEngineClass("Matrix4x4");
    cache.resolution = GetEngineClass("Resolution");
    cache.particle = GetEngineClass("Particle");
    cache.color = GetEngineClass("Color");
    cache.raycastHit = GetEngineClass("RaycastHit");
    cache.animationState = GetEngineClass("AnimationState");
    cache.refCounted = GetEngineClass("RefCounted");
    cache.collider = GetEngineClass("Collider");
    cache.camera = GetEngineClass("Camera");
    cache.renderTexture = GetEngineClass("RenderTexture");
    cache.layerMask = GetEngineClass("LayerMask");
    cache.serializeField = GetEngineClass("SerializeField");
    // The runtime hands this class out directly, so there is no name lookup that could miss.
    cache.enumClass = mono_get_enum_class();
    cache.iEnumerator = CoreLibraryClass("System.Collections", "IEnumerator");
    cache.systemUInt16 = CoreLibraryClass("System", "UInt16");
    cache.systemUInt32 = CoreLibraryClass("System", "UInt32");
    cache.systemInt16 = CoreLibraryClass("System", "Int16");
    cache.systemInt32 = CoreLibraryClass("System", "Int32");
    cache.systemByte = CoreLibraryClass("System", "Byte");
    cache.systemString = CoreLibraryClass("System", "String");
    cache.systemSingle = CoreLibraryClass("System", "Single");
    cache.systemDouble = CoreLibraryClass("System", "Double");
    cache.waitForSeconds = GetEngineClass("WaitForSeconds");
    cache.waitForFixedUpdate = GetEngineClass("WaitForFixedUpdate");
    cache.waitForEndOfFrame = GetEngineClass("WaitForEndOfFrame");
    cache.www = GetEngineClass("WWW");
    cache.mesh = GetEngineClass("Mesh");
    cache.coroutine = GetEngineClass("Coroutine");
    cache.collision = GetEngineClass("Collision");
    cache.contactPoint = GetEngineClass("ContactPoint");
    cache.controllerColliderHit = GetEngineClass("ControllerColliderHit");
    cache.controllerControllerHit = GetEngineClass("ControllerControllerHit");
    cache.event = GetEngineClass("Event");
    cache.engineObject = GetEngineClass("Object");
    cache.hideInInspector = GetEngineClass("HideInInspector");
    cache.serializePrivateVariables = GetEngineClass("SerializePrivateVariables");
    cache.rpc = GetEngineClass("RPC");
    cache.hostData = GetEngineClass("HostData");
    cache.bitStream = GetEngineClass("BitStream");
    cache.networkPlayer = GetEngineClass("NetworkPlayer");
    cache.guiStyle = GetEngineClass("GUIStyle");
    cache.networkViewID = GetEngineClass("NetworkViewID");
    cache.networkMessageInfo = GetEngineClass("NetworkMessageInfo");
    cache.animationCurve = GetEngineClass("AnimationCurve");
    cache.keyframe = GetEngineClass("Keyframe");
    cache.boneWeight = GetEngineClass("BoneWeight");
    // The slots for methods keep just the method; its class is looked up again for each one and
    // not stored.
    cache.invokeMember = GetEngineMethod("SetupCoroutine", "InvokeMember");
    cache.invokeStatic = GetEngineMethod("SetupCoroutine", "InvokeStatic");
    cache.getRequiredComponents = GetEngineMethod("AttributeHelperEngine", "GetRequiredComponents");
    cache.checkIsEditorScript = GetEngineMethod("AttributeHelperEngine", "CheckIsEditorScript");
    cache.extractStackTrace = GetEngineMethod("StackTraceUtility", "ExtractStackTrace");
    cache.extractStringFromException = GetEngineMethod("StackTraceUtility", "ExtractStringFromExceptionInternal");
    // The begin and end halves are looked up separately, so one can be null while the other is
    // set. Code that calls a slot has to test that very slot.
    cache.beginGUI = optionalMethod("GUIUtility", "BeginGUI");
    cache.endGUI = optionalMethod("GUIUtility", "EndGUI");
    cache.beginTabControlSearch = optionalMethod("GUIUtility", "BeginTabControlSearch");
    cache.endTabControlSearch = optionalMethod("GUIUtility", "EndTabControlSearch");
    cache.beginWindows = optionalMethod("GUI", "BeginWindows");
    cache.endWindows = optionalMethod("GUI", "EndWindows");
    cache.cullAllTerrains = optionalMethod("Terrain", "CullAllTerrains");
    cache.cullAllTerrainsShadowCaster = optionalMethod("Terrain", "CullAllTerrainsShadowCaster");
    cache.callLogCallback = GetEngineMethod("Application", "CallLogCallback");
    cache.detailPrototype = GetEngineClass("DetailPrototype");
    cache.treePrototype = GetEngineClass("TreePrototype");
    cache.treeInstance = GetEngineClass("TreeInstance");
    // Tree instances cross as raw memory: a script struct of another size than the engine's
    // 36-byte record would be read past or only in part, so it is not used.
    constexpr int kTreeInstanceBytes = 36;
    // The array element size of a struct is the size of its bare value, without an object header,
    // and so the distance between neighbours in a script array. A struct of 40 bytes, for example,
    // fails the test against 36: the error prints both numbers and the slot goes back to null, as
    // if the class were missing. A class that really is missing was already reported by
    // GetEngineClass and is skipped here.
    if (cache.treeInstance != nullptr && mono_class_array_element_size(cache.treeInstance) != kTreeInstanceBytes)
    {
        ErrorString(FormatString("QuarnEngine.TreeInstance is %d bytes instead of the %d the engine copies",
                                 mono_class_array_element_size(cache.treeInstance), kTreeInstanceBytes));
        cache.treeInstance = nullptr;
    }
    cache.splatPrototype = GetEngineClass("SplatPrototype");
    cache.renderBeforeQueues = GetEngineClass("RenderBeforeQueues");
    cache.animationEvent = GetEngineClass("AnimationEvent");
    cache.assetBundleRequest = GetEngineClass("AssetBundleRequest");
    cache.asyncOperation = GetEngineClass("AsyncOperation");
    cache.cacheIndex = GetEngineClass("CacheIndex");
    cache.idList = GetEngineClass("IDList");

    TellStackTracesTheProjectFolder();
}

// Script file names in stack traces are shown relative to the base folder. The managed
// side takes the folder in the engine's backslash form and compares it with the file
// names in forward-slash form.
void MonoManager::TellStackTracesTheProjectFolder()
{
    // Needed once per build, so it is looked up on the spot and has no slot. GetEngineMethod has
    // already reported a miss, which is why the return below is silent.
    MonoMethod* setProjectFolder = GetEngineMethod("StackTraceUtility", "SetProjectFolder");
    if (setProjectFolder == nullptr)
        return;

    std::string folder = GetBaseFolder();
    // An empty folder stays empty; with a separator added it would name the root instead.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // Runs after the separator is added, so that one is converted as well: "C:/Game" becomes
    // "C:/Game/" and then "C:\Game\".
    for (char& c : folder)
    {
        if (c == '/')
            c = '\\';
    }
    // Mono takes a reference argument as the object pointer itself, and null as the instance of a
    // static method.
    void* arguments[] = {mono_string_new_wrapper(folder.c_str())};
    MonoObject* exception = nullptr;
    // Passing the exception slot brings a managed exception back here as an object. It is logged
    // and the build still counts as done, since the class slots do not depend on this call.
    mono_runtime_invoke(setProjectFolder, nullptr, arguments, &exception);
    if (exception != nullptr)
        LogScriptException(exception, nullptr, "");
}

// The member pointer picks the slot, so CachedManagedClass(&ManagedClassCache::vector3) needs no
// accessor of its own. Null can mean that there is no script manager or that the slot is empty,
// and the caller cannot tell which. A result should not be kept across a rebuild of the cache.
MonoClass* CachedManagedClass(MonoClass* ManagedClassCache::*slot)
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? manager->GetManagedClassCache().*slot : nullptr;
}

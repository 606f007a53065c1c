/*
 * Turns a class name and an assembly identifier into a table of script methods that the engine
 * reaches by slot number. Both awake functions lead to Rebuild, which finds the class through the
 * manager's assembly list and passes it to BuildMethodCache. That one classifies the class,
 * collects its instance methods by name and fills the slots with those that pass a signature
 * check. A null slot stands for a missing method as well as a refused one. Each rebuild drops the
 * previous results first.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

IMPLEMENT_OBJECT_CLASS(MonoScript)
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

namespace
{

// Errors in script signatures: errors that scripts see as errors.
constexpr int kLogModeScriptSignatureError = 0x804;

// By fixed slot; "Start" and "Main" twice, as plain methods and as coroutines.
constexpr const char* kFixedMethodNames[kScriptMethodCount] = {
    "Update", "LateUpdate", "FixedUpdate", "Awake", "Start", "Main", "OnRenderObject", "OnPreCullObject",
    "PreRender", "PostRender", "OnEnable", "OnDisable", "Start", "Main", "OnRenderImage", "OnDrawGizmos",
    "OnSceneGUI", "OnGUI", "OnValidate", "OnSerializeNetworkView", "OnNetworkInstantiate", "OnDestroy",
};

void ReportSignatureError(const std::string& message)
{
    QUARN_REPORT(message, kLogModeScriptSignatureError, __LINE__, nullptr);
}

// The iterator walks the parameters from the first, so index 1 takes two steps. Past the last
// parameter Mono hands back null, which comes out as a null class that ParameterAccepts refuses.
MonoClass* ParameterClass(MonoMethodSignature* signature, int index)
{
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
        type = mono_signature_get_params(signature, &iterator);
    return type != nullptr ? mono_class_from_mono_type(type) : nullptr;
}

// A parameter of System.Object takes anything; otherwise the expected class must derive
// from the parameter's class.
bool ParameterAccepts(MonoClass* parameterClass, MonoClass* expected)
{
    return parameterClass != nullptr &&
           (parameterClass == mono_get_object_class() || DerivesFromOrIs(expected, parameterClass));
}

const char* ClassNameOrEmpty(MonoClass* klass)
{
    return klass != nullptr ? mono_class_get_name(klass) : "";
}

bool ReturnsEnumerator(MonoMethod* method, const MonoManager& manager)
{
    MonoType* returnType = mono_signature_get_return_type(mono_method_signature(method));
    MonoClass* returnClass = returnType != nullptr ? mono_class_from_mono_type(returnType) : nullptr;
    // Only IEnumerator itself counts: a method declared to return a class that implements it is a
    // plain method here. The null test keeps a missing return class from matching a null cache
    // entry.
    return returnClass != nullptr && returnClass == manager.GetManagedClassCache().iEnumerator;
}

MonoClass* CoreLibraryClass(const char* className)
{
    return mono_class_from_name(mono_get_corlib(), "System", className);
}

// A value that an int message can hand over by address: 32 bits of plain data (an enum
// over Int32, or a struct around one int).
bool HoldsExactlyOneInt(MonoClass* klass)
{
    // Mono counts the object header in the instance size of value types too, hence the sum. With a
    // 16-byte header, an enum over Int32 measures 20 and passes; one over Int64 measures 24 and
    // does not.
    return klass != nullptr && mono_class_is_valuetype(klass) &&
           mono_class_instance_size(klass) == static_cast<std::int32_t>(managed_layout::kObjectHeaderSize + 4);
}
} // namespace

namespace
{
RPCNameHook s_RPCNameHook = nullptr;
} // namespace

// Takes effect at the next cache build: methods of scripts built earlier are not announced unless
// those scripts are rebuilt. A new hook replaces the previous one, and null switches the
// announcements off.
void SetRPCNameHook(RPCNameHook hook)
{
    s_RPCNameHook = hook;
}

bool MethodHasAttribute(MonoMethod* method, MonoClass* attributeClass)
{
    if (method == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method);
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, attributeClass);
    mono_custom_attrs_free(attributes);
    return has;
}

const char* AssemblyIdentifierToNamespace(const std::string& identifier)
{
    if (identifier == "Quarn Engine Special")
        return "QuarnEngine";
    if (identifier == "Quarn Editor Special")
        return "QuarnEditor";
    return "";
}

MonoClass* MonoManager::FindClassInAssembly(const char* className, const char* nameSpace,
                                            const std::string& identifier) const
{
    const std::vector<std::string>& identifiers = GetAssemblyIdentifiers();
    for (std::size_t i = 0; i < identifiers.size(); ++i)
    {
        // Position i links the two lists: the identifier at i belongs to the image at i. The first
        // match decides, so a missing image gives null at once and no later entry with the same
        // identifier is tried.
        if (identifiers[i] != identifier)
            continue;
        MonoImage* image = GetScriptImage(i);
        return image != nullptr ? mono_class_from_name(image, nameSpace, className) : nullptr;
    }
    return nullptr;
}

MonoScript::MonoScript(BaseAllocator* allocator, ObjectCreationMode mode) : TextAsset(allocator, mode)
{
}

MonoScript::~MonoScript()
{
    // This runs while the script's own members still exist, so the instances are released with the
    // method tables intact. The list holds the behaviours of all scripts; the instance ID picks
    // out those that refer to this one.
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjectPointers(MonoBehaviour::kClassID, &behaviours);
    for (Object* object : behaviours)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        if (behaviour->GetScriptReference().GetInstanceID() == GetInstanceID())
            behaviour->ReleaseScriptInstanceIfAny();
    }
}

void MonoScript::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (!HasAwakeMode(mode, AwakeMode::OnLoadThread))
        Rebuild(GetMonoManager());
}

// Off the main thread GetMonoManager passes over the manager table and gives the published
// manager, so the class can be resolved while the table is being rebuilt. With none published, the
// script ends as class not found.
void MonoScript::AwakeOnLoadThread()
{
    Super::AwakeOnLoadThread();
    Rebuild(GetMonoManager());
}

bool MonoScript::Rebuild(const MonoManager* manager)
{
    if (manager == nullptr)
    {
        ClearMethodCache();
        m_ScriptType = kScriptTypeClassNotFound;
        return false;
    }
    MonoClass* klass = manager->FindClassInAssembly(
        m_ClassName.c_str(), AssemblyIdentifierToNamespace(m_AssemblyIdentifier), m_AssemblyIdentifier);
    return BuildMethodCache(klass, mono_domain_get(), *manager);
}

MonoMethod* MonoScript::GetCachedMethod(int slot) const
{
    return slot >= 0 && static_cast<std::size_t>(slot) < m_MethodCache.size() ? m_MethodCache[slot] : nullptr;
}

// Leaves m_ScriptType as it was, so the caller has to set it. Class, methods and frame thunks go
// together, since all of them belong to one resolved class.
void MonoScript::ClearMethodCache()
{
    m_ScriptClass = nullptr;
    m_MethodCache.clear();
    m_MethodMap.clear();
    m_FrameThunks.Clear();
}

// Every path sets m_ScriptType, but the class pointer and the tables are filled only once the
// class is accepted. A script of type not usable therefore has a null class and an empty cache,
// although its class exists.
bool MonoScript::BuildMethodCache(MonoClass* klass, MonoDomain* /*domain*/, const MonoManager& manager)
{
    ClearMethodCache();
    if (klass == nullptr)
    {
        m_ScriptType = kScriptTypeClassNotFound;
        return false;
    }

    const ManagedClassCache& cache = manager.GetManagedClassCache();
    if (DerivesFromOrIs(klass, cache.monoBehaviour))
        m_ScriptType = kScriptTypeBehaviour;
    else if (DerivesFromOrIs(klass, cache.scriptableObject))
        m_ScriptType = kScriptTypeScriptableObject;
    else
    {
        m_ScriptType = kScriptTypeNotUsable;
        return false;
    }
    // Editor scripts are accepted only as scriptable objects: with the flag set, a MonoBehaviour
    // class goes from type 0 to 2 and is refused, while a ScriptableObject class goes from 1 to 3.
    if (m_IsEditorScript)
    {
        if (m_ScriptType != kScriptTypeScriptableObject)
        {
            m_ScriptType = kScriptTypeNotUsable;
            return false;
        }
        m_ScriptType = kScriptTypeEditorScriptableObject;
    }

    m_ScriptClass = klass;
    BuildMethodMap(klass, cache.monoBehaviour);

    // Methods carrying the "RPC" attribute are announced through the multiplayer code's hook.
    if (s_RPCNameHook != nullptr && cache.rpc != nullptr)
        for (const auto& entry : m_MethodMap)
            if (MethodHasAttribute(entry.second, cache.rpc))
                s_RPCNameHook(entry.first.c_str());

    const MessageHandler& messages = GetMessageHandler();
    // Filled with nulls at full size first, so a slot passed over below stays null and message
    // numbers need no remapping: with 22 fixed slots, message 3 sits at index 25.
    m_MethodCache.assign(kScriptMethodCount + static_cast<std::size_t>(messages.GetMessageCount()), nullptr);
    for (int slot = 0; slot < kScriptMethodCount; ++slot)
    {
        // The name table and ScriptMethodSlot must keep the same order, as the slot number selects
        // both the name and the check. "Start" is looked up for slot 4 and again for slot 12.
        auto found = m_MethodMap.find(kFixedMethodNames[slot]);
        if (found != m_MethodMap.end() && KeepFixedSlotMethod(slot, found->second, manager))
            m_MethodCache[slot] = found->second;
    }
    for (int message = 0; message < messages.GetMessageCount(); ++message)
    {
        const MessageIdentifier identifier = messages.GetMessageIdentifier(message);
        if ((identifier.options & MessageOption::ScriptVisible) == 0)
            continue;
        auto found = m_MethodMap.find(identifier.messageName);
        if (found != m_MethodMap.end() && CheckMessageSignature(found->second, identifier, manager))
            m_MethodCache[kScriptMethodCount + static_cast<std::size_t>(message)] = found->second;
    }
    return true;
}

// The class first, then each parent up to (not including) the engine's MonoBehaviour, so
// that an overriding method hides the one it overrides.
void MonoScript::BuildMethodMap(MonoClass* klass, MonoClass* stopClass)
{
    // A scriptable object's parents never include the stop class, so its walk runs up to
    // System.Object and the map also takes in the instance methods of the base classes on the way.
    for (MonoClass* current = klass; current != nullptr && current != stopClass;
         current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(current, &iterator))
        {
            if (!mono_signature_is_instance(mono_method_signature(method)))
                continue;
            // An existing entry is left alone by emplace, which is what lets the derived class
            // win. Overloads share a name too: of two in one class, the one Mono lists first is
            // kept, and only that one is checked later.
            m_MethodMap.emplace(mono_method_get_name(method), method);
        }
    }
}

bool MonoScript::KeepFixedSlotMethod(int slot, MonoMethod* method, const MonoManager& manager) const
{
    const ManagedClassCache& cache = manager.GetManagedClassCache();
    const std::uint32_t parameterCount = mono_signature_get_param_count(mono_method_signature(method));
    const std::string name = kFixedMethodNames[slot];
    switch (slot)
    {
    case kSerializeNetworkViewMethod:
        // One parameter means the stream alone. Any other count, zero included, goes to the
        // two-parameter check, so the error for a handler without parameters asks for exactly 2.
        if (parameterCount == 1)
            return CheckOneParameterSignature(method, cache.bitStream);
        return CheckTwoParameterSignature(method, cache.bitStream, cache.networkMessageInfo);
    case kNetworkInstantiateMethod:
        return CheckOneParameterSignature(method, cache.networkMessageInfo);
    case kRenderImageMethod:
        return CheckTwoParameterSignature(method, cache.renderTexture, cache.renderTexture);
    case kRenderObjectMethod:
        if (parameterCount == 1)
            return CheckOneParameterSignature(method, cache.systemInt32);
        if (parameterCount == 0)
            return true;
        ReportSignatureError("Script error: " + name + "() can not take parameters.");
        return false;
    default:
        break;
    }
    if (parameterCount != 0)
    {
        ReportSignatureError("Script error: " + name + "() can not take parameters.");
        return false;
    }
    // Without an enumerator the method is accepted for whichever slot asked, so a plain "Start"
    // passes for slot 4 and slot 12 alike. A coroutine "Start" is turned away from slot 4 without
    // an error, because the same method is kept when slot 12 asks.
    if (!ReturnsEnumerator(method, manager))
        return true;
    if (slot == kStartMethod || slot == kMainMethod)
        return false;
    if (slot == kCoroutineStartMethod || slot == kCoroutineMainMethod)
        return true;
    ReportSignatureError("Script error: " + name + "() can not be a coroutine.");
    return false;
}

bool MonoScript::CheckOneParameterSignature(MonoMethod* method, MonoClass* expected)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    std::string reason;
    if (mono_signature_get_param_count(signature) != 1)
        reason = "The function must have exactly 1 parameter.\n";
    else if (!ParameterAccepts(ParameterClass(signature, 0), expected))
        reason = std::string("The function parameter has to be of type: ") + ClassNameOrEmpty(expected) + "\n";
    else
        return true;
    ReportSignatureError(std::string("Script error: ") + mono_method_get_name(method) + ".\n" + reason +
                         "The function will be ignored.");
    return false;
}

bool MonoScript::CheckTwoParameterSignature(MonoMethod* method, MonoClass* first, MonoClass* second)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    std::string reason;
    if (mono_signature_get_param_count(signature) != 2)
        reason = "The function must have exactly 2 parameters.\n";
    else if (!ParameterAccepts(ParameterClass(signature, 0), first) ||
             !ParameterAccepts(ParameterClass(signature, 1), second))
        reason = std::string("The function parameters have to of type: ") + ClassNameOrEmpty(first) + " and " +
                 ClassNameOrEmpty(second) + "\n";
    else
        return true;
    ReportSignatureError(std::string("Script error: ") + mono_method_get_name(method) + ".\n" + reason +
                         "The function will be ignored.");
    return false;
}

// A handler without parameters fits any message, since it may ignore the value. With one
// parameter, the script class named by the message is tried first, then the rule for the kind of
// value it carries. An accepted case returns at once; a type that fits none reaches the report at
// the end, where expected holds the last name chosen.
bool MonoScript::CheckMessageSignature(MonoMethod* method, const MessageIdentifier& message,
                                       const MonoManager& manager)
{
    const std::string prefix = std::string("Script error: ") + message.messageName + "\n";
    const char* const suffix = "The message will be ignored.";
    MonoMethodSignature* signature = mono_method_signature(method);
    const std::uint32_t parameterCount = mono_signature_get_param_count(signature);
    if (parameterCount > 1)
    {
        ReportSignatureError(prefix + "The message must have 0 or 1 parameters.\n" + suffix);
        return false;
    }
    if (parameterCount == 0)
        return true;
    const char* parameterType = message.parameterClassName;
    if (parameterType == nullptr)
    {
        ReportSignatureError(prefix + "The message may not have any parameters.\n" + suffix);
        return false;
    }

    MonoClass* parameterClass = ParameterClass(signature, 0);
    const ManagedClassCache& cache = manager.GetManagedClassCache();
    const bool intMessage = std::strcmp(parameterType, "int") == 0;
    const bool floatMessage = std::strcmp(parameterType, "float") == 0;
    const bool boolMessage = std::strcmp(parameterType, "bool") == 0;
    const bool collisionMessage = std::strcmp(parameterType, "Collision*") == 0;
    const bool managedObjectMessage = std::strcmp(parameterType, "MonoObjectPtr") == 0;

    std::string expected = parameterType;
    if (!expected.empty() && expected.back() == '*')
        expected.pop_back();

    if (message.scriptParameterClassName != nullptr)
    {
        MonoImage* engine = manager.GetScriptImage(kEngineAssemblyIndex);
        MonoClass* named =
            engine != nullptr ? mono_class_from_name(engine, "QuarnEngine", message.scriptParameterClassName) : nullptr;
        // The message's value is handed over by address: a class that is not 32 bits of
        // plain data would read past it, or take it for an object reference.
        if (named != nullptr && parameterClass == named && (!intMessage || HoldsExactlyOneInt(named)))
            return true;
        // Only the name in the error text changes; the checks below still run. An int message that
        // names a script class therefore accepts a plain Int32 parameter as well.
        expected = message.scriptParameterClassName;
    }

    if (!intMessage && !floatMessage && !boolMessage && !collisionMessage && !managedObjectMessage)
    {
        const int classID = ClassIDFromTypeName(parameterType);
        if (classID != -1)
        {
            if (parameterClass == mono_get_object_class())
                return true;
            const int parameterClassID = parameterClass != nullptr ? MonoClassToClassID(parameterClass) : -1;
            // The message's class must derive from the parameter's class, not the other way round,
            // because the handler has to take whatever object is sent. A message carrying a
            // derived component fits a Component parameter, but a Component message does not fit a
            // parameter of the derived class.
            if (parameterClassID != -1 && Object::IsDerivedFromClassID(classID, parameterClassID))
                return true;
            expected = ClassIDToString(classID);
        }
    }
    else if (collisionMessage)
    {
        if (parameterClass != nullptr && (parameterClass == cache.collision || parameterClass == mono_get_object_class()))
            return true;
        expected = "Collision";
    }
    else if (managedObjectMessage)
        return true;
    else if (parameterClass != nullptr)
    {
        // Plain values need the exact class: an int message refuses Int64 and also System.Object,
        // which the collision and engine object cases accept.
        if (boolMessage && parameterClass == CoreLibraryClass("Boolean"))
            return true;
        if (intMessage && parameterClass == cache.systemInt32)
            return true;
        if (floatMessage && parameterClass == cache.systemSingle)
            return true;
    }

    ReportSignatureError(prefix + "This message parameter has to be of type: " + expected + "\n" + suffix);
    return false;
}

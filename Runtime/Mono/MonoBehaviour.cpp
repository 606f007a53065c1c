/*
 * Ties a native behaviour to a managed instance of its script's class and routes engine messages
 * into script methods. CreateScriptInstance makes or adopts the instance, binds it to the native
 * object and borrows the method tables of the MonoScript; calls then go through those tables until
 * ReleaseScriptInstance cuts the link. The load, activation and delayed paths share m_AwakeCalled,
 * so the first one to get through wakes the script. Script code may destroy the very object it
 * runs on, which is why the load and activation paths check by instance ID before they go on.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Gui/Rendering/IDList.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Runtime/Mono/MonoBehaviourRuntimeHooks.h"
#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoGUIScripts.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingValues.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

IMPLEMENT_OBJECT_CLASS(MonoBehaviour)
IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

namespace
{

// The abstract bit of a type's attributes in .NET metadata. C# static classes carry it too.
constexpr std::uint32_t kAbstractClassFlag = 0x80;

// While this is unset, a handler with a collision parameter still runs, but receives null.
ScriptCollisionConverter gCollisionConverter = nullptr;
// Its two functions are tested separately before use, so either may be missing.
ScriptControllerHitConverter gControllerHitConverter;

// Content made before abstract script classes were refused keeps loading as it did.
bool DataRefusesAbstractScripts()
{
    // Worked out once, on the first call. Without build settings the stricter rule applies and
    // abstract classes are refused.
    static const std::uint32_t kFirstRefusingVersion = VersionStringToNumber("2.1a1");
    const BuildSettings* settings = GetBuildSettings();
    return settings == nullptr || settings->GetVersionNumber() >= kFirstRefusingVersion;
}

bool IsScriptableObjectType(int scriptType)
{
    return scriptType == kScriptTypeScriptableObject || scriptType == kScriptTypeEditorScriptableObject;
}

// The cast is unchecked: it relies on the registration in InitializeClass, which ties this
// function to the class ID of MonoBehaviour.
void DispatchToScript(Object* receiver, int messageID, MessageData& data)
{
    static_cast<MonoBehaviour*>(receiver)->DispatchMessage(messageID, data);
}

bool ScriptHandlesMessage(Object* receiver, int messageID, MessageData&)
{
    return static_cast<MonoBehaviour*>(receiver)->HasMessageMethod(messageID);
}

// An iterator that starts as null makes Mono return the first parameter. A method without
// parameters gives null.
MonoClass* FirstParameterClass(MonoMethod* method)
{
    void* iterator = nullptr;
    MonoType* type = mono_signature_get_params(mono_method_signature(method), &iterator);
    return type != nullptr ? mono_class_from_mono_type(type) : nullptr;
}
} // namespace

void SetScriptCollisionConverter(ScriptCollisionConverter converter)
{
    gCollisionConverter = converter;
}

void SetScriptControllerHitConverter(const ScriptControllerHitConverter& converter)
{
    gControllerHitConverter = converter;
}

MonoBehaviour::MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

MonoBehaviour::~MonoBehaviour()
{
    // A scriptable object gets its last two calls here, and only if it was woken before. They have
    // to come before ReleaseScriptInstance, after which there is no instance to call.
    if (IsScriptableObjectType(m_ScriptType) && m_Instance != nullptr && m_AwakeCalled)
    {
        m_AwakeCalled = false;
        CallMethod(GetCachedMethod(kOnDisableMethod));
        CallMethod(GetCachedMethod(kDestroyMethod));
    }
    // Behaviour leaves only the update manager; the others and the render callbacks are
    // left here, without calling the script.
    if (IsAddedToManager())
        LeaveManagers();

    // The loading thread looks objects up under the same lock.
    EnterObjectLock();
    ReleaseScriptInstance();
    CancelAllCoroutines();
    LeaveObjectLock();
    // Dropped last, because ReleaseScriptInstance still needs the list to release its managed
    // twin.
    m_GUIIDList.reset();
}

// Both callbacks read the same method cache, so a message reported as handled also finds its
// method in DispatchMessage.
void MonoBehaviour::InitializeClass()
{
    RegisterAllMessagesCallback(kClassID, &DispatchToScript, &ScriptHandlesMessage);
    InstallScriptRuntimeHooks();
    InstallScriptGUI();
}

void MonoBehaviour::CleanupClass()
{
    UninstallScriptRuntimeHooks();
    UninstallScriptGUI();
}

// May load the script object, so it is more than a plain getter. The class test guards the cast,
// since the stored ID may resolve to an object of another type; that case counts as having no
// script.
MonoScript* MonoBehaviour::GetScript() const
{
    const std::int32_t instanceID = m_Script.GetInstanceID();
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObjectThreadSafe(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(MonoScript::kClassID))
        return nullptr;
    return static_cast<MonoScript*>(object);
}

std::string MonoBehaviour::GetScriptClassName() const
{
    MonoScript* script = GetScript();
    return script != nullptr ? script->GetScriptClassName() : std::string();
}

void MonoBehaviour::ReleaseScriptInstance()
{
    // Coroutines hold handles on enumerators of the instance's domain, which a reload
    // is about to unload.
    CancelAllCoroutines();
    if (m_Instance != nullptr)
    {
        // The cached object is cleared only if it is this instance, so another one stays
        // untouched.
        if (GetCachedMonoObject() == AsScriptWrapper(m_Instance))
            SetCachedMonoObject(nullptr);
        // Once the runtime has stopped, the instance's memory is gone with it.
        if (GetScriptRuntimeServices() != nullptr)
        {
            // Scripts may hold references to the managed object long after this point. With the ID
            // and the native pointer zeroed, it no longer leads to a native object that may be
            // gone.
            SetScriptWrapperInstanceID(m_Instance, 0);
            SetScriptWrapperCachedPtr(m_Instance, nullptr);
        }
    }
    // The ID list's twin belongs to the instance's domain.
    if (m_GUIIDList != nullptr && GetScriptRuntimeServices() != nullptr)
        ReleaseIDListTwin(*m_GUIIDList);
    // Comes last, since the steps above still read m_Instance.
    ClearScriptInstanceFields();
}

// Drops the link without the writes into the managed object that ReleaseScriptInstance makes, for
// an instance whose memory must no longer be touched.
void MonoBehaviour::ForgetCollectedScriptInstance()
{
    CancelAllCoroutines();
    ClearScriptInstanceFields();
}

// The method tables belong to the MonoScript, so nothing is freed here. m_AwakeCalled keeps its
// value: an instance created later for the same object is not woken a second time.
void MonoBehaviour::ClearScriptInstanceFields()
{
    m_Instance = nullptr;
    m_ScriptClass = nullptr;
    m_MethodCache = nullptr;
    m_MethodMap = nullptr;
    m_FrameThunks = nullptr;
    m_ScriptType = kScriptTypeNotBuilt;
}

void MonoBehaviour::ReleaseScriptInstanceIfAny()
{
    if (m_Instance != nullptr)
        ReleaseScriptInstance();
}

// With existing set, that object is adopted and its constructor is not run; otherwise a new one is
// allocated. The old instance is released first, so each early return leaves the behaviour without
// an instance.
void MonoBehaviour::CreateScriptInstance(MonoObject* existing, const MonoManager* /*manager*/)
{
    ReleaseScriptInstance();
    CancelAllCoroutines();

    MonoScript* script = GetScript();
    if (script == nullptr)
        return;
    const int scriptType = script->GetScriptType();
    MonoClass* klass = script->GetClass();
    if (klass == nullptr || (scriptType != kScriptTypeBehaviour && !IsScriptableObjectType(scriptType)))
        return;
    if ((mono_class_get_flags(klass) & kAbstractClassFlag) != 0 && DataRefusesAbstractScripts())
        return;

    MonoObject* instance = existing;
    if (instance == nullptr)
    {
        // mono_object_new only allocates and zeroes the object. The constructor is a separate
        // step, which leaves room for the binding in between.
        instance = mono_object_new(mono_domain_get(), klass);
        if (instance == nullptr)
            return;
    }
    // Set before the constructor runs, because script code there may call back into this object.
    m_Instance = instance;
    m_ScriptClass = klass;
    m_ScriptType = static_cast<std::int8_t>(scriptType);
    // Bound before the constructor runs, so that the constructor already sees the
    // instance ID and the native object.
    BindScriptWrapper(AsScriptWrapper(instance), this);
    // An exception in the constructor is logged, but the instance is kept and goes on to receive
    // messages.
    if (existing == nullptr)
    {
        MonoObject* exception = nullptr;
        InvokeDefaultConstructor(instance, &exception);
        if (exception != nullptr)
            LogScriptExceptionForObject(this, exception);
    }
    // Until this point the tables are null, so FindMethod finds nothing while the constructor
    // runs. The pointers lead into the MonoScript and must not outlive it.
    m_MethodCache = &script->GetMethodCache();
    m_MethodMap = &script->GetMethodMap();
    m_FrameThunks = &script->GetFrameThunks();
}

// Setting the same script again does nothing, even when existing is passed. ChangeScript has no
// such test and rebuilds the instance in any case.
void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, MonoObject* existing)
{
    if (script == m_Script)
        return;
    ChangeScript(script, existing);
}

void MonoBehaviour::ChangeScript(const PPtr<MonoScript>& script, MonoObject* existing)
{
    m_Script = script;
    // The object leaves the managers with its old instance still in place and joins them again
    // with the new one, so its registration can follow the new script. An object that was not
    // registered stays out.
    const bool registered = IsAddedToManager();
    if (registered)
        RemoveFromManager();
    CreateScriptInstance(existing, GetMonoManager());
    if (registered)
        AddToManager();
}

void MonoBehaviour::ResetToContext()
{
    Super::ResetToContext();
    ResetAfterCreation();
}

// Runs only outside play mode. The result of the call is ignored, as a script need not have a
// "Reset" method.
void MonoBehaviour::ResetAfterCreation()
{
    if (m_Instance != nullptr && !IsWorldPlaying())
        CallMethodByName("Reset");
}

// An attached behaviour goes by the name of its game object; m_Name counts only without one.
const char* MonoBehaviour::GetName() const
{
    if (GameObject* gameObject = GetGameObject())
        return gameObject->GetName();
    return m_Name.c_str();
}

// Follows the same split as GetName: on an attached behaviour this renames the whole game object.
// A null name is stored as an empty one.
void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObject())
    {
        gameObject->SetName(name);
        return;
    }
    m_Name.Assign(name != nullptr ? name : "", *GetAllocator());
    SetDirty();
}

// Compares the address and reads no member, because the object may already have been destroyed by
// script code. For the same reason callers fetch the instance ID before they make the call that
// might destroy it.
bool MonoBehaviour::IsStillAlive(std::int32_t instanceID) const
{
    return FindLoadedObjectByInstanceIDUnlocked(instanceID) == this;
}

void MonoBehaviour::AwakeAfterLoad(AwakeMode mode)
{
    const std::int32_t instanceID = GetInstanceID();
    Super::AwakeAfterLoad(mode);
    // Registering may already have run "Awake" and "OnEnable", which may have destroyed it.
    if (!IsStillAlive(instanceID))
        return;
    if (GameObject* gameObject = GetGameObject())
        gameObject->UpdateSupportedMessages();

    if (!m_AwakeCalled && m_Instance != nullptr)
    {
        if (IsGameObjectActive())
        {
            // A freshly instantiated object wakes at once, while a loaded one is left to the
            // delayed call manager. If something else wakes it in the meantime, CallAwake sees the
            // flag and the delayed call does nothing.
            if (HasAwakeMode(mode, AwakeMode::Instantiated))
                CallAwake();
            else if (DelayedCallManager* calls = GetDelayedCallManager())
                calls->Schedule(&DelayedAwakeCallback, instanceID, -1000.0f, nullptr, 0.0f, nullptr, 7);
        }
        else if (IsScriptableObjectType(m_ScriptType))
        {
            // The flag goes up before script code runs, so a nested call cannot start the sequence
            // again. In this branch the enable method comes before the awake method, with a check
            // in between because the first may destroy the object.
            m_AwakeCalled = true;
            CallMethod(GetCachedMethod(kOnEnableMethod));
            if (!IsStillAlive(instanceID))
                return;
            CallMethod(GetCachedMethod(kAwakeMethod));
        }
    }

    // Objects integrated from the loading thread are not validated.
    if (!IsStillAlive(instanceID) || HasAwakeMode(mode, AwakeMode::OnLoadThread) || m_Instance == nullptr)
        return;
    MonoMethod* validate = GetCachedMethod(kValidateMethod);
    // A behaviour script is validated only when attached to a game object; the other script types
    // need none.
    if (validate != nullptr && (m_ScriptType != kScriptTypeBehaviour || GetGameObject() != nullptr))
        CallMethod(validate);
}

// An inactive object returns before the flag is set, so a later activation can still wake it.
// Setting the flag ahead of the call keeps script code that leads back here from waking the object
// twice.
void MonoBehaviour::CallAwake()
{
    if (m_AwakeCalled || m_Instance == nullptr || !IsGameObjectActive())
        return;
    m_AwakeCalled = true;
    CallMethodIfActive(GetCachedMethod(kAwakeMethod));
}

// Since the scheduling the object may have been woken, deactivated or stripped of its instance;
// CallAwake tests all three again.
void MonoBehaviour::DelayedAwakeCallback(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->CallAwake();
}

// "Reset" may run script code that destroys the object, hence the lookup by ID before the last
// step. The Instantiated mode makes an active object wake within this call instead of through a
// scheduled one.
void AwakeScriptCreatedObject(MonoBehaviour& behaviour)
{
    const std::int32_t instanceID = behaviour.GetInstanceID();
    behaviour.Reset();
    behaviour.ResetAfterCreation();
    if (FindLoadedObjectByInstanceIDUnlocked(instanceID) == &behaviour)
        behaviour.AwakeAfterLoad(AwakeMode::Instantiated);
}

// The base call may run script code, so the ID is taken before it and the object is checked after
// it. The flag leaves the work to whichever of this path and AwakeAfterLoad comes first.
void MonoBehaviour::Activate(int mode)
{
    const std::int32_t instanceID = GetInstanceID();
    Super::Activate(mode);
    if (mode == 0 && IsStillAlive(instanceID) && !m_AwakeCalled && m_Instance != nullptr && IsGameObjectActive())
    {
        m_AwakeCalled = true;
        CallMethodIfActive(GetCachedMethod(kAwakeMethod));
    }
}

void MonoBehaviour::Deactivate(int mode)
{
    // Coroutines end before the base class deactivates the object; mode 1 leaves them alone.
    if (mode != 1)
        CancelAllCoroutines();
    Super::Deactivate(mode);
}

// Enter and exit share one bit. A script with just an exit and a stay handler gives 2 | 1 = 3, and
// a handler for the render message raises that to 0x13.
int MonoBehaviour::GetSupportedMessages()
{
    if (m_Instance == nullptr)
        return 0;
    int supported = 0;
    if (HasMessageMethod(kScriptCollisionEnter.messageID) || HasMessageMethod(kScriptCollisionExit.messageID))
        supported |= 2;
    if (HasMessageMethod(kScriptCollisionStay.messageID))
        supported |= 1;
    if (HasMessageMethod(kScriptWillRenderObject.messageID))
        supported |= 0x10;
    return supported;
}

// The method cache holds the kScriptMethodCount fixed methods first and the message handlers after
// them, so message 5 sits at kScriptMethodCount + 5. A negative ID would land among the fixed
// methods and is refused.
bool MonoBehaviour::HasMessageMethod(int messageID) const
{
    return m_Instance != nullptr && messageID >= 0 && GetCachedMethod(kScriptMethodCount + messageID) != nullptr;
}

// Finds the handler, turns the message data into the argument it expects, invokes it and deals
// with the outcome. An object without an instance or a handler ignores the message.
void MonoBehaviour::DispatchMessage(int messageID, MessageData& data)
{
    if (m_Instance == nullptr || messageID < 0)
        return;
    MonoMethod* method = GetCachedMethod(kScriptMethodCount + messageID);
    if (method == nullptr)
        return;

    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    MonoObject* controllerHit = nullptr;
    // A handler may leave out the parameter; the message data is then not looked at.
    if (mono_signature_get_param_count(mono_method_signature(method)) == 0)
        result = mono_runtime_invoke(method, m_Instance, nullptr, &exception);
    else
    {
        // The signature check of the cache matched the handler to the message's parameter
        // type, so the kind of argument follows from the message.
        const char* parameterType = GetMessageHandler().GetMessageParameterType(messageID);
        if (parameterType == nullptr)
            return;
        // Mono takes value arguments by address, so int, float and bool can share this 32-bit
        // copy. A float's bits pass unchanged: 1.0f travels as 0x3f800000.
        std::int32_t value = static_cast<std::int32_t>(data.data);
        void* arguments[1] = {nullptr};
        if (std::strcmp(parameterType, "int") == 0 || std::strcmp(parameterType, "float") == 0 ||
            std::strcmp(parameterType, "bool") == 0)
            arguments[0] = &value;
        else if (std::strcmp(parameterType, "Collision*") == 0)
            arguments[0] = gCollisionConverter != nullptr ? gCollisionConverter(data.GetData<void*>()) : nullptr;
        else if (std::strcmp(parameterType, "MonoObjectPtr") == 0)
        {
            MonoObject* object = data.GetData<MonoObject*>();
            // For this type the data is a native record and not a managed object, so the pointer
            // read above is replaced by a converted object before anything looks into it. Without
            // a converter it becomes null.
            if (data.type != nullptr && std::strcmp(data.type, "ControllerColliderHit*") == 0)
            {
                const auto toScript = gControllerHitConverter.toScript;
                object = toScript != nullptr ? toScript(data.GetData<void*>()) : nullptr;
                controllerHit = object;
            }
            MonoClass* parameterClass = FirstParameterClass(method);
            // mono_runtime_invoke does not check argument types, so an object of the wrong class
            // is stopped here with an error. Null passes, as it fits a reference parameter.
            if (object != nullptr && !DerivesFromOrIs(mono_object_get_class(object), parameterClass))
            {
                ErrorStringObject(FormatString("%s couldn't be called because the expected parameter %s doesn't "
                                               "match %s.",
                                               mono_method_get_name(method),
                                               mono_class_get_name(mono_object_get_class(object)),
                                               parameterClass != nullptr ? mono_class_get_name(parameterClass) : ""),
                                  this);
                return;
            }
            // A value-type parameter takes the boxed value's contents; null has none.
            if (parameterClass != nullptr && mono_class_is_valuetype(parameterClass))
            {
                if (object == nullptr)
                    return;
                arguments[0] = mono_object_unbox(object);
            }
            else
                arguments[0] = object;
        }
        else
            arguments[0] = GetScriptWrapper(data.GetData<Object*>());
        result = mono_runtime_invoke(method, m_Instance, arguments, &exception);
    }
    // Comes before the exception is handled, so changes the script made to the hit object reach
    // the native record even if the handler threw. controllerHit is set only for a converted hit.
    if (controllerHit != nullptr && gControllerHitConverter.readBack != nullptr)
        gControllerHitConverter.readBack(controllerHit, data.GetData<void*>());
    // A handler that threw is only logged. Otherwise a returned object is passed on, which lets a
    // handler written as an enumerator run as a coroutine; a void handler returns null.
    if (exception != nullptr)
        LogScriptExceptionForObject(this, exception);
    else if (result != nullptr)
        RunReturnedEnumerator(method, result);
}

// Searches the map prepared by the MonoScript and nothing else, whereas CallMethodByName walks the
// class and its parents.
MonoMethod* MonoBehaviour::FindMethod(const char* name) const
{
    if (m_Instance == nullptr || m_MethodMap == nullptr || name == nullptr)
        return nullptr;
    auto found = m_MethodMap->find(name);
    return found != m_MethodMap->end() ? found->second : nullptr;
}

// A null method is allowed, so callers can pass a cache entry without testing it. The method must
// take no parameters, as none are supplied. Its return value is dropped: unlike in
// DispatchMessage, a returned enumerator is not started.
void MonoBehaviour::CallMethod(MonoMethod* method)
{
    if (method == nullptr || m_Instance == nullptr)
        return;
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, m_Instance, nullptr, &exception);
    if (exception != nullptr)
        LogScriptExceptionForObject(this, exception);
}

void MonoBehaviour::CallMethodIfActive(MonoMethod* method)
{
    if (IsGameObjectActive())
        CallMethod(method);
}

// Mono lists only the methods that a class declares itself, so the loop climbs through the parents
// to reach inherited ones. The most derived match wins. True means that a method was found and
// called, even if it threw.
bool MonoBehaviour::CallMethodByName(const char* name)
{
    if (m_Instance == nullptr || name == nullptr)
        return false;
    for (MonoClass* klass = m_ScriptClass; klass != nullptr; klass = mono_class_get_parent(klass))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            MonoMethodSignature* signature = mono_method_signature(method);
            // Static methods and overloads with parameters are passed over, since CallMethod
            // supplies an instance and no arguments.
            if (std::strcmp(mono_method_get_name(method), name) != 0 || !mono_signature_is_instance(signature) ||
                mono_signature_get_param_count(signature) != 0)
                continue;
            CallMethod(method);
            return true;
        }
    }
    return false;
}

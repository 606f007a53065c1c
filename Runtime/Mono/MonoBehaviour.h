#pragma once
// The component through which a game object carries a script, and the free-standing
// object behind a ScriptableObject script. It owns the managed instance of its script's
// class (which is also its script twin), calls the instance's methods by cached slot, by
// name or as handlers of engine messages, and takes part in the frame through the
// behaviour managers and the render manager according to the methods its script defines.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/RenderRegistry/ImageFilter.h"
#include "Runtime/RenderRegistry/RenderCallback.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Utilities/List.h"
#include "Runtime/Utilities/OutOfLineString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class Coroutine;
class MonoManager;
struct IDList;
struct InputEvent;
struct MessageData;

class MonoBehaviour : public Behaviour, public RenderCallback, public ImageFilter
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour, 114)
    DECLARE_OBJECT_SERIALIZE()

public:
    MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    // The class initialise hook: the catch-all message handler of script components, the
    // script runtime's parts of a domain reload and the script component services that
    // game-object code uses. The clean-up hook takes the services back out.
    static void InitializeClass();
    static void CleanupClass();

    // Loading and naming.
    void AwakeAfterLoad(AwakeMode mode) override;
    // The reset hook after creation: the script's "Reset" while the world is not playing.
    void ResetToContext() override;
    void ResetAfterCreation();
    // The game object's name; m_Name for a behaviour without one.
    const char* GetName() const override;
    void SetName(const char* name) override;
    // The serialized layout follows the script.
    bool HasInstanceDependentLayout() const override { return true; }

    int GetSupportedMessages() override;
    void Activate(int mode) override;
    // Mode 1 (the level is being replaced) keeps the coroutines running.
    void Deactivate(int mode) override;

    // Hands a GUI event to the script's "OnGUI" between the script side's "BeginGUI" and
    // "EndGUI" (which receives the two flags); true when the script used the event.
    bool DoGUI(const InputEvent& event, int firstFlag, int secondFlag, int mode);
    // The script twin of the behaviour's control-ID list, made anew when it was lost.
    MonoObject* GetGUIIDList();

    // Per-frame entries of the behaviour managers.
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    // Joins the managers whose callbacks the script defines; calls "Awake" and "OnEnable".
    void AddToManager() override;
    // Leaves every manager; "OnDisable" for a behaviour that got "Awake".
    void RemoveFromManager() override;

    // Render callbacks: at each registered render queue, and before every camera culls.
    void RenderObject(int queue, Shader* replacementShader, const std::string& replacementTag) override;
    void PreCullObject() override;
    // "OnRenderImage" with the source and destination textures' wrappers.
    void RenderImageFilter(RenderTexture* source, RenderTexture* destination) override;
    // The behaviour's place among its game object's components: script filters run in
    // component order.
    int GetImageFilterOrder() const override;

    // The script instance.
    void CreateScriptInstance(MonoObject* existing, const MonoManager* manager);
    void ReleaseScriptInstance();
    void ReleaseScriptInstanceIfAny();
    // The collector took the instance: forget it without touching its memory or calling
    // the script.
    void ForgetCollectedScriptInstance();
    void SetScript(const PPtr<MonoScript>& script, MonoObject* existing = nullptr);
    const PPtr<MonoScript>& GetScriptReference() const { return m_Script; }
    // Resolved from any thread; null unless the reference names a MonoScript.
    MonoScript* GetScript() const;
    // Empty when the reference does not resolve.
    std::string GetScriptClassName() const;
    MonoObject* GetInstance() const { return m_Instance; }
    MonoClass* GetClass() const { return m_ScriptClass; }
    int GetScriptType() const { return m_ScriptType; }
    // Null without an instance.
    const ScriptMethodMap* GetMethodMap() const { return m_MethodMap; }
    MonoMethod* GetCachedMethod(int slot) const
    {
        if (m_MethodCache == nullptr || slot < 0 || static_cast<std::size_t>(slot) >= m_MethodCache->size())
            return nullptr;
        return (*m_MethodCache)[static_cast<std::size_t>(slot)];
    }

    // Engine messages: whether the script handles the message, and its delivery.
    bool HasMessageMethod(int messageID) const;
    void DispatchMessage(int messageID, MessageData& data);

    // Calling script methods. FindMethod looks in the method map, CallMethodByName in
    // every instance method of the class and its parents.
    MonoMethod* FindMethod(const char* name) const;
    void CallMethod(MonoMethod* method);
    void CallMethodIfActive(MonoMethod* method);
    bool CallMethodByName(const char* name);
    // A returned enumerator becomes a coroutine, which is the result.
    Coroutine* InvokeScriptMethod(MonoMethod* method, MonoObject* argument);

    void CallAwake();
    static void DelayedAwakeCallback(Object* object, void* userData);
    static void DelayedStartCallback(Object* object, void* userData);
    bool IsAwakeCalled() const { return m_AwakeCalled; }
    bool IsStartCalled() const { return m_StartCalled; }

    // The coroutine runtime's entries: a coroutine from the enumerator that a call of the
    // method returned (none when the method is not a coroutine), and stopping every
    // coroutine of this behaviour.
    Coroutine* RunReturnedEnumerator(MonoMethod* method, MonoObject* returned);
    void CancelAllCoroutines();
    // Starting a coroutine from a script: a managed "Coroutine" object, or null when the
    // coroutine could not start or finished in its first step (logged where it failed).
    MonoObject* StartCoroutineFromEnumerator(MonoObject* enumerator);
    Coroutine* StartCoroutineByName(const char* name, MonoObject* argument);
    MonoObject* StartCoroutineByNameForScript(const char* name, MonoObject* argument);
    // Cancels the pending resumptions of the coroutines started from the method of that
    // name; coroutines waiting for another coroutine or an operation go on.
    void StopCoroutinesByName(const char* name);
    // The coroutines started by this behaviour and not yet finished or stopped; the list is
    // made when it is first asked for.
    List<Coroutine>& GetActiveCoroutines();

    // The script's serialized fields on the managed instance, one entry per back-end.
    void TransferScriptInstance(TypeTreeBuilder& transfer);
    void TransferScriptInstance(BinaryWrite& transfer);
    void TransferScriptInstance(FastBinaryRead& transfer);
    void TransferScriptInstance(FastBinaryReadSwapped& transfer);
    void TransferScriptInstance(SafeBinaryRead& transfer);
    void TransferScriptInstance(PPtrRemapTransfer& transfer);

private:
    // "Main" then "Start", once per instance, before any other per-frame callback.
    void CallStartIfNeeded();
    bool HasStartOrMain() const;
    // Leaves the managers without calling the script.
    void LeaveManagers();
    // No instance, class or method tables.
    void ClearScriptInstanceFields();
    // The queues at which the script's render callback runs.
    void AddRenderCallbacks();
    // Changes the script and re-creates the instance; registered behaviours re-register.
    void ChangeScript(const PPtr<MonoScript>& script, MonoObject* existing);
    bool IsStillAlive(std::int32_t instanceID) const;
    // A per-frame slot (Update, LateUpdate, FixedUpdate): "Main" and "Start" first while
    // they have not run, then the slot's method when the game object is active.
    void RunFrameMethod(int slot);

    // What a per-frame call reads comes first, next to the base classes' fields, so that
    // the call touches as few cache lines of the behaviour as it can.
    MonoObject* m_Instance = nullptr;
    // The script's own method cache, and below its method map, shared while the instance
    // exists.
    const ScriptMethodCache* m_MethodCache = nullptr;
    ScriptFrameThunks* m_FrameThunks = nullptr;
    bool m_AwakeCalled = false;
    bool m_StartCalled = false;
    // A ScriptType; one byte, so that the flags, the type and the script reference share
    // one word and the behaviour takes the next smaller heap block.
    std::int8_t m_ScriptType = kScriptTypeNotBuilt;
    PPtr<MonoScript> m_Script;
    MonoClass* m_ScriptClass = nullptr;
    const ScriptMethodMap* m_MethodMap = nullptr;
    // Rarely used, so kept out of line: a frame reads every behaviour's whole memory, cold
    // fields included. The name stored for a behaviour without a game object (null while
    // empty), and the active coroutines (null until the first starts).
    OutOfLineString m_Name;
    std::unique_ptr<List<Coroutine>> m_ActiveCoroutines;
    // The GUI's control-ID list (null until "OnGUI" first runs).
    std::unique_ptr<IDList> m_GUIIDList;
};

// Calls any managed method, static or instance, with no argument or one, converting the
// argument as a script call by name does; exceptions are logged with the context. The
// call's result as it is, or null.
MonoObject* InvokeScriptMethodChecked(MonoClass* klass, MonoObject* instance, MonoMethod* method,
                                      MonoObject* argument, Object* context);

// Calls a static method, found by name with any parameter count, of a class of any loaded
// image in namespace "QuarnEngine", else "QuarnEditor", without an instance. A missing
// class or method is logged, and so is an exception the method throws; null then.
MonoObject* CallStaticScriptMethod(const char* className, const char* methodName, void** arguments);

// The last step of creating a script object from a script: reset, reset hook, awake.
void AwakeScriptCreatedObject(MonoBehaviour& behaviour);

// Makes the managed "Collision" object of a collision message from the native record;
// the physics bindings install it. Without it a collision handler receives null.
typedef MonoObject* (*ScriptCollisionConverter)(void* collisionRecord);
void SetScriptCollisionConverter(ScriptCollisionConverter converter);

// A character controller's hit reaches scripts as its native record
// ("ControllerColliderHit*"): the physics bindings make the managed "ControllerColliderHit"
// from it and, after each handler ran, copy the handler's push request back. Without them a
// hit handler receives null.
struct ScriptControllerHitConverter
{
    MonoObject* (*toScript)(void* hitRecord) = nullptr;
    void (*readBack)(MonoObject* hit, void* hitRecord) = nullptr;
};
void SetScriptControllerHitConverter(const ScriptControllerHitConverter& converter);

template <class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Read or remapped beside the field: a reference that comes to name another script
    // re-creates the instance before the script's fields are read into it.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script", 0x22);
    if ((transfer.IsReading() || transfer.IsRemappingPPtrs()) && script != m_Script)
        ChangeScript(script, nullptr);
    if (!transfer.IsRemappingPPtrs())
    {
        std::string name(m_Name.view());
        transfer.Transfer(name, "m_Name", 1);
        if (transfer.IsReading())
            m_Name.Assign(name, *GetAllocator());
        transfer.Align();
    }
    // The script's own fields follow, for objects with an instance.
    if (m_Instance != nullptr)
        TransferScriptInstance(transfer);
}

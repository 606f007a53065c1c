#pragma once
// The engine object that names one script class of the game. Once the class is resolved
// in the current script domain the script classifies it and caches its methods: a fixed
// array of the methods the engine calls by slot, then one slot per engine message, each
// checked once for a signature the engine can call. Every behaviour of the script shares
// the cache.

#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptFrameThunks.h"

#include <map>
#include <string>
#include <vector>

class MonoManager;
class MessageIdentifier;

// The script's kind, as BuildMethodCache classifies its class.
enum ScriptType
{
    kScriptTypeNotBuilt = -1,
    kScriptTypeBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeNotUsable = 2,
    kScriptTypeEditorScriptableObject = 3,
    kScriptTypeClassNotFound = 4,
};

// The fixed method slots; the handler of message m sits at kScriptMethodCount + m.
enum ScriptMethodSlot
{
    kUpdateMethod = 0,
    kLateUpdateMethod,
    kFixedUpdateMethod,
    kAwakeMethod,
    // "Start" and "Main" that are plain methods; as coroutines they sit in the two slots
    // further down.
    kStartMethod,
    kMainMethod,
    kRenderObjectMethod,
    kPreCullObjectMethod,
    kPreRenderMethod,
    kPostRenderMethod,
    kOnEnableMethod,
    kOnDisableMethod,
    kCoroutineStartMethod,
    kCoroutineMainMethod,
    kRenderImageMethod,
    kDrawGizmosMethod,
    kSceneGUIMethod,
    kGUIMethod,
    kValidateMethod,
    kSerializeNetworkViewMethod,
    kNetworkInstantiateMethod,
    kDestroyMethod,
    kScriptMethodCount
};

static_assert(kUpdateMethod < kFrameMethodCount && kLateUpdateMethod < kFrameMethodCount &&
                  kFixedUpdateMethod + 1 == kFrameMethodCount,
              "the per-frame slots come first");

// Method names compared byte for byte; for each name, the method of the most derived class.
typedef std::map<std::string, MonoMethod*> ScriptMethodMap;
// kScriptMethodCount + number of messages entries, null where the script has no usable method.
typedef std::vector<MonoMethod*> ScriptMethodCache;

// "Quarn Engine Special" gives "QuarnEngine", "Quarn Editor Special" "QuarnEditor", anything
// else the global namespace.
const char* AssemblyIdentifierToNamespace(const std::string& identifier);

// Told the name of every method that carries the "RPC" attribute while a script's method
// cache is built; the multiplayer code installs it to register the names with its peer.
typedef void (*RPCNameHook)(const char* methodName);
void SetRPCNameHook(RPCNameHook hook);
// Whether the method carries the attribute of the class (false for a null class).
bool MethodHasAttribute(MonoMethod* method, MonoClass* attributeClass);

class MonoScript : public TextAsset
{
    DECLARE_OBJECT_CLASS(MonoScript, TextAsset, 115)
    DECLARE_OBJECT_SERIALIZE()

public:
    MonoScript(BaseAllocator* allocator, ObjectCreationMode mode);
    // Every behaviour of this script lets go of its instance first.
    ~MonoScript() override;

    // Resolves and caches the class, unless the object was read on the loading thread,
    // which did that already.
    void AwakeAfterLoad(AwakeMode mode) override;
    void AwakeOnLoadThread() override;
    std::string GetScriptClassName() const override { return m_ClassName; }

    // Finds the class in the current domain through the manager and builds the cache.
    // Without a manager the class counts as not found.
    bool Rebuild(const MonoManager* manager);
    // True when a usable class was cached.
    bool BuildMethodCache(MonoClass* klass, MonoDomain* domain, const MonoManager& manager);

    // The signature rules; each refusal is logged.
    static bool CheckOneParameterSignature(MonoMethod* method, MonoClass* expected);
    static bool CheckTwoParameterSignature(MonoMethod* method, MonoClass* first, MonoClass* second);
    static bool CheckMessageSignature(MonoMethod* method, const MessageIdentifier& message,
                                      const MonoManager& manager);

    MonoClass* GetClass() const { return m_ScriptClass; }
    int GetScriptType() const { return m_ScriptType; }
    const ScriptMethodMap& GetMethodMap() const { return m_MethodMap; }
    const ScriptMethodCache& GetMethodCache() const { return m_MethodCache; }
    ScriptFrameThunks& GetFrameThunks() { return m_FrameThunks; }
    // Null for a slot outside the cache.
    MonoMethod* GetCachedMethod(int slot) const;

    void SetScriptClassName(const std::string& name) { m_ClassName = name; }
    const std::string& GetAssemblyIdentifier() const { return m_AssemblyIdentifier; }
    void SetAssemblyIdentifier(const std::string& identifier) { m_AssemblyIdentifier = identifier; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    void SetIsEditorScript(bool editorScript) { m_IsEditorScript = editorScript; }

private:
    void BuildMethodMap(MonoClass* klass, MonoClass* stopClass);
    bool KeepFixedSlotMethod(int slot, MonoMethod* method, const MonoManager& manager) const;
    void ClearMethodCache();

    std::string m_ClassName;
    std::string m_AssemblyIdentifier;
    bool m_IsEditorScript = false;

    MonoClass* m_ScriptClass = nullptr;
    int m_ScriptType = kScriptTypeNotBuilt;
    ScriptMethodMap m_MethodMap;
    ScriptMethodCache m_MethodCache;
    ScriptFrameThunks m_FrameThunks;
};

template <class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text of the asset stays out of the data: the transfer starts below TextAsset.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_PathName, "m_PathName", 1);
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName", 16);
    transfer.Align();
    transfer.Transfer(m_AssemblyIdentifier, "m_AssemblyIdentifier", 16);
    transfer.Align();
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
}

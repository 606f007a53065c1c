// MonoBehaviour's entries into the script field walks.

#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptFieldContext.h"

namespace
{
// The one body behind all the overloads below. It does nothing for a behaviour without an instance
// or script class, or while there is no manager to supply the class cache.
template <class TransferFunction>
void TransferInstanceFields(MonoObject* instance, MonoClass* klass, TransferFunction& transfer)
{
    const MonoManager* manager = GetMonoManager();
    if (instance == nullptr || klass == nullptr || manager == nullptr)
        return;
    const ManagedClassCache& cache = manager->GetManagedClassCache();
    // Lives only for this call and points into the manager's cache, so the walk must not keep it.
    // Depth starts at zero because the walk begins at the script object itself, not at a nested
    // value.
    ScriptFieldContext context;
    context.object = instance;
    context.klass = klass;
    context.serializeNonPublic = HasSerializePrivateVariables(klass, cache);
    context.classCache = &cache;
    context.depth = 0;
    TransferScriptFields(context, transfer);
}
} // namespace

// The overloads differ only in the transfer type. Sharing one helper gives type trees, writing,
// reading and reference remapping the same starting context, so a change to it belongs in the
// helper.
void MonoBehaviour::TransferScriptInstance(TypeTreeBuilder& transfer)
{
    TransferInstanceFields(m_Instance, m_ScriptClass, transfer);
}

void MonoBehaviour::TransferScriptInstance(BinaryWrite& transfer)
{
    TransferInstanceFields(m_Instance, m_ScriptClass, transfer);
}

void MonoBehaviour::TransferScriptInstance(FastBinaryRead& transfer)
{
    TransferInstanceFields(m_Instance, m_ScriptClass, transfer);
}

void MonoBehaviour::TransferScriptInstance(FastBinaryReadSwapped& transfer)
{
    TransferInstanceFields(m_Instance, m_ScriptClass, transfer);
}

void MonoBehaviour::TransferScriptInstance(SafeBinaryRead& transfer)
{
    TransferInstanceFields(m_Instance, m_ScriptClass, transfer);
}

void MonoBehaviour::TransferScriptInstance(PPtrRemapTransfer& transfer)
{
    TransferInstanceFields(m_Instance, m_ScriptClass, transfer);
}

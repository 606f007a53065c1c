// QuarnEngine.Resources, QuarnEngine.AssetUtility and QuarnEngine.RefCounted: objects
// loaded by name from the game's resources, the built-in resources and data files by path,
// engine objects made by class name, and the release of reference-counted records.

#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/ScriptAsyncOperation.h"
#include "Runtime/Export/Bindings/ScriptRefCounted.h"
#include "Runtime/Export/Bindings/ScriptResourceLookup.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/Loading/ResourceManager.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoExportUtility.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StringUtility.h"

#include <string_view>
#include <vector>

namespace
{
// The resources stored under exactly the (lower-cased) name, or (with `prefix`) under
// every name that starts with it when the case of letters is ignored: a folder stored with
// capitals is still below the path. In name order.
std::vector<std::int32_t> ResourceIDs(const std::string& name, bool prefix)
{
    std::vector<std::int32_t> instanceIDs;
    const ResourceManager* resources = GetResourceManager();
    if (resources == nullptr)
        return instanceIDs;
    if (!prefix)
    {
        const ResourceManager::Range range = resources->FindResources(name);
        for (auto it = range.first; it != range.second; ++it)
            instanceIDs.push_back(it->second.GetInstanceID());
        return instanceIDs;
    }
    for (const auto& [path, object] : *resources)
    {
        if (path.size() >= name.size() && EqualsIgnoringCase(std::string_view(path).substr(0, name.size()), name))
            instanceIDs.push_back(object.GetInstanceID());
    }
    return instanceIDs;
}

void ReleaseRecordOnMainThread(void* record)
{
    ReleaseScriptReference(static_cast<ScriptRefCounted*>(record));
}
} // namespace

void ReleaseScriptReference(ScriptRefCounted* record)
{
    if (record == nullptr)
        return;
    --record->scriptCount;
    if (record->scriptCount <= 0 && record->firstCount <= 0)
        delete record;
}

namespace script_bindings
{
MonoObject* Resources_Load(MonoString* path, MonoReflectionType* type)
{
    return FirstObjectOfTypeForScript(ResourceIDs(ToLower(ScriptStringToStdString(path)), false), type);
}

MonoArray* Resources_LoadAll(MonoString* path, MonoReflectionType* type)
{
    return AllObjectsOfTypeForScript(ResourceIDs(ToLower(ScriptStringToStdString(path)), true), type);
}

MonoObject* Resources_GetBuiltinResource(MonoReflectionType* type, MonoString* path)
{
    return GetBuiltinResourceForScript(type, ScriptStringToStdString(path).c_str());
}

// Assets by their editor path exist only in the editor.
MonoObject* Resources_LoadAssetAtPath(MonoString*, MonoReflectionType*)
{
    return nullptr;
}

MonoObject* Resources_UnloadUnusedAssets()
{
    return NewScriptAsyncOperation(QueueUnusedAssetsCleanupOperation());
}

MonoObject* AssetUtility_CreateEngineObject(MonoString* className)
{
    const int classID = ClassIDFromName(ScriptStringToStdString(className));
    if (classID < 0)
        return nullptr;
    Object* object = CreateObjectOfClass(classID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    if (object == nullptr)
        return nullptr;
    object->Reset();
    return MakeScriptWrapper(*object);
}

void AssetUtility_CreateAsset(MonoObject*, MonoString*)
{
    ErrorString("SaveAsset is not supported in the player!");
}

void AssetUtility_AddAssetToSameFile(MonoObject*, MonoObject*)
{
    ErrorString("AddAssetToSameFile is not supported in the player!");
}

void AssetUtility_SaveAsset(MonoObject*)
{
    ErrorString("SaveAsset is not supported in the player!");
}

MonoObject* AssetUtility_LoadWithPathAndFileID(MonoString* path, std::int32_t index)
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return nullptr;
    std::vector<std::int32_t> instanceIDs;
    manager->InstanceIDsOfPath(ScriptStringToStdString(path), instanceIDs);
    // A negative index names no object, like one past the end.
    if (index < 0 || std::size_t(index) >= instanceIDs.size())
        return nullptr;
    return InstanceIDToScriptWrapper(instanceIDs[std::size_t(index)]);
}

std::int32_t AssetUtility_GetObjectCountAtPath(MonoString* path)
{
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr ? manager->CountObjectsOfPath(ScriptStringToStdString(path)) : 0;
}

void RefCounted_Internal_ReleaseRefCounted(MonoObject* self)
{
    auto* record = self != nullptr ? ReadFirstField<ScriptRefCounted*>(self) : nullptr;
    if (record == nullptr)
        return;
    // The handle lets go of its reference once; finalizers run on the runtime's own thread,
    // where the release waits for the main thread.
    WriteFirstField<ScriptRefCounted*>(self, nullptr);
    if (IsMainThread())
        ReleaseScriptReference(record);
    else
        QueueReleaseOnMainThread(&ReleaseRecordOnMainThread, record);
}
} // namespace script_bindings

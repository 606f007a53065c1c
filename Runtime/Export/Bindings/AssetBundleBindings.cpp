// QuarnEngine.AssetBundle: a bundle's assets by name, all of them, its main asset, the
// asynchronous load of one (an AssetBundleRequest), and unloading the bundle.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/ScriptAsyncOperation.h"
#include "Runtime/Export/Bindings/ScriptResourceLookup.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <vector>

namespace
{
// Collects the instance IDs of a half-open range of bundle entries, in the order of the range. An
// empty range gives an empty list, which is how a name that is not found reaches the lookup
// helpers.
std::vector<std::int32_t> AssetIDs(AssetBundle::Range range)
{
    std::vector<std::int32_t> instanceIDs;
    for (auto it = range.first; it != range.second; ++it)
        instanceIDs.push_back(it->second.asset.GetInstanceID());
    return instanceIDs;
}

// Sets a managed field by its name. Value must be the object pointer itself, as the runtime
// expects for reference fields; a value type would need its address. An unknown name is skipped
// silently, so renaming a managed field breaks the link without an error.
void SetField(MonoObject* object, const char* name, void* value)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name);
    if (field != nullptr)
        mono_field_set_value(object, field, value);
}
} // namespace

namespace script_bindings
{
MonoObject* AssetBundle_get_mainAsset(MonoObject* self)
{
    return InstanceIDToScriptWrapper(ScriptWrapperToNativeOrRaise<AssetBundle>(self).GetMainAsset().asset.GetInstanceID());
}

// Compares only the two ends of the range, so the assets themselves are not fetched.
ScriptBool AssetBundle_Contains(MonoObject* self, MonoString* name)
{
    const AssetBundle::Range range = ScriptWrapperToNativeOrRaise<AssetBundle>(self).FindAssets(ScriptStringToStdString(name));
    return ToScriptBool(range.first != range.second);
}

// A name may match several entries; the requested type then decides, and the first object that
// fits is returned.
MonoObject* AssetBundle_Load(MonoObject* self, MonoString* name, MonoReflectionType* type)
{
    const AssetBundle& bundle = ScriptWrapperToNativeOrRaise<AssetBundle>(self);
    return FirstObjectOfTypeForScript(AssetIDs(bundle.FindAssets(ScriptStringToStdString(name))), type);
}

// Queues the load and returns at once with a request object that remembers what was asked for.
MonoObject* AssetBundle_LoadAsync(MonoObject* self, MonoString* name, MonoReflectionType* type)
{
    const AssetBundle& bundle = ScriptWrapperToNativeOrRaise<AssetBundle>(self);
    MonoObject* request = NewScriptAsyncOperation(
        QueueAssetBundleLoadOperation(bundle, ScriptStringToStdString(name)),
        CachedManagedClass(&ManagedClassCache::assetBundleRequest));
    if (request == nullptr)
        return nullptr;
    // The request answers its asset by loading it from the bundle once done.
    SetField(request, "m_AssetBundle", self);
    // These names must match the fields of the managed request class. The stored references also
    // keep the bundle's wrapper, the name and the type from being collected while the request is
    // alive.
    SetField(request, "m_Path", name);
    SetField(request, "m_Type", type);
    return request;
}

// Passes the bundle's whole range instead of a search by name, so the type is the only filter.
MonoArray* AssetBundle_LoadAll(MonoObject* self, MonoReflectionType* type)
{
    const AssetBundle& bundle = ScriptWrapperToNativeOrRaise<AssetBundle>(self);
    return AllObjectsOfTypeForScript(AssetIDs({bundle.begin(), bundle.end()}), type);
}

// The flag says whether objects already loaded from the bundle go as well.
void AssetBundle_Unload(MonoObject* self, ScriptBool unloadAllLoadedObjects)
{
    UnloadResourceFile(ScriptWrapperToNativeOrRaise<AssetBundle>(self), unloadAllLoadedObjects != 0);
}
} // namespace script_bindings

// QuarnEngine.LightmapSettings.lightmaps: the current level's lightmap list as script
// LightmapData objects, whose field m_Lightmap holds the texture.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptingArrays.h"

#include <vector>

namespace
{
constexpr const char* kLightmapField = "m_Lightmap";

MonoClass* LightmapDataClass()
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? manager->GetEngineClass("LightmapData") : nullptr;
}

// The instance ID of the texture a LightmapData's field names: the cached object, else the
// stored ID when it names a Texture2D; 0 for none or another class.
std::int32_t LightmapTextureID(MonoObject* data, MonoClassField* field)
{
    MonoObject* texture = nullptr;
    mono_field_get_value(data, field, &texture);
    if (texture == nullptr)
        return 0;
    if (Object* cached = GetScriptWrapperCachedPtr(texture))
        return cached->GetInstanceID();
    const std::int32_t instanceID = GetScriptWrapperInstanceID(texture);
    return dynamic_instanceID_cast<Texture2D>(instanceID) != nullptr ? instanceID : 0;
}
} // namespace

namespace script_bindings
{
MonoArray* LightmapSettings_get_lightmaps()
{
    MonoClass* klass = LightmapDataClass();
    MonoClassField* field = klass != nullptr ? mono_class_get_field_from_name(klass, kLightmapField) : nullptr;
    if (field == nullptr)
        return nullptr;
    // Without a level manager the list is empty.
    const LightmapSettings* settings = GetLightmapSettings();
    const std::size_t count = settings != nullptr ? settings->GetLightmaps().size() : 0;
    MonoArray* array = NewScriptArray(klass, count);
    if (array == nullptr)
        return nullptr;
    MonoObject** slots = ScriptArrayElements<MonoObject*>(array);
    for (std::size_t i = 0; i < count; ++i)
    {
        MonoObject* data = mono_object_new(mono_domain_get(), klass);
        if (data == nullptr)
            return nullptr;
        MonoObject* texture = InstanceIDToScriptWrapper(settings->GetLightmaps()[i].m_Lightmap.GetInstanceID());
        mono_field_set_value(data, field, texture);
        slots[i] = data;
    }
    return array;
}

void LightmapSettings_set_lightmaps(MonoArray* value)
{
    // Every element is tested before anything changes; nothing with a destructor is alive
    // while an exception may be raised.
    const std::uint32_t count = ScriptArrayLength(value);
    if (value == nullptr)
        RaiseNullReference();
    MonoObject* const* elements = ScriptArrayElements<MonoObject*>(value);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (elements[i] == nullptr)
            RaiseNullReference();
    }
    MonoClass* klass = LightmapDataClass();
    MonoClassField* field = klass != nullptr ? mono_class_get_field_from_name(klass, kLightmapField) : nullptr;
    LightmapSettings* settings = GetLightmapSettings();
    if (field == nullptr || settings == nullptr)
        return;
    std::vector<LightmapData> lightmaps(count);
    for (std::uint32_t i = 0; i < count; ++i)
        lightmaps[i].m_Lightmap.SetInstanceID(LightmapTextureID(elements[i], field));
    settings->SetLightmaps(lightmaps);
}
} // namespace script_bindings

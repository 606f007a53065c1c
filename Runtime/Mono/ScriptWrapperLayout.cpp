/*
 * Finds where the managed Object class keeps its instance ID and native pointer, and publishes the
 * offsets in globals that the header's inline accessors read. The class comes from the class
 * tables, so RefreshScriptWrapperLayout has an effect only once these are built. The service
 * object defined here forwards to the runtime's functions and to those accessors; until a valid
 * layout exists, its two field setters write nothing.
 */
#include "Runtime/Mono/ScriptWrapperLayout.h"

#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

ScriptWrapperLayout script_wrapper_layout_detail::gLayout;
bool script_wrapper_layout_detail::gLayoutValid = false;

namespace
{
// Type codes of the runtime's field types.
constexpr int kMonoTypeInt32 = 0x08;
constexpr int kMonoTypeIntPtr = 0x18;

// The Object class the layout was read from.
MonoClass* gLayoutClass = nullptr;
// Not reset when another class is examined, so the error appears once per process.
bool gLayoutErrorReported = false;

MonoClass* CurrentObjectClass()
{
    // Entry 0 belongs to class ID 0, the Object base class.
    std::span<MonoClass* const> classes = GetClassIDToMonoClassTable();
    return classes.empty() ? nullptr : classes[0];
}

bool FieldOffset(MonoClass* klass, const char* name, int typeCode, std::uint32_t alignment, std::uint32_t& offset)
{
    MonoClassField* field = mono_class_get_field_from_name(klass, name);
    // The type is checked as well as the name, since the accessors copy a fixed number of bytes
    // from the offset.
    if (field == nullptr || mono_type_get_type(mono_field_get_type(field)) != typeCode)
        return false;
    offset = mono_field_get_offset(field);
    // For a pointer on a 64-bit platform offset 16 passes, while 12 fails because 12 % 8 is 4.
    return offset % alignment == 0;
}

void LookUpLayout(MonoClass* objectClass)
{
    using namespace script_wrapper_layout_detail;
    // Remembered before the checks, so a class that fails them is not examined again at each
    // refresh.
    gLayoutClass = objectClass;
    gLayoutValid = false;
    // Filled locally first: gLayout changes only when both fields were found.
    ScriptWrapperLayout layout;
    if (!FieldOffset(objectClass, "m_InstanceID", kMonoTypeInt32, sizeof(std::int32_t), layout.instanceIDOffset) ||
        !FieldOffset(objectClass, "m_CachedPtr", kMonoTypeIntPtr, sizeof(void*), layout.cachedPtrOffset))
    {
        if (!gLayoutErrorReported)
            ErrorString("QuarnEngine.Object lacks the fields m_InstanceID (int) and m_CachedPtr (IntPtr)");
        gLayoutErrorReported = true;
        return;
    }
    gLayout = layout;
    gLayoutValid = true;
}

class MonoScriptRuntimeServices : public ScriptRuntimeServices
{
public:
    std::uint32_t mono_gchandle_new(ScriptWrapper* target, bool pinned) override
    {
        return mono_functions::mono_gchandle_new(AsMonoObject(target), pinned);
    }
    std::uint32_t mono_gchandle_new_weakref(ScriptWrapper* target, bool trackResurrection) override
    {
        return mono_functions::mono_gchandle_new_weakref(AsMonoObject(target), trackResurrection);
    }
    ScriptWrapper* mono_gchandle_get_target(std::uint32_t handle) override
    {
        return AsScriptWrapper(mono_functions::mono_gchandle_get_target(handle));
    }
    // The qualifier is needed: the bare name would mean this member, which would then call itself
    // without end.
    void mono_gchandle_free(std::uint32_t handle) override { mono_functions::mono_gchandle_free(handle); }
    void SetScriptWrapperInstanceID(ScriptWrapper* wrapper, std::int32_t instanceID) override
    {
        ::SetScriptWrapperInstanceID(AsMonoObject(wrapper), instanceID);
    }
    void SetScriptWrapperCachedPtr(ScriptWrapper* wrapper, Object* object) override
    {
        ::SetScriptWrapperCachedPtr(AsMonoObject(wrapper), object);
    }
    // Asking for the highest generation collects the younger ones as well.
    void CollectGarbage() override { mono_functions::mono_gc_collect(mono_functions::mono_gc_max_generation()); }
    MonoDomain* GetCurrentDomain() override { return mono_functions::mono_domain_get(); }
    bool AttachCurrentThread(MonoDomain* domain) override
    {
        return domain != nullptr && mono_functions::mono_thread_attach(domain) != nullptr;
    }
    void DetachCurrentThread() override { mono_functions::mono_thread_detach(mono_functions::mono_thread_current()); }
};

MonoScriptRuntimeServices gServices;
} // namespace

void RefreshScriptWrapperLayout()
{
    MonoClass* objectClass = CurrentObjectClass();
    // Without a class table the previous layout stays in force.
    if (objectClass != nullptr && objectClass != gLayoutClass)
        LookUpLayout(objectClass);
}

void InstallMonoScriptRuntimeServices()
{
    SetScriptRuntimeServices(&gServices);
}

void UninstallMonoScriptRuntimeServices()
{
    // Leaves services installed by another owner alone.
    if (GetScriptRuntimeServices() == &gServices)
        SetScriptRuntimeServices(nullptr);
}

#include "Runtime/Mono/MonoManager.h"

#include "PlatformDependent/Win/File.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/AssemblyFileCheck.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/NativePluginPath.h"
#include "Runtime/Mono/ScriptDomainSeams.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"
#include "Runtime/Utilities/StartupPhases.h"

#include <algorithm>
#include <new>

IMPLEMENT_OBJECT_CLASS(MonoManager)
IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

namespace
{

// An error that scripts see as one, logged like a plain line.
constexpr int kLogModeScriptAssemblyError = 0x44;

std::vector<Object*> FindObjectsOfClass(int classID)
{
    std::vector<Object*> objects;
    Object::FindAllDerivedObjectPointers(classID, &objects);
    return objects;
}
} // namespace

MonoManager::MonoManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_AssemblyNames(2), m_AssemblyIdentifiers(2)
{
    // Every class without a managed class until a script domain is built. The tables are
    // published only by a manager whose script domain becomes current, so a manager that
    // is merely made (written out, or created as a default) never hides the live one's.
    std::vector<int> classIDs;
    FindAllDerivedClasses(Object::kClassID, classIDs, false);
    int highestClassID = -1;
    for (int classID : classIDs)
        highestClassID = std::max(highestClassID, classID);
    m_ClassIDToMonoClass.assign(static_cast<std::size_t>(highestClassID + 1), nullptr);
    m_ClassIDToVTable.assign(m_ClassIDToMonoClass.size(), nullptr);
    // The runtime asks the finder for every native plug-in a script imports.
    if (mono_set_find_plugin_callback != nullptr)
        mono_set_find_plugin_callback(GetNativePluginPath);
}

MonoManager::MonoManager() : MonoManager(&GetDefaultAllocator(), ObjectCreationMode::Registered)
{
    BuildClassIDTables(nullptr);
    mono_manager_detail::TakeManagerSlot(this);
    mono_manager_detail::PublishMonoManager(this);
}

MonoManager::~MonoManager()
{
    mono_manager_detail::WithdrawMonoManager(this);
    class_tables_detail::WithdrawClassIDTables(m_ClassIDToMonoClass.data());
    if (m_InstalledLogHook)
        SetLogPreprocessCallback(nullptr);
}

void* MonoManager::operator new(std::size_t size)
{
    if (void* memory = GetDefaultAllocator().Allocate(size))
        return memory;
    throw std::bad_alloc();
}

void* MonoManager::operator new(std::size_t /*size*/, void* place) noexcept
{
    return place;
}

void MonoManager::operator delete(void* pointer) noexcept
{
    GetDefaultAllocator().Deallocate(pointer);
}

void MonoManager::operator delete(void* /*pointer*/, void* /*place*/) noexcept
{
}

void MonoManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Without a running script runtime there is no domain to make: the game's scripts
    // stay without classes, as after a failed domain creation.
    if (!AreMonoFunctionsBound() || GetDomainLoaderImage() == nullptr)
    {
        ErrorString("The script runtime is not running: the script assemblies were not loaded");
        return;
    }

    SetAssemblyEntry(kEngineAssemblyIndex, GetEngineAssemblyPath(), kEngineAssemblyIdentifier);

    DynamicBitset assemblyMask(m_AssemblyNames.size());
    assemblyMask.Set(kEngineAssemblyIndex);
    for (std::size_t i = 2; i < m_AssemblyNames.size(); ++i)
    {
        if (IsExistingFile(GetAssemblyPath(i)))
            assemblyMask.Set(i);
    }
    ReloadAssembly(assemblyMask);

    if (LogPreprocessCallback hook = GetScriptDomainSeams().scriptStackTraceLogHook)
    {
        SetLogPreprocessCallback(hook);
        m_InstalledLogHook = true;
    }
}

int MonoManager::ReloadAssembly(const DynamicBitset& assemblyMask)
{
    if (!m_ScriptImages.empty())
        ErrorString("Reload Assembly may not be called multiple times in the player");
    // Scripts rebuilt below, and everything after, work with this manager's domain, also
    // before the loading code has put the manager into its slot.
    mono_manager_detail::PublishMonoManager(this);

    const ScriptDomainSeams& seams = GetScriptDomainSeams();
    std::vector<std::int32_t> behaviourIDs;
    Object::FindAllDerivedObjects(MonoBehaviour::kClassID, &behaviourIDs);
    if (seams.releaseScriptInstance != nullptr)
    {
        for (std::int32_t instanceID : behaviourIDs)
        {
            if (Object* behaviour = DereferencePPtr(instanceID))
                seams.releaseScriptInstance(behaviour);
        }
    }
    // Twins belong to the domain that is about to go.
    for (Object* object : FindObjectsOfClass(Object::kClassID))
    {
        if (object->GetCachedMonoObject() != nullptr)
            object->SetCachedMonoObject(nullptr);
    }
    if (seams.releaseWindowIDList != nullptr)
        seams.releaseWindowIDList();

    // The images, the class tables and the cache point into the domain that goes now.
    ForgetScriptImages();
    UnloadScriptDomain(mono_domain_get());
    MonoDomain* domain = CreateScriptDomain();
    if (domain == nullptr)
    {
        PrintConsole("Failed to create domain\n");
        ForgetScriptImages();
        return kReloadNoDomainOrEngine;
    }
    mono_thread_push_appdomain_ref(domain);
    if (!mono_domain_set(domain, false))
    {
        PrintConsole("Exception setting domain\n");
        ForgetScriptImages();
        return kReloadNoDomainOrEngine;
    }
    if (mono_domain_get() == nullptr)
    {
        ForgetScriptImages();
        return kReloadNoDomainOrEngine;
    }
    MarkStartupPhase("script_domain");

    LoadAssemblies(assemblyMask);
    MarkStartupPhase("assemblies");

    bool someAssemblyFailed = false;
    for (std::size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (IsAssemblyRequested(assemblyMask, i) && GetScriptImage(i) == nullptr)
        {
            const std::string message = "Loading script assembly \"" + GetAssemblyPath(i) + "\" failed!";
            QUARN_REPORT(message, kLogModeScriptAssemblyError, __LINE__, nullptr);
            someAssemblyFailed = true;
        }
    }

    mono_gc_collect(mono_gc_max_generation());
    MarkStartupPhase("garbage_collection");

    if (GetScriptImage(kEngineAssemblyIndex) == nullptr)
    {
        ForgetScriptImages();
        return kReloadNoDomainOrEngine;
    }
    BuildClassIDTables(GetScriptImage(kEngineAssemblyIndex));
    BuildManagedClassCache();
    if (seams.rebuildScript != nullptr)
    {
        for (Object* script : FindObjectsOfClass(MonoScript::kClassID))
            seams.rebuildScript(script);
    }
    if (seams.recreateScriptInstance != nullptr)
    {
        for (std::int32_t instanceID : behaviourIDs)
        {
            if (Object* behaviour = DereferencePPtr(instanceID))
                seams.recreateScriptInstance(behaviour);
        }
    }
    if (seams.recreateWindowIDList != nullptr)
        seams.recreateWindowIDList();
    return someAssemblyFailed ? kReloadSomeAssembliesFailed : kReloadAllAssembliesLoaded;
}

void MonoManager::LoadAssemblies(const DynamicBitset& assemblyMask)
{
    UndamagedAssemblies undamaged;
    m_UndamagedAssemblies = &undamaged;
    m_UnverifiableCodeImages.clear();
    PreloadLanguageAssemblies();

    for (std::size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (IsAssemblyRequested(assemblyMask, i))
        {
            if (m_ScriptImages.size() < i + 1)
                m_ScriptImages.resize(i + 1, nullptr);
            m_ScriptImages[i] = nullptr;
            if (MonoAssembly* assembly = LoadAssembly(GetAssemblyPath(i), nullptr, 0))
                m_ScriptImages[i] = mono_assembly_get_image(assembly);
        }
        else if (i < m_ScriptImages.size())
        {
            m_ScriptImages[i] = nullptr;
        }

        // Custom assemblies go in after the reserved index; only their classes are wanted,
        // through the loaded images of the domain, so their images are not kept.
        if (i == 1)
        {
            const std::set<std::string> customDlls = m_CustomDlls;
            for (const std::string& path : customDlls)
                LoadAssembly(path, nullptr, 0);
        }
    }

    for (std::size_t i = 0; i < m_ScriptImages.size(); ++i)
    {
        if (m_ScriptImages[i] == nullptr)
            continue;
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        mono_assembly_preload_references(m_ScriptImages[i], &status);
        if (status != MONO_IMAGE_OK)
        {
            PrintConsole("Failed loading references %s\n", GetAssemblyPath(i).c_str());
            m_ScriptImages[i] = nullptr;
        }
        // A game's methods, their references found, go through the runtime's verifier
        // before any of them runs. A refused assembly stays in the domain, but without its
        // image none of its scripts is found or run.
        else if (i != kEngineAssemblyIndex &&
                 !VerifyAssemblyMethods(GetAssemblyPath(i), m_UnverifiableCodeImages.count(m_ScriptImages[i]) > 0,
                                        m_ScriptImages[i]))
        {
            m_ScriptImages[i] = nullptr;
        }
    }
    m_UndamagedAssemblies = nullptr;
}

MonoAssembly* MonoManager::LoadAssembly(const std::string& path, const char* data, std::size_t size)
{
    const std::string absolutePath = MakeAbsolutePath(path);
    std::string contents;
    if (data == nullptr)
    {
        if (!ReadWholeFile(contents, absolutePath))
            return nullptr;
        data = contents.data();
        size = contents.size();
    }

    MonoImageOpenStatus status = MONO_IMAGE_OK;
    MonoImage* image = nullptr;
    // A damaged assembly, or a damaged file the runtime would take for one of its
    // references, would abort the runtime inside its metadata reader or its compiler.
    bool unverifiableCode = false;
    if (IsLoadableAssembly(path, data, size, &unverifiableCode, m_UndamagedAssemblies) &&
        ReferencedAssemblyFilesAreLoadable(absolutePath, data, size, {GetMonoRuntimeFolder(), GetMonoManagedFolder()},
                                           m_UndamagedAssemblies))
        image = mono_image_open_from_data_full(const_cast<char*>(data), static_cast<std::uint32_t>(size), true, &status,
                                               false);
    if (image == nullptr || status != MONO_IMAGE_OK)
    {
        PrintConsole("Failed loading assembly %s\n", path.c_str());
        return nullptr;
    }
    // Source lines for stack traces: the runtime does not look for the symbols of an
    // assembly opened from memory.
    std::string symbols;
    if (ReadWholeFile(symbols, absolutePath + ".mdb"))
        mono_debug_open_image_from_memory(image, reinterpret_cast<const unsigned char*>(symbols.data()),
                                          static_cast<int>(symbols.size()));
    // The runtime finds the assembly's references beside the file it names.
    MonoAssembly* assembly = mono_assembly_load_from_full(image, absolutePath.c_str(), &status, false);
    if (assembly == nullptr)
        PrintConsole("Failed loading assembly '%s'\n", path.c_str());
    else if (unverifiableCode)
        m_UnverifiableCodeImages.insert(mono_assembly_get_image(assembly));
    // A loaded assembly holds its own reference to the image; this one came from opening it.
    mono_image_close(image);
    return assembly;
}

void MonoManager::PreloadLanguageAssemblies()
{
    MonoDomain* domain = mono_domain_get();
    const std::string& managedFolder = GetMonoManagedFolder();
    if (OpenCheckedAssembly(domain, JoinPaths(managedFolder, "Boo.Lang.dll")) == nullptr)
        OpenCheckedAssembly(domain, JoinPaths(GetMonoRuntimeFolder(), "Boo.Lang.dll"));
    OpenCheckedAssembly(domain, JoinPaths(managedFolder, "QuarnScript.Lang.dll"));
}

std::string MonoManager::GetAssemblyPath(std::size_t index) const
{
    return index < m_AssemblyNames.size() ? m_AssemblyNames[index] : std::string();
}

void MonoManager::SetAssemblyEntry(std::size_t index, const std::string& path, const std::string& identifier)
{
    if (m_AssemblyNames.size() < index + 1)
        m_AssemblyNames.resize(index + 1);
    if (m_AssemblyIdentifiers.size() < index + 1)
        m_AssemblyIdentifiers.resize(index + 1);
    m_AssemblyNames[index] = path;
    m_AssemblyIdentifiers[index] = identifier;
}

void MonoManager::SetAssemblyNames(std::vector<std::string> names, std::vector<std::string> identifiers)
{
    m_AssemblyNames = std::move(names);
    m_AssemblyIdentifiers = std::move(identifiers);
}

MonoImage* MonoManager::GetScriptImage(std::size_t index) const
{
    return index < m_ScriptImages.size() ? m_ScriptImages[index] : nullptr;
}

MonoClass* MonoManager::FindClassInLoadedImages(const char* className, const char* nameSpace) const
{
    for (MonoImage* image : m_ScriptImages)
    {
        if (image == nullptr)
            continue;
        if (MonoClass* klass = mono_class_from_name(image, nameSpace, className))
            return klass;
    }
    return nullptr;
}

MonoObject* MonoManager::NewManagedObjectByName(const char* className, const char* nameSpace) const
{
    MonoClass* klass = FindClassInLoadedImages(className, nameSpace);
    return klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
}

// Every lookup finds nothing until a new domain's assemblies are in, rather than a class
// of an unloaded domain.
void MonoManager::ForgetScriptImages()
{
    m_ScriptImages.assign(m_ScriptImages.size(), nullptr);
    BuildClassIDTables(nullptr);
    m_ClassCache = ManagedClassCache();
}

template <class Predicate>
MonoScript* MonoManager::FindListedScript(Predicate matches)
{
    for (auto it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        MonoScript* script = it->Resolve();
        if (script == nullptr)
        {
            it = m_Scripts.erase(it);
            continue;
        }
        if (matches(*script))
            return script;
        ++it;
    }
    return nullptr;
}

MonoScript* MonoManager::FindScriptByClassName(const std::string& className)
{
    return FindListedScript([&](const MonoScript& script) { return script.GetScriptClassName() == className; });
}

MonoScript* MonoManager::FindScriptByClass(MonoClass* scriptClass)
{
    if (scriptClass == nullptr)
        return nullptr;
    return FindListedScript([&](const MonoScript& script) { return script.GetClass() == scriptClass; });
}

bool MonoManager::IsAssemblyRequested(const DynamicBitset& assemblyMask, std::size_t index) const
{
    return index < assemblyMask.Size() && assemblyMask.Test(index);
}

/*
 * Finds a script component's defaults by making a fresh component, writing it to bytes and
 * decoding those bytes by its own type tree. ServeFolder only records the folder and its assembly
 * names; the next DefaultsOfScript starts the runtime if it is not running yet and loads a
 * MonoManager for that folder. Failures are remembered, so later look-ups fail at once instead of
 * trying again. Scripts are cached until the next ServeFolder or the destructor, and are destroyed
 * before the manager.
 */
#include "Tools/DataWriter/Scripts/WriterScriptRuntime.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <filesystem>

namespace
{
typedef nlohmann::ordered_json Json;

// Takes a plain array or an object that wraps one under "Array"; other values give an empty list.
// An item that is not a string becomes an empty string instead of being skipped, so the positions
// of the two parallel assembly lists still match.
std::vector<std::string> StringsOf(const Json& list)
{
    std::vector<std::string> strings;
    const Json& items = list.is_object() ? list.value("Array", Json::array()) : list;
    if (items.is_array())
    {
        for (const Json& item : items)
            strings.push_back(item.is_string() ? item.get<std::string>() : std::string());
    }
    return strings;
}
} // namespace

WriterScriptRuntime::WriterScriptRuntime() = default;

void WriterScriptRuntime::ServeFolder(std::string dataFolder, const Json& folderDescription)
{
    ReleaseScripts();
    m_DataFolder = std::move(dataFolder);
    m_AssemblyNames.clear();
    m_AssemblyIdentifiers.clear();
    // A failed start counts for one folder, so the new folder gets its own try. m_RuntimeFailed is
    // not cleared here.
    m_StartFailed = false;
    m_StartError.clear();
    const Json files = folderDescription.value("files", Json::object());
    for (auto file = files.begin(); file != files.end(); ++file)
    {
        if (!file.value().is_object())
            continue;
        for (const Json& object : file.value().value("objects", Json::array()))
        {
            // Either the class name or the class ID is enough to recognise the entry. If several
            // match, the lists of the last one stay.
            if (object.value("class", "") != "MonoManager" && object.value("classID", 0) != MonoManager::kClassID)
                continue;
            const Json values = object.value("values", Json::object());
            m_AssemblyNames = StringsOf(values.value("m_AssemblyNames", Json::array()));
            m_AssemblyIdentifiers = StringsOf(values.value("m_AssemblyIdentifiers", Json::array()));
        }
    }
}

WriterScriptRuntime::~WriterScriptRuntime()
{
    ReleaseScripts();
    if (m_MonoLoaded)
    {
        // Reached only if LoadMono succeeded, and after ReleaseScripts, so no script or manager
        // outlives the runtime.
        StopManagedRuntime();
        UnloadMono();
    }
}

// The scripts and the domain that holds their classes go before another folder's load.
void WriterScriptRuntime::ReleaseScripts()
{
    // The map holds plain pointers, so clearing it alone would leave the script objects behind.
    for (auto& [key, script] : m_Scripts)
        DestroySingleObject(script);
    m_Scripts.clear();
    m_Manager.reset();
}

// The object model and the runtime, from the first folder whose scripts are asked for.
bool WriterScriptRuntime::StartRuntime(std::string& error)
{
    if (m_MonoLoaded)
        return true;
    if (m_RuntimeFailed)
    {
        error = "the script runtime did not start for an earlier folder";
        return false;
    }
    // Set before the attempt and cleared only on success, so the early return below leaves it set
    // and the object model is not initialized a second time.
    m_RuntimeFailed = true;
    InitializeObjectModel();
    InitializeAllClasses();
    InitializeMessageHandlers();
    SetMainThreadID(GetCurrentThreadID());

    SetBaseFolder(m_DataFolder);
    // The arguments have the form a C main receives: writable text and a closing null pointer that
    // the count of 1 leaves out.
    char program[] = "data-writer";
    char* arguments[] = {program, nullptr};
    const std::string library = m_DataFolder + "/" + kMonoRuntimeFolderName + "/" + kMonoRuntimeLibraryName;
    if (!LoadMono(m_DataFolder, m_DataFolder, library, nullptr, 1, arguments))
    {
        error = "the script runtime in " + m_DataFolder + " does not start";
        return false;
    }
    m_MonoLoaded = true;
    m_RuntimeFailed = false;
    return true;
}

bool WriterScriptRuntime::Start(std::string& error)
{
    if (m_Manager != nullptr)
        return true;
    if (m_StartFailed)
    {
        error = m_StartError;
        return false;
    }
    // Presumed failed until the last step, so each early return leaves the flag and its message
    // for the next call.
    m_StartFailed = true;
    // The lists are used side by side, so their sizes must match, and at least one name must
    // follow the first two. Sizes 3 and 3 pass; 2 and 2, or 3 and 2, do not.
    if (m_AssemblyNames.size() < 3 || m_AssemblyNames.size() != m_AssemblyIdentifiers.size())
    {
        m_StartError = error = "the description's MonoManager names no script assemblies";
        return false;
    }
    // With four names, entries 2 and 3 must exist as files. The check comes before StartRuntime,
    // so a missing assembly does not set the lasting m_RuntimeFailed.
    for (std::size_t i = 2; i < m_AssemblyNames.size(); ++i)
    {
        const std::string path = m_DataFolder + "/" + m_AssemblyNames[i];
        if (!std::filesystem::is_regular_file(path))
        {
            m_StartError = error = "the script assembly " + path + " is missing";
            return false;
        }
    }
    if (!StartRuntime(error))
    {
        m_StartError = error;
        return false;
    }

    // The assembly names are relative to the folder being written.
    SetBaseFolder(m_DataFolder);
    auto manager = std::make_unique<MonoManager>();
    // The engine entry is replaced in copies, so the members keep what the description gave.
    std::vector<std::string> names = m_AssemblyNames;
    std::vector<std::string> identifiers = m_AssemblyIdentifiers;
    names[kEngineAssemblyIndex] = GetEngineAssemblyPath();
    identifiers[kEngineAssemblyIndex] = kEngineAssemblyIdentifier;
    manager->SetAssemblyNames(std::move(names), std::move(identifiers));
    // One bit for each assembly: four names give bits 0, 2 and 3 set and bit 1 clear.
    DynamicBitset mask(m_AssemblyNames.size());
    mask.SetAll(true);
    mask.Reset(1);
    if (manager->ReloadAssembly(mask) != kReloadAllAssembliesLoaded)
    {
        m_StartError = error = "the script assemblies of " + m_DataFolder + " do not load";
        return false;
    }
    // Kept only once loaded, because a manager that is not null makes Start return true at once.
    // After a failed load the local manager is destroyed on return.
    m_Manager = std::move(manager);
    m_StartFailed = false;
    return true;
}

// The script returned belongs to m_Scripts and is destroyed by ReleaseScripts, so callers must not
// destroy it. The key holds both names, so equal class names in two assemblies give two scripts.
MonoScript* WriterScriptRuntime::ScriptOf(const std::string& className, const std::string& assemblyIdentifier,
                                          std::string& error)
{
    auto found = m_Scripts.find({className, assemblyIdentifier});
    if (found != m_Scripts.end())
        return found->second;
    auto* script =
        static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (script == nullptr)
    {
        error = "no script can be made";
        return nullptr;
    }
    script->SetName(className.c_str());
    script->SetScriptClassName(className);
    script->SetAssemblyIdentifier(assemblyIdentifier);
    script->AwakeAfterLoad(AwakeMode::FromFile);
    m_Scripts[{className, assemblyIdentifier}] = script;
    if (script->GetClass() == nullptr)
    {
        error = "no script class \"" + className + "\" in the assembly \"" + assemblyIdentifier + "\"";
        return nullptr;
    }
    return script;
}

bool WriterScriptRuntime::DefaultsOfScript(const std::string& className, const std::string& assemblyIdentifier,
                                           TypeTree& tree, Json& values, std::string& error)
{
    if (!Start(error))
        return false;
    MonoScript* script = ScriptOf(className, assemblyIdentifier, error);
    if (script == nullptr)
        return false;
    auto* behaviour = static_cast<MonoBehaviour*>(
        CreateObjectOfClass(MonoBehaviour::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (behaviour == nullptr)
    {
        error = "no script component can be made";
        return false;
    }
    behaviour->SetScript(PPtr<MonoScript>(script));
    if (behaviour->GetInstance() == nullptr)
    {
        // The component is needed for this one look-up only, so it is destroyed on this path as
        // well as after the write below.
        DestroySingleObject(behaviour);
        error = "the script \"" + className + "\" makes no instance";
        return false;
    }
    Bytes native;
    // Tree and bytes come from the same component with the same option, because the decoding walks
    // the bytes by this tree. The component must live until both are made.
    BuildTypeTree(*behaviour, tree, kSerializeGameRelease);
    WriteObjectToBuffer(*behaviour, native, kSerializeGameRelease);
    DestroySingleObject(behaviour);
    return DecodeStoredValues(tree, native.data(), static_cast<std::int64_t>(native.size()), false, 0, values, error);
}

#pragma once
// The script manager: the global manager that lists the game's scripts and assemblies,
// holds their images in the current script domain and replaces the script domain when it
// is read from "mainData".

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/DynamicBitset.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Utilities/DateTime.h"

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

class MonoScript;
class UndamagedAssemblies;
struct MonoAssembly;
struct MonoClass;
struct MonoImage;
struct MonoMethod;
struct MonoObject;
struct MonoVTable;

// Results of MonoManager::ReloadAssembly.
enum ReloadAssemblyResult
{
    kReloadAllAssembliesLoaded = 0,
    kReloadSomeAssembliesFailed = 1,
    kReloadNoDomainOrEngine = 2,
};

// Index 0 is the engine assembly; index 1 is reserved and never loaded by the player;
// the game's assemblies follow.
constexpr std::size_t kEngineAssemblyIndex = 0;
constexpr const char* kEngineAssemblyIdentifier = "Quarn Engine Special";

class MonoManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(MonoManager, GlobalGameManager, 116)
    DECLARE_OBJECT_SERIALIZE()

public:
    // Through the class factory (data loading, default managers): the manager enters its
    // slot through the loading code.
    MonoManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // A manager of its maker's own (tools and tests that run scripts without game data): a
    // run-time object that takes the manager slot at once and that its maker deletes.
    MonoManager();
    ~MonoManager() override;

    // Directly made managers take their memory from the default allocator, as the class
    // factory does, so that the engine's destruction may free them as well as their maker.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, void* place) noexcept;
    static void operator delete(void* pointer) noexcept;
    static void operator delete(void* pointer, void* place) noexcept;

    // After the manager was read from "mainData": the engine assembly and every game
    // assembly whose file exists go into a new script domain.
    void AwakeAfterLoad(AwakeMode mode) override;
    // Replaces the script domain with a new one holding the assemblies whose bits are set.
    // A ReloadAssemblyResult.
    int ReloadAssembly(const DynamicBitset& assemblyMask);
    void LoadAssemblies(const DynamicBitset& assemblyMask);
    // Without data, reads the file at the path made absolute. Null when the file cannot
    // be read (silently) or the runtime refuses it (reported on the console).
    MonoAssembly* LoadAssembly(const std::string& path, const char* data, std::size_t size);
    void PreloadLanguageAssemblies();

    std::string GetAssemblyPath(std::size_t index) const;
    void SetAssemblyEntry(std::size_t index, const std::string& path, const std::string& identifier);

    // The image of an assembly index in the current domain; null when not loaded.
    MonoImage* GetScriptImage(std::size_t index) const;
    std::size_t GetScriptImageCount() const { return m_ScriptImages.size(); }
    // Whether any assembly is loaded in the current domain: a game without scripts has none.
    bool HasLoadedScriptImages() const
    {
        for (MonoImage* image : m_ScriptImages)
            if (image != nullptr)
                return true;
        return false;
    }

    // The first loaded image, in index order, that has the class.
    MonoClass* FindClassInLoadedImages(const char* className, const char* nameSpace) const;
    // The class in the image of the first assembly entry whose identifier equals the given
    // one exactly; null without such an entry, image or class.
    MonoClass* FindClassInAssembly(const char* className, const char* nameSpace, const std::string& identifier) const;
    // A new object of the class, without running a constructor; null when the class is missing.
    MonoObject* NewManagedObjectByName(const char* className, const char* nameSpace) const;

    // Sizes the class-ID tables for every registered class; with an engine image, fills
    // each entry with its managed class and that class's virtual table in this domain.
    void BuildClassIDTables(MonoImage* engineImage);
    // Fills the managed class cache from the current domain, reporting each class or method
    // the engine relies on that the domain lacks; then tells the stack traces the project
    // folder.
    void BuildManagedClassCache();
    const ManagedClassCache& GetManagedClassCache() const { return m_ClassCache; }
    // The managed class that stands for the engine class; null when none does or the class
    // ID lies outside the table.
    MonoClass* GetClassForClassID(int classID) const;
    // A class of "QuarnEngine" in the engine image; reported and null when missing.
    MonoClass* GetEngineClass(const char* className) const;
    // A static method, with any parameter count, of a "QuarnEngine" class of any loaded
    // image; reported and null when either is missing.
    MonoMethod* GetEngineMethod(const char* className, const char* methodName) const;

    // The serialized fields, as the manager's transfer fills them.
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    const std::vector<std::string>& GetAssemblyIdentifiers() const { return m_AssemblyIdentifiers; }
    void SetAssemblyNames(std::vector<std::string> names, std::vector<std::string> identifiers);
    const std::set<std::string>& GetCustomDlls() const { return m_CustomDlls; }
    void SetCustomDlls(std::set<std::string> customDlls) { m_CustomDlls = std::move(customDlls); }
    bool GetHasCompileErrors() const { return m_HasCompileErrors; }
    void SetHasCompileErrors(bool hasCompileErrors) { m_HasCompileErrors = hasCompileErrors; }
    const DateTime& GetEngineDllModDate() const { return m_EngineDllModDate; }
    void SetEngineDllModDate(const DateTime& date) { m_EngineDllModDate = date; }
    const std::set<PPtr<MonoScript>>& GetScripts() const { return m_Scripts; }
    void SetScripts(std::set<PPtr<MonoScript>> scripts) { m_Scripts = std::move(scripts); }

    // The listed script whose class has the name, respectively whose class is the given
    // one, loading scripts as needed; references that no longer resolve leave the list.
    // Null when none.
    MonoScript* FindScriptByClassName(const std::string& className);
    MonoScript* FindScriptByClass(MonoClass* scriptClass);

private:
    bool IsAssemblyRequested(const DynamicBitset& assemblyMask, std::size_t index) const;
    void ForgetScriptImages();
    void TellStackTracesTheProjectFolder();
    template <class Predicate>
    MonoScript* FindListedScript(Predicate matches);

    std::set<PPtr<MonoScript>> m_Scripts;
    bool m_HasCompileErrors = false;
    DateTime m_EngineDllModDate;
    std::set<std::string> m_CustomDlls;
    std::vector<std::string> m_AssemblyNames;
    std::vector<std::string> m_AssemblyIdentifiers;

    // By assembly index; null where an assembly is not loaded.
    std::vector<MonoImage*> m_ScriptImages;
    // Images whose bytes, as loaded, declare unverifiable code (built with unsafe code):
    // their methods are verified with that allowance.
    std::set<const MonoImage*> m_UnverifiableCodeImages;
    // While LoadAssemblies runs: the assembly bytes found undamaged so far, so that a
    // file met again among a later assembly's references is not checked twice.
    UndamagedAssemblies* m_UndamagedAssemblies = nullptr;

    // By class ID, both of the same length.
    std::vector<MonoClass*> m_ClassIDToMonoClass;
    std::vector<MonoVTable*> m_ClassIDToVTable;
    ManagedClassCache m_ClassCache;
    // Whether this manager set the log hook that turns script stack traces into sources.
    bool m_InstalledLogHook = false;
};

template <class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_HasCompileErrors, "m_HasCompileErrors");
    transfer.Align();
    transfer.TransferWithTypeString(m_EngineDllModDate, "m_EngineDllModDate", DateTime::kTypeName);
    transfer.Transfer(m_CustomDlls, "m_CustomDlls");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_AssemblyIdentifiers, "m_AssemblyIdentifiers");
}

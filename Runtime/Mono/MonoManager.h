#pragma once
// The script manager: the game's assemblies by index, their images in the current
// script domain, and the reload that replaces the script domain.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/DynamicBitset.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Utilities/DateTime.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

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

class MonoManager
{
public:
    static constexpr int kClassID = 116;

    MonoManager();
    ~MonoManager();
    MonoManager(const MonoManager&) = delete;
    MonoManager& operator=(const MonoManager&) = delete;

    // After the manager was read from "mainData": the engine assembly and every game
    // assembly whose file exists go into a new script domain.
    void AwakeAfterLoad(AwakeMode mode);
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

    // The first loaded image, in index order, that has the class.
    MonoClass* FindClassInLoadedImages(const char* className, const char* nameSpace) const;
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

private:
    bool IsAssemblyRequested(const DynamicBitset& assemblyMask, std::size_t index) const;
    void ForgetScriptImages();
    void TellStackTracesTheProjectFolder();

    bool m_HasCompileErrors = false;
    DateTime m_EngineDllModDate;
    std::set<std::string> m_CustomDlls;
    std::vector<std::string> m_AssemblyNames;
    std::vector<std::string> m_AssemblyIdentifiers;

    // By assembly index; null where an assembly is not loaded.
    std::vector<MonoImage*> m_ScriptImages;

    // By class ID, both of the same length.
    std::vector<MonoClass*> m_ClassIDToMonoClass;
    std::vector<MonoVTable*> m_ClassIDToVTable;
    ManagedClassCache m_ClassCache;
};

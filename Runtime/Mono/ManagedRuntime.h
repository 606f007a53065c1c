#pragma once
// The script runtime's life in the process: start-up with the root domain and the domain
// loader, the script domains created and unloaded through the loader, and shutdown.

#include <string>

struct MonoDomain;
struct MonoImage;

// Called once, with the folder of the class libraries (its parent holds "etc", the
// runtime's configuration) and the folder of the engine's assemblies.
bool StartManagedRuntime(const char* runtimeFolder, const char* managedFolder, int argc, char** argv);
// After the last script has run.
void StopManagedRuntime();

// The internal call "QuarnEngine.QuarnDomainLoad::RegisterDomainAndLoadAssemblies", made
// inside a newly created script domain.
void OnDomainCreated();

// Null when the domain loader could not create a domain; the reason is on the console.
MonoDomain* CreateScriptDomain();
// Nothing for null or the root domain. Leaves the thread in the root domain.
void UnloadScriptDomain(MonoDomain* domain);
void UnloadScriptDomainAtShutdown();

// The start-up's folders and paths; empty before the first start.
const std::string& GetMonoRuntimeFolder();
const std::string& GetMonoManagedFolder();
const std::string& GetEngineAssemblyPath();
const std::string& GetDomainLoaderPath();
// The domain loader's image in the root domain; null before start-up ran it.
MonoImage* GetDomainLoaderImage();

constexpr const char* kEngineAssemblyName = "QuarnEngine.dll";
constexpr const char* kDomainLoaderAssemblyName = "QuarnDomainLoad.exe";

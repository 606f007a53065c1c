/*
 * Brings up the engine's object model and the script runtime for a fuzzer, then loads the engine
 * assembly and one script assembly into a new manager. StartFuzzScriptRuntime has to succeed
 * first, since the assemblies are loaded by the runtime it starts.
 */
#include "Fuzz/Runtime/Mono/FuzzScriptRuntime.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoManager.h"

bool StartFuzzScriptRuntime(const std::string& dataFolder, const char* programName)
{
    InitializeObjectModel();
    // The kits the player ships, as its shell registers them.
    RegisterBulletPhysicsKit();
    RegisterOpenALAudioKit();
    InitializeAllClasses();
    InitializeMessageHandlers();
    SetMainThreadID(GetCurrentThreadID());
    SetBaseFolder(dataFolder);
    // The runtime keeps its arguments for the whole run.
    static std::string name;
    static char* arguments[2] = {nullptr, nullptr};
    name = programName;
    // Taken after the assignment above, which may move the string's buffer.
    arguments[0] = name.data();
    return LoadMono(dataFolder, dataFolder, dataFolder + "/" + kMonoRuntimeFolderName + "/" + kMonoRuntimeLibraryName,
                    nullptr, 1, arguments);
}

MonoManager* LoadFuzzScriptAssembly(const char* assemblyName)
{
    auto* manager = new MonoManager();
    // Paths and identities are matched by position; the third entry is index 2,
    // kFuzzScriptsAssemblyIndex.
    manager->SetAssemblyNames({GetEngineAssemblyPath(), "", assemblyName}, {kEngineAssemblyIdentifier, "", assemblyName});
    // Slot 1 is reserved and stays empty.
    DynamicBitset mask(3);
    mask.SetAll(true);
    // Leaves bits 0 and 2 set, so the engine and script assemblies are requested and the empty
    // slot is not.
    mask.Reset(1);
    if (manager->ReloadAssembly(mask) != kReloadAllAssembliesLoaded ||
        manager->GetScriptImage(kFuzzScriptsAssemblyIndex) == nullptr)
        return nullptr;
    return manager;
}

/*
 * Brings the engine up from a data folder in two calls, the second relying on what the first left
 * installed. The first sets the global persistent manager and the base folder, then loads the few
 * managers needed before there is a window. The second reads the full set through that same
 * persistent manager, so it must run after the first has succeeded.
 */
#include "Runtime/Misc/PlayerLoop/PlayerInitEngine.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"

namespace
{
constexpr const char* kMainDataFileName = "mainData";
constexpr const char* kBuiltinResourcesPathName = "library/quarn default resources";
constexpr const char* kBuiltinResourcesFile = "quarn/quarn default resources";
} // namespace

bool PlayerInitEngineNoGraphics(const std::string& dataFolder)
{
    PrintConsole("Player: init engine\n");
    SetMainThreadID(GetCurrentThreadID());

    // Checked before anything is created, so a wrong folder fails with no persistent manager
    // installed.
    if (!IsExistingFile(JoinPaths(dataFolder, kMainDataFileName)))
    {
        PrintConsole("No mainData file was found, quitting player!\n");
        return false;
    }

    PersistentManager* manager = new PlayerPersistentManager();
    // Must precede the preload, which finds managers through this global; without it the very
    // first slot fails.
    SetPersistentManager(manager);
    SetBaseFolder(dataFolder);
    manager->SetPathRemap(kBuiltinResourcesPathName, JoinPaths(dataFolder, kBuiltinResourcesFile));

    if (!InitializeEngineNoGraphics())
    {
        PrintConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    // An empty string means success. Each manager is looked up at path ID slot + 1, so the player
    // settings of slot 0 are object 1 of the file.
    const std::string error = PreloadGlobalManagers(kMainDataFileName);
    if (!error.empty())
    {
        PrintMessage("%s", error.c_str());
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintMessage("InitializeEngineGraphics failed");
        PrintConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const std::string error = PlayerLoadGlobalManagers(kMainDataFileName);
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Starts the engine without graphics on a "mainData" made of the input: the preload of
// the five global managers the shell needs and, when that succeeds, the first scene's
// load. A damaged file must end the start with a message, never with a crash or a hang.
#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
std::string gDataFolder;

void RemoveDataFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(gDataFolder, ignored);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/quarn-startup-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr)
        std::abort();
    gDataFolder = made;
    std::atexit(RemoveDataFolder);
    SetBaseFolder(gDataFolder);
    // The kits the player ships, as its shell registers them.
    RegisterBulletPhysicsKit();
    RegisterOpenALAudioKit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream file(gDataFolder + "/mainData", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    PlayerPersistentManager persistentManager;
    ResetEngineInitializationForTests();
    InitializeEngineNoGraphics();
    if (PreloadGlobalManagers("mainData").empty())
    {
        std::vector<std::int32_t> instanceIDs;
        LoadScene("mainData", instanceIDs, false);
    }
    DestroyAllObjects(false);
    return 0;
}

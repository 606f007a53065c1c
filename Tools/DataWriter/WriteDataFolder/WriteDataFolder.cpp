// Writes data folders from their JSON descriptions, with the asset bundles each describes
// written into its folder as web-data streams:
//   write-data-folder <description.json> <data folder> [<description.json> <data folder> ...]
//   write-data-folder --reference <built-in resources description.json> <page.md>
// The folders are written in order; the first that fails ends the run. The second form
// writes the scene description's reference page (docs/scene-description.md) for the
// classes and descriptions this writer accepts, or lists what the page lacks. The script runtime
// starts only when a script component sets script fields, once for the run: starting it
// costs more than writing a folder, so a test that writes several folders writes them in
// one run.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tools/DataWriter/Animation/ClipDescription.h"
#include "Tools/DataWriter/Audio/AudioClipDescription.h"
#include "Tools/DataWriter/AssetBundle/AssetBundleDescription.h"
#include "Tools/DataWriter/DataFolderWriter.h"
#include "Tools/DataWriter/Deformation/SkinnedRendererDescription.h"
#include "Tools/DataWriter/Font/FontDescription.h"
#include "Tools/DataWriter/Gui/GUISkinDescription.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Mesh/MeshDescription.h"
#include "Tools/DataWriter/Reference/SceneReference.h"
#include "Tools/DataWriter/Shader/ShaderDescription.h"
#include "Tools/DataWriter/Terrain/TerrainDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"
#include "Tools/DataWriter/Video/MovieDescription.h"
#include "Tools/DataWriter/Scripts/WriterScriptRuntime.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// The folder's full path: the script runtime starts from the data folder's own "lib" and
// "etc", whatever folder the tool was started in.
bool FullFolderPath(const char* given, std::string& folder, std::string& error)
{
    std::error_code failure;
    folder = std::filesystem::absolute(given, failure).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (failure)
        error = std::string(given) + ": " + failure.message();
    return !failure;
}

bool WriteFolder(const char* descriptionPath, const char* folderArgument, WriterScriptRuntime& scripts,
                 std::string& error)
{
    nlohmann::ordered_json description;
    std::string folder;
    if (!ReadJsonDescription(descriptionPath, description, error) || !FullFolderPath(folderArgument, folder, error))
        return false;
    scripts.ServeFolder(folder, description);
    // The folder's files and bundles are all made before any is written: a description
    // with an error leaves no part of its folder behind.
    DataFolderWriter folderWriter;
    if (AddDataFolderFromJson(description, folderWriter, error, &scripts) &&
        AssetBundlesOfDataFolder(description, folderWriter, error, &scripts) && folderWriter.Write(folder, error))
        return true;
    error = std::string(descriptionPath) + ": " + error;
    return false;
}
int WriteReference(const char* builtinResourcesPath, const char* pagePath)
{
    nlohmann::ordered_json builtinResources;
    std::string page;
    std::string error;
    if (!ReadJsonDescription(builtinResourcesPath, builtinResources, error) ||
        !WriteSceneReference(builtinResources, page, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::ofstream out(pagePath, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "cannot write %s\n", pagePath);
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const bool reference = argc == 4 && std::string(argv[1]) == "--reference";
    if (!reference && (argc < 3 || argc % 2 != 1))
    {
        std::fprintf(stderr,
                     "usage: %s <description.json> <data folder> [<description.json> <data folder> ...]\n"
                     "       %s --reference <built-in resources description.json> <page.md>\n",
                     argv[0], argv[0]);
        return 2;
    }
    // The writer only writes an audio manager's settings; it plays nothing.
    AudioManager::KitStart noKit;
    noKit.enabled = false;
    AudioManager::SetKitStart(noKit);
    // Components are made as the player makes them, on the physics kit it ships.
    RegisterBulletPhysicsKit();
    // Objects are written through the engine's own classes.
    RegisterAllClasses();
    RegisterMeshDescription();
    RegisterClipDescription();
    RegisterSkinnedMeshRendererDescription();
    RegisterTextureDescription();
    RegisterTerrainDescription();
    RegisterShaderDescription();
    RegisterFontDescription();
    RegisterGUISkinDescription();
    RegisterAudioClipDescription();
    RegisterMovieDescription();
    // Shaders are parsed on a device; the null device draws nothing.
    RegisterNullGfxDeviceCreator();
    GfxDeviceChoice nullDevice;
    nullDevice.rendererSetting = kGfxRendererSettingNull;
    if (!CreateGfxDevice(nullDevice))
    {
        std::fprintf(stderr, "cannot create the null graphics device\n");
        return 1;
    }

    if (reference)
    {
        const int status = WriteReference(argv[2], argv[3]);
        CleanupShaderSystem();
        DestroyGfxDevice();
        return status;
    }

    std::string error;
    bool written = true;
    {
        WriterScriptRuntime scripts;
        for (int pair = 1; written && pair + 1 < argc; pair += 2)
            written = WriteFolder(argv[pair], argv[pair + 1], scripts, error);
    }
    // The built-in shaders hold device state: they go before the device.
    CleanupShaderSystem();
    DestroyGfxDevice();
    if (!written)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

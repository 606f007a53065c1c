// Writes a data folder from its JSON description, with the asset bundles it describes
// written into the folder as web-data streams:
//   write-data-folder <description.json> <data folder>
// The script runtime starts only when a script component sets script fields.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tools/DataWriter/Animation/ClipDescription.h"
#include "Tools/DataWriter/AssetBundle/AssetBundleDescription.h"
#include "Tools/DataWriter/Deformation/SkinnedRendererDescription.h"
#include "Tools/DataWriter/Font/FontDescription.h"
#include "Tools/DataWriter/Gui/GUISkinDescription.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Mesh/MeshDescription.h"
#include "Tools/DataWriter/Shader/ShaderDescription.h"
#include "Tools/DataWriter/Terrain/TerrainDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"
#include "Tools/DataWriter/Scripts/WriterScriptRuntime.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <description.json> <data folder>\n", argv[0]);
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
    // Shaders are parsed on a device; the null device draws nothing.
    RegisterNullGfxDeviceCreator();
    GfxDeviceChoice nullDevice;
    nullDevice.rendererSetting = kGfxRendererSettingNull;
    if (!CreateGfxDevice(nullDevice))
    {
        std::fprintf(stderr, "cannot create the null graphics device\n");
        return 1;
    }

    nlohmann::ordered_json description;
    std::string error;
    if (!ReadJsonDescription(argv[1], description, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The script runtime starts from the data folder's own "lib" and "etc": it needs the
    // folder's full path, whatever folder the tool was started in.
    std::error_code failure;
    std::string folder = std::filesystem::absolute(argv[2], failure).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (failure)
    {
        std::fprintf(stderr, "%s: %s\n", argv[2], failure.message().c_str());
        return 1;
    }
    bool written;
    {
        WriterScriptRuntime scripts(folder, description);
        written = WriteDataFolderFromJson(description, folder, error, &scripts) &&
                  WriteAssetBundlesOfDataFolder(description, folder, error, &scripts);
    }
    // The built-in shaders hold device state: they go before the device.
    CleanupShaderSystem();
    DestroyGfxDevice();
    if (!written)
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}

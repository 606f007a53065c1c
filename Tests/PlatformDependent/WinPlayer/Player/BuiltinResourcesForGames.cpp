/*
 * Builds the data folder of a test game that needs the engine's built-in resources. The resource
 * description is read and its file names resolved, the caller's main data is added, and everything
 * is written while a null graphics device exists. Links to the script runtime's files come last.
 * Failures return false with a text in the error argument.
 */
#include "Tests/PlatformDependent/WinPlayer/Player/BuiltinResourcesForGames.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tools/DataWriter/Font/FontDescription.h"
#include "Tools/DataWriter/Gui/GUISkinDescription.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Mesh/MeshDescription.h"
#include "Tools/DataWriter/Shader/ShaderDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <filesystem>

namespace builtin_resources
{
std::string DescriptionFolder()
{
    return std::filesystem::path(BUILTIN_RESOURCES_DESCRIPTION).parent_path().string();
}

bool ReadBuiltinResources(nlohmann::ordered_json& description, std::string& error)
{
    if (!ReadJsonDescription(BUILTIN_RESOURCES_DESCRIPTION, description, error))
        return false;
    const std::filesystem::path resources = DescriptionFolder();
    // Iterates by reference, so the new paths land in the caller's description.
    for (nlohmann::ordered_json& object : description["files"]["quarn/quarn default resources"]["objects"])
    {
        for (const char* key : {"image", "shader"})
        {
            // Joining with an absolute path yields that path alone, so names that are already
            // absolute stay as they are.
            if (object.contains(key) && object[key].contains("file"))
                object[key]["file"] = (resources / object[key]["file"].get<std::string>()).string();
        }
    }
    return true;
}

bool WriteWithShaders(PlayerTestGame& game, const nlohmann::ordered_json& description, std::string& error)
{
    RegisterShaderDescription();
    RegisterGUISkinDescription();
    RegisterNullGfxDeviceCreator();
    GfxDeviceChoice nullDevice;
    nullDevice.rendererSetting = kGfxRendererSettingNull;
    if (!CreateGfxDevice(nullDevice))
    {
        error = "cannot create the null graphics device";
        return false;
    }
    const bool written = game.WriteData(description, error);
    // Runs after a failed write too, as the result is kept until the end; the shader system goes
    // before the device.
    CleanupShaderSystem();
    DestroyGfxDevice();
    return written;
}

bool WriteGameWithBuiltinResources(PlayerTestGame& game, const nlohmann::ordered_json& mainData, std::string& error)
{
    RegisterMeshDescription();
    RegisterTextureDescription();
    RegisterFontDescription();
    nlohmann::ordered_json description;
    if (!ReadBuiltinResources(description, error))
        return false;
    description["files"]["mainData"] = mainData;
    if (!WriteWithShaders(game, description, error))
        return false;
    std::error_code failure;
    const std::filesystem::path runtime = std::filesystem::path(PLAYER_TEST_SCRIPT_RUNTIME) / "quarn";
    // If the folder cannot be opened the loop body is skipped, and the error is reported below.
    for (const auto& entry : std::filesystem::directory_iterator(runtime, failure))
    {
        // A name that already exists in the target folder counts as a failure and ends the
        // linking.
        std::filesystem::create_symlink(entry.path(),
                                        std::filesystem::path(game.DataFolder()) / "quarn" / entry.path().filename(),
                                        failure);
        if (failure)
            break;
    }
    if (failure)
        error = runtime.string() + ": " + failure.message();
    return !failure;
}
} // namespace builtin_resources

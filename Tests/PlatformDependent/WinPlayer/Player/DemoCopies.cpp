#include "Tests/PlatformDependent/WinPlayer/Player/DemoCopies.h"

#include "PlatformDependent/Win/Registry.h"

#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The description names its images and shader files relative to the demo's source folder,
// where the build runs the writer; the copy's writer runs elsewhere.
void AnchorSourceFiles(Json& node, const fs::path& sourceFolder)
{
    if (node.is_object())
    {
        for (auto& [key, value] : node.items())
        {
            if (key == "file" && value.is_string() && fs::path(value.get<std::string>()).is_relative() &&
                fs::exists(sourceFolder / value.get<std::string>()))
                value = (sourceFolder / value.get<std::string>()).string();
            else
                AnchorSourceFiles(value, sourceFolder);
        }
    }
    else if (node.is_array())
    {
        for (Json& value : node)
            AnchorSourceFiles(value, sourceFolder);
    }
}
} // namespace

testing::AssertionResult LinkDemoAtWindowSize(PlayerTestGame& game, int width, int height)
{
    std::ifstream file(DEMO_DESCRIPTION);
    const Json demo = Json::parse(file, nullptr, false);
    if (demo.is_discarded() || !demo.contains("files") || !demo.contains("resources"))
        return testing::AssertionFailure() << DEMO_DESCRIPTION << ": not the demo's description";

    const std::string resourceFile = demo["resources"].value("file", "");
    Json description = {{"files", {{"mainData", demo["files"]["mainData"]}}}, {"resources", demo["resources"]}};
    if (!resourceFile.empty())
        description["files"][resourceFile] = demo["files"][resourceFile];
    bool sized = false;
    for (Json& object : description["files"]["mainData"]["objects"])
    {
        if (object.value("class", "") != "PlayerSettings")
            continue;
        object["values"]["defaultScreenWidth"] = width;
        object["values"]["defaultScreenHeight"] = height;
        sized = true;
    }
    if (!sized)
        return testing::AssertionFailure() << "the demo's main data holds no player settings";
    AnchorSourceFiles(description, fs::path(CMAKE_SOURCE_FOLDER) / "Demo");

    std::vector<std::string> rewritten;
    for (const auto& [name, content] : description["files"].items())
        rewritten.push_back(name);
    std::string error;
    if (!game.LinkDataEntries(DEMO_DATA_FOLDER, error, rewritten))
        return testing::AssertionFailure() << error;
    if (!scripted_game::WriteDataWithScripts(game, description, error))
        return testing::AssertionFailure() << "the demo's main data at " << width << " x " << height << ": " << error;
    return testing::AssertionSuccess();
}

testing::AssertionResult LinkDemo(PlayerTestGame& game)
{
    std::string error;
    if (!game.LinkDataEntries(DEMO_DATA_FOLDER, error))
        return testing::AssertionFailure() << error;
    if (fs::exists(game.DataFolder() + "/DemoShot.png"))
        return testing::AssertionFailure() << "a screenshot before the run";
    return testing::AssertionSuccess();
}

testing::AssertionResult StoreDemoCaptureFrameRate(const std::string& preferencesFolder, std::uint32_t framesPerSecond)
{
    const ScopedEnvironmentVariable configuration("XDG_CONFIG_HOME", preferencesFolder);
    RegistryStore store;
    if (!store.Open("Quarn", "Quarn Demo", kRegistryWrite))
        return testing::AssertionFailure() << "the demo's preferences in " << preferencesFolder << " cannot be opened";
    store.SetDword("capture framerate", framesPerSecond);
    if (!store.Flush())
        return testing::AssertionFailure() << "the demo's preferences in " << preferencesFolder << " were not written";
    return testing::AssertionSuccess();
}

#include "Tests/PlatformDependent/WinPlayer/Player/ScriptedMainData.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace scripted_game
{
namespace
{
// The writer starts Mono under the sanitizers, which takes seconds; this bounds a hang.
constexpr std::chrono::seconds kWriteLimit(120);
} // namespace

void InstallTestScripts(PlayerTestGame& game)
{
    game.LinkScriptRuntime();
    const fs::path assembly = fs::path(game.DataFolder()) / kAssemblyPath;
    fs::create_directories(assembly.parent_path());
    fs::copy_file(PLAYER_TEST_SCRIPTS_ASSEMBLY, assembly, fs::copy_options::overwrite_existing);
    // With its debug symbols, as a game ships them: script messages name their lines.
    fs::copy_file(PLAYER_TEST_SCRIPTS_ASSEMBLY ".mdb", assembly.string() + ".mdb", fs::copy_options::overwrite_existing);
}

bool WriteDataWithScripts(PlayerTestGame& game, const Json& description, std::string& errors)
{
    return WriteDataWithScripts({{&game, description}}, errors);
}

bool WriteDataWithScripts(const std::vector<std::pair<PlayerTestGame*, Json>>& games, std::string& errors)
{
    if (games.empty())
        return true;
    std::vector<std::string> arguments;
    for (const auto& [game, description] : games)
    {
        const std::string descriptionPath = game->Folder() + "/description.json";
        std::ofstream(descriptionPath) << description.dump(1);
        // The data folder as a relative path, as a person at a shell would give it.
        arguments.push_back(descriptionPath);
        arguments.push_back(fs::relative(game->DataFolder(), fs::current_path()).string());
    }
    // Run from the first game's folder, so that its captured output lands there.
    const std::string writer = games.front().first->Folder() + "/write-data-folder";
    std::error_code failure;
    if (!fs::exists(writer))
    {
        fs::create_hard_link(WRITE_DATA_FOLDER_PATH, writer, failure);
        if (failure)
            fs::copy_file(WRITE_DATA_FOLDER_PATH, writer, failure);
    }
    PlayerProcess process(writer, arguments);
    if (!process.Started() || !process.WaitForExit(kWriteLimit))
    {
        errors = "the writer did not run to its end\n" + process.Errors();
        return false;
    }
    errors = process.Errors();
    return process.Exited() && process.ExitCode() == 0;
}
} // namespace scripted_game

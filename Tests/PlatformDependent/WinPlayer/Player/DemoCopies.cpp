/*
 * Prepares a run of the demo before its player starts: one step fills the test's data folder with
 * links, the other writes the frame rate into a preferences folder that the player must then be
 * given too. Both report failure as an assertion result.
 */
#include "Tests/PlatformDependent/WinPlayer/Player/DemoCopies.h"

#include "PlatformDependent/Win/Registry.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

testing::AssertionResult LinkDemo(PlayerTestGame& game)
{
    std::string error;
    if (!game.LinkDataEntries(DEMO_DATA_FOLDER, error))
        return testing::AssertionFailure() << error;
    // Checked after linking, so a screenshot left in the built demo is caught too; otherwise it
    // could pass for this run's.
    if (fs::exists(game.DataFolder() + "/DemoShot.png"))
        return testing::AssertionFailure() << "a screenshot before the run";
    return testing::AssertionSuccess();
}

testing::AssertionResult StoreDemoCaptureFrameRate(const std::string& preferencesFolder, std::uint32_t framesPerSecond)
{
    // Declared before the store, so it outlives it: opening and flushing both see this folder.
    const ScopedEnvironmentVariable configuration("XDG_CONFIG_HOME", preferencesFolder);
    RegistryStore store;
    if (!store.Open("Quarn", "Quarn Demo", kRegistryWrite))
        return testing::AssertionFailure() << "the demo's preferences in " << preferencesFolder << " cannot be opened";
    store.SetDword("capture framerate", framesPerSecond);
    // Flushed explicitly so that a failed write reaches the caller.
    if (!store.Flush())
        return testing::AssertionFailure() << "the demo's preferences in " << preferencesFolder << " were not written";
    return testing::AssertionSuccess();
}

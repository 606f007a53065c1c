/*
 * Runs the built demo in a player process and hands its output, exit code and written files to the
 * suites, either directly or through a record on disk. RecordDemoRun calls RunDemo and saves the
 * result in a folder named after the mode. ObtainDemoRun reads that folder back when the
 * environment asks for it, and otherwise calls RunDemo itself. Failures are reported through
 * gtest's fatal assertions, which only leave the current function, so callers have to check for
 * them before using the DemoRun.
 */
#include "Tests/PlatformDependent/WinPlayer/Player/DemoRunRecords.h"

#include "Tests/PlatformDependent/WinPlayer/Player/DemoCopies.h"
#include "Tests/PlatformDependent/WinPlayer/Player/DrawOnceRecorder.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace demo_runs
{
namespace
{
namespace fs = std::filesystem;

// Bounds a hang only: the limit is the player's CPU time, and a windowed run under the
// sanitizers takes a minute or more of it.
constexpr std::chrono::seconds kDemoRunLimit(600);

const char* ModeName(DemoMode mode)
{
    return mode == DemoMode::kBatch ? "BatchMode" : "Windowed";
}

fs::path RecordFolder(DemoMode mode)
{
    return fs::path(DEMO_RUN_RECORDS_FOLDER) / ModeName(mode);
}

// Flushes before testing the stream, since a write error may only show once the buffered text
// reaches the file.
bool WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file.flush());
}

} // namespace

// A failed assertion returns early and leaves `run` partly filled; its exit code is assigned last,
// after the player has ended.
void RunDemo(DemoMode mode, DemoRun& run)
{
    // Owned by `run` rather than by this function, so the data folder that writtenFiles names is
    // still there after the return.
    run.game = std::make_unique<PlayerTestGame>("Demo");
    PlayerTestGame& game = *run.game;
    run.writtenFiles = game.DataFolder();
    std::string error;
    ASSERT_TRUE(game.LinkDataEntries(DEMO_DATA_FOLDER, error)) << error;
    const std::string preferences = game.Folder() + "/config";
    // Has to be stored before the player starts, which finds it through XDG_CONFIG_HOME below.
    ASSERT_TRUE(StoreDemoCaptureFrameRate(preferences, 50));
    std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + preferences, "ALSOFT_DRIVERS=null",
                                            "ALSOFT_CONF=/dev/null", std::string(kDrawOnceRecorderVariable) + "=1"};
    std::vector<std::string> arguments = {"-nolog"};
    // Declared outside the branch and ahead of the player, so the display outlives the player
    // process object.
    XvfbServer server;
    if (mode == DemoMode::kWindowed)
    {
        ASSERT_TRUE(server.Start(1024, 768, std::chrono::seconds(20), error)) << error;
        environment.insert(environment.end(), {"DISPLAY=" + server.Display(), "LIBGL_ALWAYS_SOFTWARE=1",
                                               "LP_NUM_THREADS=2", "NO_AT_BRIDGE=1"});
    }
    else
    {
        arguments.push_back("-batchmode");
    }
    PlayerProcess player(game.ExecutablePath(), arguments, environment);
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitForExit(kDemoRunLimit)) << player.Output() << player.Errors();
    run.output = player.Output();
    run.errors = player.Errors();
    run.exitCode = player.ExitCode();
}

void ObtainDemoRun(DemoMode mode, DemoRun& run)
{
    // Only the variable's presence counts: set to "0" it still selects the records.
    if (std::getenv("QUARN_READ_DEMO_RUN_RECORDS") == nullptr)
    {
        RunDemo(mode, run);
        return;
    }
    const fs::path record = RecordFolder(mode);
    const std::string exitCode = ReadFileText((record / "exit-code.txt").string());
    ASSERT_FALSE(exitCode.empty()) << "no record of the demo's run in " << record.string()
                                   << ": the suite PlayerTests.DemoRun" << ModeName(mode) << " records it";
    run.exitCode = std::stoi(exitCode);
    run.output = ReadFileText((record / "output.txt").string());
    run.errors = ReadFileText((record / "errors.txt").string());
    // `run.game` stays null on this path, as the files belong to the record.
    run.writtenFiles = (record / "written").string();
}

void RecordDemoRun(DemoMode mode)
{
    const fs::path record = RecordFolder(mode);
    fs::path partial = record;
    // Appends to the name itself, giving "BatchMode.partial" beside "BatchMode", so the final
    // rename stays within one parent folder.
    partial += ".partial";
    std::error_code failure;
    // The old record goes before the run, so a failed run leaves none behind instead of a stale
    // one, and the rename finds its target free.
    fs::remove_all(record, failure);
    ASSERT_FALSE(failure) << record.string() << ": " << failure.message();
    fs::remove_all(partial, failure);
    fs::create_directories(partial / "written", failure);
    ASSERT_FALSE(failure) << partial.string() << ": " << failure.message();

    DemoRun run;
    ASSERT_NO_FATAL_FAILURE(RunDemo(mode, run));
    // The files the run wrote itself; the rest of its data folder links to the built demo.
    for (const fs::directory_entry& entry : fs::directory_iterator(run.writtenFiles, failure))
    {
        // The link test is needed because is_regular_file follows links and would accept a linked
        // data file.
        if (entry.is_symlink() || !entry.is_regular_file())
            continue;
        fs::copy_file(entry.path(), partial / "written" / entry.path().filename(), failure);
        ASSERT_FALSE(failure) << entry.path().string() << ": " << failure.message();
    }
    // Catches a folder that could not be opened: the iterator is then at its end and the loop body
    // never runs.
    ASSERT_FALSE(failure) << run.writtenFiles << ": " << failure.message();
    ASSERT_TRUE(WriteText(partial / "output.txt", run.output));
    ASSERT_TRUE(WriteText(partial / "errors.txt", run.errors));
    ASSERT_TRUE(WriteText(partial / "exit-code.txt", std::to_string(run.exitCode)));
    // Whole or not at all for the suites that read it.
    fs::rename(partial, record, failure);
    ASSERT_FALSE(failure) << record.string() << ": " << failure.message();
}

// The fixtures: each suite records one mode's run (CTest runs them before the suites that
// read the records).
TEST(DemoRunInBatchMode, RecordsTheRunToItsEnd)
{
    RecordDemoRun(DemoMode::kBatch);
}

TEST(DemoRunWindowed, RecordsTheRunToItsEnd)
{
    RecordDemoRun(DemoMode::kWindowed);
}
} // namespace demo_runs

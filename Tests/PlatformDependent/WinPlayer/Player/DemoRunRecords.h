#pragma once
// The built demo's runs that several suites check, each suite a different part of the same
// run: one in batch mode, one windowed on an Xvfb of its own drawn by llvmpipe, both at a
// captured 50 frames a second (the demo's own preference) in an 800 x 600 window (the
// stored screen settings), with the test player's draw-once recorder on (it only counts
// and logs).
//
// Running the demo to its end under the sanitizers is most of those suites' cost, so CTest
// runs each mode once per session: the suites DemoRunInBatchMode and DemoRunWindowed are
// fixtures that record what the player printed, its exit code and the files it wrote into
// its data folder (the screenshots) into a folder under the build tree, and the suites that
// check a run require them and are told to read the records by QUARN_READ_DEMO_RUN_RECORDS.
// A suite run without that variable (the test executable run by hand) runs the demo
// itself, so every suite still runs alone.

#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"

#include <memory>
#include <string>

namespace demo_runs
{
enum class DemoMode
{
    kBatch,
    kWindowed
};

// One run of the demo to its own end.
struct DemoRun
{
    std::string output;
    std::string errors;
    int exitCode = -1;
    // The files the run wrote into its data folder (its screenshots) are in this folder.
    std::string writtenFiles;
    // The game of a run made for this test alone; its folder goes with it.
    std::unique_ptr<PlayerTestGame> game;
};

// Runs the demo in the mode into `run`; a test failure when it does not end by itself in
// time.
void RunDemo(DemoMode mode, DemoRun& run);

// The mode's run: read from its record when the environment says so (a test failure when
// there is none), else run here.
void ObtainDemoRun(DemoMode mode, DemoRun& run);

// Runs the demo in the mode and records it for the suites that check it, replacing an older
// record.
void RecordDemoRun(DemoMode mode);
} // namespace demo_runs

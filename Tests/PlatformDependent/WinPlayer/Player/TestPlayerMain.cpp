#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMain.h"
#include "Runtime/Network/HostAddresses.h"
#include "Tests/PlatformDependent/WinPlayer/Player/DrawOnceRecorder.h"
#include "Tests/PlatformDependent/WinPlayer/Player/MoviePixelProbe.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestProbe.h"
#include "Tests/PlatformDependent/WinPlayer/Player/StandInTestProfiles.h"
#include "Tests/PlatformDependent/WinPlayer/Player/WaveRecording.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The player with the test probe behaviours registered; it records its sound in step with
// the game's clock (WaveRecording.h), its draw-once renderers (DrawOnceRecorder.h), the
// Direct3D 9 stand-in's counts and the board it stands for when a test asks through the
// environment, and its host addresses are loopback's alone.
int main(int argc, char** argv)
{
    LinkPlayerTestProbe();
    LinkMoviePixelProbe();
    LinkDrawOnceRecorder();
    // The host's only address is loopback: a game registered at a test master server lists
    // 127.0.0.1, so every connect a test makes stays on this machine.
    SetHostAddressSource([](std::vector<std::string>& addresses) {
        addresses = {"127.0.0.1"};
        return true;
    });
    // The Direct3D 9 stand-in's counts at the end of the run, for the tests to check.
    SetStandInReportAtRelease(std::getenv("QUARN_D3D9_STANDIN_REPORT") != nullptr);
    if (const char* frames = std::getenv("QUARN_D3D9_STANDIN_LOSE_AFTER"))
        SetStandInLossAfterFrames(std::atoi(frames));
    // The board the stand-in stands for (StandInTestProfiles.h).
    if (!ChooseStandInProfileFromEnvironment())
        return 1;
    LoopbackWaveWriter recording;
    std::string error;
    if (!StartSoundRecordingFromEnvironment(recording, error))
    {
        std::fprintf(stderr, "The sound recording could not start: %s\n", error.c_str());
        return 1;
    }
    return PlayerMain(argc, argv);
}

#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMain.h"
#include "Runtime/Network/HostAddresses.h"
#include "Tests/PlatformDependent/WinPlayer/Player/DrawOnceRecorder.h"
#include "Tests/PlatformDependent/WinPlayer/Player/MoviePixelProbe.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestProbe.h"
#include "Tests/PlatformDependent/WinPlayer/Player/WaveRecording.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The player with the test probe behaviours registered; it records its sound in step with
// the game's clock (WaveRecording.h) and its draw-once renderers (DrawOnceRecorder.h) when a
// test asks through the environment, and its host addresses are loopback's alone.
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
    LoopbackWaveWriter recording;
    std::string error;
    if (!StartSoundRecordingFromEnvironment(recording, error))
    {
        std::fprintf(stderr, "The sound recording could not start: %s\n", error.c_str());
        return 1;
    }
    return PlayerMain(argc, argv);
}

#include "PlatformDependent/WinPlayer/Player/PlayerMain.h"
#include "Tests/PlatformDependent/WinPlayer/Player/MoviePixelProbe.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestProbe.h"

// The player with the test probe behaviours registered.
int main(int argc, char** argv)
{
    LinkPlayerTestProbe();
    LinkMoviePixelProbe();
    return PlayerMain(argc, argv);
}

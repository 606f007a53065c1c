#include "PlatformDependent/WinPlayer/Player/PlayerMain.h"
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestProbe.h"

// The player with the test probe behaviour registered.
int main(int argc, char** argv)
{
    LinkPlayerTestProbe();
    return PlayerMain(argc, argv);
}

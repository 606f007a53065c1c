/*
 * Passes the command line to PlayerMain, whose result becomes the exit code.
 */
#include "PlatformDependent/WinPlayer/Player/PlayerMain.h"

int main(int argc, char** argv)
{
    return PlayerMain(argc, argv);
}

/*
 * Holds the one shell state, built on the first call.
 */
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"

#include "PlatformDependent/WinPlayer/SingleInstanceGuard.h"

PlayerShellState& GetPlayerShellState()
{
    static PlayerShellState state;
    return state;
}

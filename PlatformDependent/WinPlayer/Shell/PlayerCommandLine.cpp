/*
 * Turns the program's arguments into fields of the shell state that the caller passes in. Parsing
 * goes left to right and ends early only when the single-instance check finds a running instance
 * whose window answers. That check derives a name from the executable's path, builds the guard
 * from it and leaves the guard in the state, so the lock is held after parsing returns.
 */
#include "PlatformDependent/WinPlayer/Shell/PlayerCommandLine.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"
#include "PlatformDependent/WinPlayer/SingleInstanceGuard.h"

#include <strings.h>

namespace
{
constexpr std::size_t kInstanceNameLength = 30;

bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// True when the program is to end: another instance was found and activated.
bool CheckSingleInstance(const char* programPath, PlayerShellState& state)
{
    // A repeated option checks once: a second guard would give up the first one's lock.
    if (state.singleInstance)
        return false;
    // The real executable, whatever name or link it was started through.
    const std::string executablePath = GetModulePath();
    state.singleInstance =
        std::make_unique<SingleInstanceGuard>(SingleInstanceName(executablePath.empty() ? programPath : executablePath));
    // The order matters: the window search fails unless the first call has recorded another
    // instance, and activation does nothing until the search has stored the peer. An instance that
    // runs but does not answer leaves this start to go on.
    if (state.singleInstance->IsAnotherInstanceRunning() && state.singleInstance->FindOtherInstanceWindow())
    {
        state.singleInstance->ActivateOtherInstance("dummy");
        return true;
    }
    return false;
}
} // namespace

std::string SingleInstanceName(const std::string& programPath)
{
    std::string name = programPath;
    for (char& c : name)
    {
        if (c == '\\')
            c = '/';
    }
    // The end of the path is kept because it tells programs apart best: a path of 40 characters
    // loses its first 10.
    if (name.size() > kInstanceNameLength)
        name.erase(0, name.size() - kInstanceNameLength);
    for (char& c : name)
    {
        // "/opt/game/player" becomes "-opt-game-player".
        if (!IsAsciiLetterOrDigit(c))
            c = '-';
    }
    return name;
}

bool ParseCommandLine(int argc, const char* const* argv, PlayerShellState& state)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (strcasecmp(argument, "-batchmode") == 0)
            state.isBatchMode = true;
        else if (strcasecmp(argument, "-force-opengl") == 0)
            state.deviceChoice.rendererSetting = kGfxRendererSettingOpenGL;
        else if (strcasecmp(argument, "-force-d3d9-ref") == 0)
            state.deviceChoice.forceD3D9Reference = true;
        else if (strcasecmp(argument, "-silent-crashes") == 0)
            state.isSilentCrashes = true;
        else if (strcasecmp(argument, "-nolog") == 0)
            state.isNoLog = true;
        else if (strcasecmp(argument, "-single-instance") == 0)
        {
            // Arguments after this one are not read when the start is given up; flags set by
            // earlier ones stay set.
            if (CheckSingleInstance(argc > 0 ? argv[0] : "", state))
                return false;
        }
    }
    return true;
}

#include "Runtime/Utilities/StartupPhases.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
bool PhasesWanted()
{
    static const bool wanted = std::getenv("QUARN_STARTUP_PHASES") != nullptr;
    return wanted;
}
} // namespace

void MarkStartupPhase(const char* name)
{
    if (!PhasesWanted())
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long microseconds = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    // Written at once: the process may end without flushing standard output (a fatal
    // error), and the last phase before it is the one wanted then.
    std::fprintf(stdout, "startup_phase %s %lld\n", name, microseconds);
    std::fflush(stdout);
}

#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// What descriptors 1 and 2 were before the first redirection: -1 when not redirected,
// kWasClosed when the descriptor was closed.
constexpr int kNotRedirected = -1;
constexpr int kWasClosed = -2;
int gSavedDescriptors[3] = {kNotRedirected, kNotRedirected, kNotRedirected};

void RedirectDescriptor(int descriptor, const char* path)
{
    if (path == nullptr)
        return;
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (file < 0)
        return;
    if (gSavedDescriptors[descriptor] == kNotRedirected)
    {
        const int saved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        gSavedDescriptors[descriptor] = saved >= 0 ? saved : kWasClosed;
    }
    if (file != descriptor)
    {
        dup2(file, descriptor);
        close(file);
    }
}

void RestoreDescriptor(int descriptor)
{
    const int saved = gSavedDescriptors[descriptor];
    if (saved == kNotRedirected)
        return;
    if (saved == kWasClosed)
    {
        close(descriptor);
    }
    else
    {
        dup2(saved, descriptor);
        close(saved);
    }
    gSavedDescriptors[descriptor] = kNotRedirected;
}
} // namespace

// The runtime and the engine share one C library, so the runtime's output is whatever
// descriptors 1 and 2 are: both are moved onto the files (appending), which also catches
// text written to the descriptors directly.
MONO_SHIM_EXPORT void quarn_mono_redirect_output(const char* outputPath, const char* errorPath)
{
    std::fflush(stdout);
    std::fflush(stderr);
    RedirectDescriptor(STDOUT_FILENO, outputPath);
    RedirectDescriptor(STDERR_FILENO, errorPath);
}

// Flushes and gives descriptors 1 and 2 back what they were before the redirection.
MONO_SHIM_EXPORT void quarn_mono_close_output()
{
    std::fflush(stdout);
    std::fflush(stderr);
    RestoreDescriptor(STDOUT_FILENO);
    RestoreDescriptor(STDERR_FILENO);
}

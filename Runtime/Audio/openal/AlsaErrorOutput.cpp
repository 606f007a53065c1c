#include "Runtime/Audio/openal/AlsaErrorOutput.h"

#include <dlfcn.h>

namespace
{

// ALSA's error handler: file, line, function, error code, then a printf format.
typedef void AlsaErrorHandler(const char*, int, const char*, int, const char*, ...);
typedef int SetAlsaErrorHandler(AlsaErrorHandler* handler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void SilenceAlsaErrorOutput()
{
    // The library stays loaded: OpenAL Soft opens the same one, which keeps the handler.
    void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
    if (library == nullptr)
        return;
    if (auto* setHandler = reinterpret_cast<SetAlsaErrorHandler*>(dlsym(library, "snd_lib_error_set_handler")))
        setHandler(&IgnoreAlsaError);
}

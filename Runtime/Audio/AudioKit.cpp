/*
 * Keeps the one set of backend functions for the whole program and forwards system creation and
 * the debug level to it, so callers need no link to a backend. It also turns result codes into
 * fixed English texts. A backend has to be registered before a system is created; registering
 * another later changes only the calls that follow.
 */
#include "Runtime/Audio/AudioKit.h"

namespace
{
AudioKitCreators gCreators;
}

const char* AudioErrorText(int result)
{
    switch (result)
    {
    case kAudioOK: return "No errors.";
    case kAudioErrInitialization: return "The audio library could not be started.";
    case kAudioErrOutputInit: return "The output device could not be opened.";
    case kAudioErrNoFreeChannel: return "No free channel: every voice is playing.";
    case kAudioErrFormat: return "Unsupported or damaged sound data.";
    case kAudioErrMemory: return "Not enough memory or audio buffers.";
    case kAudioErrUninitialized: return "The audio system is not initialised.";
    case kAudioErrNotStream: return "The operation needs a streamed sound.";
    case kAudioErrDeviceLost: return "The output device was lost and cannot be reopened.";
    case kAudioErrFileCouldNotSeek: return "The file could not be seeked.";
    case kAudioErrFileEOF: return "End of file.";
    case kAudioErrInvalidHandle: return "The channel handle is invalid: its sound ended or was stopped.";
    case kAudioErrInvalidParam: return "An invalid parameter was passed.";
    case kAudioErrNotReady: return "The data is not ready yet.";
    default: return "Unknown audio error.";
    }
}

void RegisterAudioKitCreators(const AudioKitCreators& creators)
{
    gCreators = creators;
}

// The reference is to the global itself, so a later registration shows through it.
const AudioKitCreators& GetAudioKitCreators()
{
    return gCreators;
}

AudioSystem* CreateAudioSystem(const AudioSystemOptions& options, int* result)
{
    // `result` is written without a null test, so callers must pass a valid pointer.
    if (gCreators.createSystem == nullptr)
    {
        *result = kAudioErrInitialization;
        return nullptr;
    }
    return gCreators.createSystem(options, result);
}

int AudioSetDebugLevel(int level)
{
    // Tested apart from createSystem: a kit may register without a debug setter.
    return gCreators.setDebugLevel != nullptr ? gCreators.setDebugLevel(level) : kAudioErrUninitialized;
}

/*
 * Plugs the OpenAL Soft system into the audio kit by registering two functions, one making systems
 * and one setting the log level.
 */
#include "Runtime/Audio/openal/OpenALKit.h"

#include "Runtime/Audio/openal/AlsaErrorOutput.h"
#include "Runtime/Audio/openal/OpenALSystem.h"

#include <cstdlib>
#include <string>

AudioSystem* CreateOpenALAudioSystem(const AudioSystemOptions& options, int* result)
{
    *result = kAudioOK;
    // Construction opens no device, so success here says nothing about the output, which opens
    // later, in CreateSound or RenderLoopback.
    return new OpenALSystem(options);
}

int SetOpenALDebugLevel(int level)
{
    // OpenAL Soft reads its log level once, when the first device opens.
    const std::string text = std::to_string(level);
    // The final 1 overwrites a level already set in the environment.
    setenv("ALSOFT_LOGLEVEL", text.c_str(), 1);
    if (level == 0)
        SilenceAlsaErrorOutput();
    return kAudioOK;
}

void RegisterOpenALAudioKit()
{
    AudioKitCreators creators;
    creators.createSystem = &CreateOpenALAudioSystem;
    creators.setDebugLevel = &SetOpenALDebugLevel;
    RegisterAudioKitCreators(creators);
}

#pragma once
// The audio kit on OpenAL Soft as the rest of the program reaches it: its creators, their
// registration with the kit's interface, which the shell (or a tool or test that wants
// sound) calls at start-up. Tests read a loopback system's mix through
// AudioSystem::RenderLoopback.

#include "Runtime/Audio/AudioKit.h"

AudioSystem* CreateOpenALAudioSystem(const AudioSystemOptions& options, int* result);
// OpenAL Soft's log level; 0 also silences the ALSA library's own error output.
int SetOpenALDebugLevel(int level);
void RegisterOpenALAudioKit();


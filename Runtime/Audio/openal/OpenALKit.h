#pragma once
// The audio kit on OpenAL Soft as the rest of the program reaches it: its creators, their
// registration with the kit's interface, which the shell (or a tool or test that wants
// sound) calls at start-up, and the loopback render that tests read the mix through.

#include "Runtime/Audio/AudioKit.h"

AudioSystem* CreateOpenALAudioSystem(const AudioSystemOptions& options, int* result);
// OpenAL Soft's log level; 0 also silences the ALSA library's own error output.
int SetOpenALDebugLevel(int level);
void RegisterOpenALAudioKit();

// Renders `frames` stereo float frames of a loopback system into `out` (2 × frames floats).
// Streams are refilled before each block. False for a system of another output kind.
bool AudioLoopbackRender(AudioSystem* system, float* out, int frames);

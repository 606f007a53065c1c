/*
 * Registers the four audio classes with the engine, pairing each kClassID with that class's own
 * RegisterClass function; the last two callback arguments are null for all four.
 */
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/EngineLibraryClasses.h"

ENGINE_LIBRARY_CLASSES(Audio)
{
    RegisterClassCallbacks(AudioManager::kClassID, &AudioManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(AudioClip::kClassID, &AudioClip::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(AudioSource::kClassID, &AudioSource::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(AudioListener::kClassID, &AudioListener::RegisterClass, nullptr, nullptr);
}

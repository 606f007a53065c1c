/*
 * Keeps a single hook pointer for the program; lookups forward to it and answer false while it is
 * null.
 */
#include "Runtime/Audio/AudioBodyVelocity.h"

namespace
{
AudioBodyVelocityHook gBodyVelocityHook = nullptr;
}

void SetAudioBodyVelocityHook(AudioBodyVelocityHook hook)
{
    gBodyVelocityHook = hook;
}

bool GetAudioBodyVelocity(GameObject& gameObject, Vector3f& velocity)
{
    return gBodyVelocityHook != nullptr && gBodyVelocityHook(gameObject, velocity);
}

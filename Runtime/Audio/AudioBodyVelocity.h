#pragma once
// The velocity a source on a moving body is heard with. A source whose game object has a
// body moves as the body does, not as its transform moved in the frame. The physics
// library owns the bodies and installs the lookup at start-up; without it every source
// moves with its transform.

#include "Runtime/Math/Vector3.h"

class GameObject;

// Writes the velocity of the body on the game object; false when it has none.
typedef bool (*AudioBodyVelocityHook)(GameObject& gameObject, Vector3f& velocity);
void SetAudioBodyVelocityHook(AudioBodyVelocityHook hook);
// The velocity of the body on the game object; false when it has none or no hook is set.
bool GetAudioBodyVelocity(GameObject& gameObject, Vector3f& velocity);

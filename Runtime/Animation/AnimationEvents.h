#pragma once
// Delivery of one due clip event to the script components of the animated game object.
// Calling script methods belongs to the script runtime, which installs its receiver at
// start-up; without one, events reach nobody.

struct AnimationEvent;
class Animation;
class AnimationState;
class Component;

class AnimationEventReceiver
{
public:
    virtual ~AnimationEventReceiver() = default;
    // Handed every component of the animated game object in order: a script component
    // whose script has the event's method gets the call (others are skipped). The event
    // lent to the method is `event` and names `state` while the call runs.
    virtual void DeliverAnimationEvent(Component& component, AnimationEvent& event, AnimationState& state) = 0;
};

AnimationEventReceiver* GetAnimationEventReceiver();
void SetAnimationEventReceiver(AnimationEventReceiver* receiver);

// False, calling nothing, when the animation's game object is inactive; else true, also
// when no component answered. Each component is handed to the receiver in component order (the
// count read again after each, so components added by a call are visited too).
bool FireAnimationEvent(AnimationEvent& event, AnimationState& state, Animation& animation);

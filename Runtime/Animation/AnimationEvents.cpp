/*
 * Offers one event to each component of a game object through a single installed receiver,
 * checking after every call that the objects involved still exist.
 */
#include "Runtime/Animation/AnimationEvents.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"

namespace
{
// Borrowed, not owned: replacing the receiver does not delete the old one.
AnimationEventReceiver* gReceiver = nullptr;
} // namespace

AnimationEventReceiver* GetAnimationEventReceiver()
{
    return gReceiver;
}

void SetAnimationEventReceiver(AnimationEventReceiver* receiver)
{
    gReceiver = receiver;
}

bool FireAnimationEvent(AnimationEvent& event, AnimationState& state, Animation& animation)
{
    GameObject* gameObject = animation.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // The IDs are taken before any call, because afterwards the objects may be gone and could not
    // be asked.
    const std::int32_t gameObjectID = gameObject->GetInstanceID();
    const std::int32_t animationID = animation.GetInstanceID();
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        // Tested on every pass, since a delivered call may remove the receiver.
        if (gReceiver == nullptr)
            break;
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        gReceiver->DeliverAnimationEvent(*component, event, state);
        // A method may have destroyed the game object or the animation (and with it the
        // state): stop delivering then.
        if (FindLoadedObjectByInstanceID(gameObjectID) != gameObject ||
            FindLoadedObjectByInstanceID(animationID) != &animation)
            break;
    }
    return true;
}

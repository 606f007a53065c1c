/*
 * Feeds the position, velocity and orientation of a listener's transform to the audio manager.
 * Adding the listener records a starting position, and each later update derives the velocity from
 * the movement since the last one. Update and FixedUpdate both call in, but the velocity update
 * mode lets only the matching one through, so a movement is not measured twice.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(AudioListener)
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

namespace
{

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

} // namespace

AudioListener::AudioListener(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode), m_Node(this)
{
}

// Leaves the manager first, then unlinks the node, so no list keeps a pointer to a dead listener.
AudioListener::~AudioListener()
{
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveListener(*this);
    m_Node.RemoveFromList();
}

void AudioListener::AddToManager()
{
    // Without this the first velocity would be measured from an old position.
    if (Transform* transform = TransformOf(*this))
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManager())
        manager->AddListener(*this);
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveListener(*this);
}

void AudioListener::DecideVelocityUpdateMode()
{
    GameObject* gameObject = GetGameObject();
    // Decided once, on the first update that finds a game object; until then the mode stays
    // undecided and neither update passes.
    if (m_VelocityUpdateMode == AudioManager::kVelocityUpdateUndecided && gameObject != nullptr)
        m_VelocityUpdateMode = AudioManager::GetVelocityUpdateMode(*gameObject);
}

void AudioListener::Update()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityUpdateDynamic)
        UpdateListener();
}

void AudioListener::FixedUpdate()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityUpdateFixed)
        UpdateListener();
}

void AudioListener::UpdateListener()
{
    Transform* transform = TransformOf(*this);
    AudioManager* manager = GetAudioManager();
    if (transform == nullptr || manager == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    TimeManager* time = GetTimeManager();
    // Movement times inverse frame time: 0.5 units at 50 per second give 25 units per second.
    // Without a time manager the velocity is zero.
    const Vector3f velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    const Vector3f forward = NormalizeSafe(transform->TransformDirection(Vector3f{0, 0, 1}));
    const Vector3f up = NormalizeSafe(transform->TransformDirection(Vector3f{0, 1, 0}));
    manager->SetListenerAttributes(position, velocity, up, forward);
    // Stored only after the velocity has used the old value.
    m_LastPosition = position;
}

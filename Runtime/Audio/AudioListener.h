#pragma once
// The ear of the scene: while enabled and active it is in the audio manager's listener
// list and hands its game object's position, velocity and orientation to the kit's
// listener, once per frame or per fixed step. With several listeners the last written wins.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Utilities/List.h"

class AudioListener : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioListener, Behaviour, 81)
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioListener(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioListener() override;

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void UpdateListener();

    ListNode<AudioListener>& GetListNode() { return m_Node; }

    // Read and written directly by scripts, unchecked.
    int m_VelocityUpdateMode = 0;

private:
    void DecideVelocityUpdateMode();

    Vector3f m_LastPosition = Vector3f::zero;
    ListNode<AudioListener> m_Node;
};

template <class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

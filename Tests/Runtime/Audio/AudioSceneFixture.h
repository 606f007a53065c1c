#pragma once
// An audio manager on a loopback device with a time manager stepping 1/50 s per frame,
// game objects with sources and listeners, and frames that run the manager's updates and
// render the frame's sound.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Tests/Runtime/Audio/AudioSignal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class GameObject;
class Transform;
struct TestTone;

class AudioSceneTest : public ::testing::Test
{
protected:
    static constexpr int kRate = 48000;
    static constexpr int kFramesPerSecond = 50;

    void SetUp() override;
    void TearDown() override;

    AudioSystem& Kit() { return *m_Manager->GetSystem(); }

    AudioClip* MakeClip(std::vector<std::uint8_t> bytes, bool is3D, bool decompressOnLoad = true,
                        int soundType = kAudioSoundTypeUnknown);
    AudioClip* MakeToneClip(float hz, float seconds, bool is3D);
    GameObject* MakeObject(const char* name, const Vector3f& position);
    AudioSource* AddSource(GameObject* gameObject, AudioClip* clip);
    AudioListener* AddListener(GameObject* gameObject);
    Transform& TransformOf(GameObject* gameObject);

    // One frame: time, the fixed steps' audio update, the frame's audio update, and
    // the frame's sound rendered and appended to `m_Output`.
    void Frame(int fixedSteps = 1);
    void Frames(int count);
    // The output from frame `from` (counted from the last ClearOutput) to its end.
    StereoBlock OutputSince(int fromFrame) const;
    void ClearOutput() { m_Output.samples.clear(); }

    const std::vector<std::string>& Errors() const;

    AudioManager* m_Manager = nullptr;
    StereoBlock m_Output;
    std::vector<std::int32_t> m_Objects;
};

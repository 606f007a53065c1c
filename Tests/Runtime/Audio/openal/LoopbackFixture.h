/*
 * Gives tests a started kit whose output is pulled by hand, so results do not depend on a sound
 * card or on real time. SetUp registers the kit, creates the system and initialises it, in that
 * order; a test then makes a sound, plays it and renders the seconds it wants to measure.
 */
#pragma once
// A kit on a loopback device: float stereo at 48 kHz, rendered on request in blocks.

#include "Runtime/Audio/openal/OpenALKit.h"
#include "Tests/Runtime/Audio/AudioSignal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

class LoopbackFixture : public ::testing::Test
{
protected:
    static constexpr int kRate = 48000;

    void SetUp() override
    {
        RegisterOpenALAudioKit();
        AudioSetDebugLevel(0);
        int result = 0;
        AudioSystemOptions options;
        options.output = AudioOutputKind::kLoopback;
        options.loopbackFrequency = kRate;
        m_System.reset(CreateAudioSystem(options, &result));
        ASSERT_NE(m_System, nullptr);
        // 100 is the number of channels that can play at once; the channel limit test counts on
        // it.
        ASSERT_EQ(m_System->Init(100), kAudioOK);
        ASSERT_EQ(m_System->GetMasterChannelGroup(&m_Master), kAudioOK);
    }

    // The bytes stay alive with the fixture: streams read them while they play.
    AudioSound* MakeSound(std::vector<std::uint8_t> bytes, unsigned extraMode = kAudioMode2D,
                          AudioCreateSoundInfo info = {})
    {
        // Each vector sits behind its own pointer, so its bytes keep their address when m_Data
        // grows.
        m_Data.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
        info.length = static_cast<unsigned>(m_Data.back()->size());
        AudioSound* sound = nullptr;
        // On failure the caller gets the sound as CreateSound left it, null from the line above if
        // untouched, and the reason in m_LastResult.
        m_LastResult = m_System->CreateSound(m_Data.back()->data(),
                                             kAudioModeOpenMemory | kAudioModeSoftware | extraMode, info, &sound);
        return sound;
    }

    AudioChannel Play(AudioSound* sound, bool paused = false)
    {
        AudioChannel channel;
        EXPECT_EQ(m_System->PlaySound(kAudioChannelFree, sound, paused, &channel), kAudioOK);
        return channel;
    }

    StereoBlock Render(double seconds)
    {
        StereoBlock block;
        const std::size_t frames = static_cast<std::size_t>(seconds * kRate);
        block.samples.resize(frames * 2);
        const std::size_t step = 1024;
        for (std::size_t at = 0; at < frames; at += step)
        {
            // The last block takes what is left: 0.1 s is 4800 frames, four blocks of 1024 and one
            // of 704. Samples are interleaved pairs, hence the offset of 2 * at.
            const int count = static_cast<int>(std::min(step, frames - at));
            EXPECT_TRUE(m_System->RenderLoopback(block.samples.data() + 2 * at, count));
        }
        return block;
    }

    std::unique_ptr<AudioSystem> m_System;
    AudioChannelGroup* m_Master = nullptr;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> m_Data;
    int m_LastResult = kAudioOK;
};

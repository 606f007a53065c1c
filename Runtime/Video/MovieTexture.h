#pragma once
// A texture that shows an Ogg Theora movie stored in its data or arriving in a download,
// with the movie's Vorbis
// sound played through an audio clip: the clip becomes a stream fed by the playback, and
// an audio source playing that clip hands the playback its channel.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Video/MoviePlayback.h"

#include <cstdint>
#include <vector>

class MovieTexture : public BaseVideoTexture
{
    DECLARE_OBJECT_CLASS(MovieTexture, BaseVideoTexture, 152)
    DECLARE_OBJECT_SERIALIZE()

public:
    MovieTexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MovieTexture() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    // Reads the movie's headers once and sizes the video memory for its picture; false
    // while the movie cannot be read.
    bool EnsureLoaded();

    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;
    // A download's movie is ready once the time it still needs to arrive is below its
    // duration (from its "DURATION" comment, else its estimated size over its bit rate)
    // with a tenth to spare; without a length announced, once it is done.
    bool IsReadyToPlay();
    void UpdateVideoFrame() override;

    // Plays a running download, which the playback retains, and makes the clip that plays
    // the movie's sound. Set before the texture wakes: it loads as soon as enough bytes
    // have come (at awake, play or the readiness query).
    void SetStreamSource(WWW* download);

    bool GetLoop() const { return m_Loop; }
    // No dirty mark: scripts change the loop flag at run time.
    void SetLoop(bool loop);
    AudioClip* GetAudioClip() const;
    MoviePlayback& GetPlayback() { return m_Playback; }

    // Writers and tests set the serialized fields directly.
    void SetSerializedFields(std::vector<std::uint8_t> movieData, bool loop, PPtr<AudioClip> clip)
    {
        m_MovieData = std::move(movieData);
        SetLoop(loop);
        m_AudioClip = clip;
    }

private:
    std::vector<std::uint8_t> m_MovieData;
    MoviePlayback m_Playback;
    bool m_Loop = false;
    PPtr<AudioClip> m_AudioClip;
};

template <class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Align();
    transfer.Transfer(m_AudioClip, "m_AudioClip");
    transfer.Transfer(m_MovieData, "m_MovieData");
    transfer.Align();
    if (transfer.IsReading())
        m_Playback.SetLoop(m_Loop);
}

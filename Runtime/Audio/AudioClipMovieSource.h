#pragma once
// What an audio clip needs of a movie whose Vorbis track it plays: the track's layout and
// duration, the channel that plays it (the movie's audio clock) and being let go when the
// clip dies. Movie playback implements it; the clip never sees the movie's own type.

#include "Runtime/Audio/AudioKit.h"

class AudioClip;

class AudioClipMovieSource
{
public:
    virtual ~AudioClipMovieSource() = default;
    virtual int GetMovieAudioChannelCount() const = 0;
    virtual int GetMovieAudioRate() const = 0;
    // Seconds; negative when unknown.
    virtual double GetMovieDuration() const = 0;
    virtual void SetAudioChannel(AudioChannel channel) = 0;
    virtual void DetachAudioClip(AudioClip* clip) = 0;
};

#pragma once
// A behaviour that only test builds of the player know: it starts its movie (and the audio
// source playing the movie's sound, if it has one) on its first update and then logs the movie's centre pixel as ExtractImage gives it, the real time
// since its first update and whether the movie plays, each time one of them changes, so that a
// test reads which frame was shown when from the player's log; it asks the player to quit
// once the given real time has passed.

#include "Runtime/Misc/Player/Behaviour.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Video/MovieTexture.h"

#include <string>

class MoviePixelProbe : public Behaviour
{
    DECLARE_OBJECT_CLASS(MoviePixelProbe, Behaviour, 9504)
    DECLARE_OBJECT_SERIALIZE()

public:
    MoviePixelProbe(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MoviePixelProbe() override;

    // Logs "movie play call" with the play calls, then "movie frame <n> time <seconds> pixel <r> <g> <b> playing <0|1>" when the pixel
    // or the playing state differs from the last line, "movie frame <n> no picture" on the
    // first frame without one, and "movie quit frame <n>" with the quit request.
    void Update() override;

    PPtr<MovieTexture> m_Movie;
    // Started right after the movie; may be null.
    PPtr<AudioSource> m_Sound;
    // Real time after the probe's first update at which it asks the player to quit.
    float m_QuitAfterSeconds = 0.0f;

private:
    int m_FrameCount = 0;
    double m_StartTime = 0.0;
    bool m_QuitRequested = false;
    std::string m_LastState;
};

template <class TransferFunction>
void MoviePixelProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Movie, "m_Movie");
    transfer.Transfer(m_Sound, "m_Sound");
    transfer.Transfer(m_QuitAfterSeconds, "m_QuitAfterSeconds");
}

// Test builds of the player call it so that the probe's class is linked and registered.
void LinkMoviePixelProbe();

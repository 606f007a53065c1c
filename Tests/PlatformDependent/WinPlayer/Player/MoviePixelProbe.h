#pragma once
// A behaviour that only test builds of the player know: it starts its movie (and the audio
// source playing the movie's sound, if it has one) on its first update and then logs the
// movie's centre pixel as ExtractImage gives it, the movie's own clock (the reading its
// decoding went by) and whether the movie plays, each time the pixel or the playing state
// changes, so that a test reads which frame was shown at which movie time from the
// player's log. It asks the player to quit once the game's clock, and the movie's clock
// while the movie plays, have run the given time: both count the game's own progress, so
// a loaded machine that stalls the player changes neither what is logged nor when it ends.

#include "Runtime/Misc/Behaviours/Behaviour.h"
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

    // Logs "movie play call" with the play calls, then "movie frame <n> time <movie clock>
    // pixel <r> <g> <b> playing <0|1>" when the pixel or the playing state differs from the
    // last line, "movie frame <n> no picture" on the first frame without one, and "movie
    // quit frame <n>" with the quit request.
    void Update() override;

    PPtr<MovieTexture> m_Movie;
    // Started right after the movie; may be null.
    PPtr<AudioSource> m_Sound;
    // Seconds of game time after the probe's first update, and of the movie's clock summed
    // over its loops while it plays, after which the probe asks the player to quit.
    float m_QuitAfterSeconds = 0.0f;

private:
    int m_FrameCount = 0;
    double m_StartTime = 0.0;
    // The movie clock's last reading, and the readings its finished loops ended at.
    double m_LastClock = 0.0;
    double m_FinishedLoopsClock = 0.0;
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

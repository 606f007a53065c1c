/*
 * Registers the probe's class during static initialization and turns its updates into log lines.
 * Each update reads the movie's clock once, and both the quit test and the logged line use that
 * reading. The quit test runs before the check for a missing movie, so a probe without one can
 * still end the game.
 */
#include "Tests/PlatformDependent/WinPlayer/Player/MoviePixelProbe.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <cstdio>
#include <vector>

IMPLEMENT_OBJECT_CLASS(MoviePixelProbe)
IMPLEMENT_OBJECT_SERIALIZE(MoviePixelProbe)

namespace
{
const bool gMoviePixelProbeHooked = [] {
    RegisterClassCallbacks(MoviePixelProbe::kClassID, &MoviePixelProbe::RegisterClass, nullptr, nullptr);
    return true;
}();
} // namespace

// A call from another file makes the linker keep this object file, and so the initializer above,
// even from a static library.
void LinkMoviePixelProbe()
{
    (void)gMoviePixelProbeHooked;
}

MoviePixelProbe::MoviePixelProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

MoviePixelProbe::~MoviePixelProbe() = default;

void MoviePixelProbe::Update()
{
    ++m_FrameCount;
    TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    if (m_FrameCount == 1)
        m_StartTime = now;
    MovieTexture* movie = m_Movie;
    // The movie's clock restarts from 0 when the movie starts over; without sound it never
    // runs backwards otherwise.
    const double clock = movie != nullptr ? movie->GetPlayback().GetLastMovieTime() : 0.0;
    // Readings of 0.9, 1.0 and 0.1 add 1.0 here, so the loops sum to 1.1 seconds.
    if (clock < m_LastClock)
        m_FinishedLoopsClock += m_LastClock;
    m_LastClock = clock;
    const bool moviePlays = movie != nullptr && movie->IsPlaying();
    // Without a playing movie there is no clock to wait for, so game time alone decides.
    if (!m_QuitRequested && now - m_StartTime >= m_QuitAfterSeconds &&
        (!moviePlays || m_FinishedLoopsClock + clock >= m_QuitAfterSeconds))
    {
        if (InputManager* input = GetInputManager())
            input->m_QuitRequested = true;
        m_QuitRequested = true;
        PrintConsole("movie quit frame %d\n", m_FrameCount);
    }
    if (movie == nullptr)
        return;
    if (m_FrameCount == 1)
    {
        movie->Play();
        if (AudioSource* sound = m_Sound)
            sound->Play();
        PrintConsole("movie play call\n");
    }
    const int width = movie->GetDataWidth();
    const int height = movie->GetDataHeight();
    // Negative sizes count as 0, as converting them to size_t would ask for a huge buffer.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) * 4);
    ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
    if (width <= 0 || height <= 0 || !movie->ExtractImage(image, 0))
    {
        if (m_LastState != "none")
            PrintConsole("movie frame %d no picture\n", m_FrameCount);
        m_LastState = "none";
        return;
    }
    // For 24 by 20 pixels this is row 10, column 12: byte (10 * 24 + 12) * 4 = 1008.
    const std::uint8_t* centre = &pixels[(static_cast<std::size_t>(height / 2) * width + width / 2) * 4];
    char state[64];
    std::snprintf(state, sizeof(state), "pixel %d %d %d playing %d", centre[0], centre[1], centre[2],
                  movie->IsPlaying() ? 1 : 0);
    // The clock stays out of the compared text, so its advance alone logs nothing.
    if (m_LastState != state)
        PrintConsole("movie frame %d time %.3f %s\n", m_FrameCount, clock, state);
    m_LastState = state;
}

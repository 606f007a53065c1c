#pragma once
// How a movie's decoded Vorbis samples become the 16-bit samples its audio clip queues.

#include <cmath>
#include <cstdint>

// A float sample (full scale ±1) times 32767, rounded half away from zero and clamped to
// the 16-bit range; NaN (a damaged packet can decode to it) becomes silence.
inline std::int16_t MovieSampleToPcm16(float sample)
{
    const float scaled = sample * 32767.0f;
    if (!(scaled > -32768.0f))
        return std::isnan(scaled) ? 0 : -32768;
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<std::int16_t>(std::lround(scaled));
}

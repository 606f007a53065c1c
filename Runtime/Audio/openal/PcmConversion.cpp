#include "Runtime/Audio/openal/PcmConversion.h"

namespace
{
// Adding and taking away 1.5 * 2^23 rounds a float of magnitude below 2^22 to the nearest
// integer, ties to even, as the processor's conversion does. Written without branches or
// library calls so that the loops below vectorise.
inline std::int16_t ToPcm16(float sample)
{
    constexpr float kRound = 12582912.0f;
    float value = sample * 32768.0f;
    value = -32768.0f < value ? value : -32768.0f;
    value = value < 32767.0f ? value : 32767.0f;
    value = (value + kRound) - kRound;
    return static_cast<std::int16_t>(static_cast<int>(value));
}
} // namespace

void InterleaveToPcm16(const float* const* planes, int channels, long frames, std::int16_t* out)
{
    if (channels == 1)
    {
        const float* __restrict in = planes[0];
        std::int16_t* __restrict to = out;
        for (long i = 0; i < frames; ++i)
            to[i] = ToPcm16(in[i]);
        return;
    }
    if (channels == 2)
    {
        const float* __restrict left = planes[0];
        const float* __restrict right = planes[1];
        std::int16_t* __restrict to = out;
        for (long i = 0; i < frames; ++i)
        {
            to[2 * i] = ToPcm16(left[i]);
            to[2 * i + 1] = ToPcm16(right[i]);
        }
        return;
    }
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* __restrict in = planes[channel];
        std::int16_t* __restrict to = out + channel;
        for (long i = 0; i < frames; ++i)
            to[i * channels] = ToPcm16(in[i]);
    }
}

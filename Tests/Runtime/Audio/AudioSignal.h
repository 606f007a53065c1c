#pragma once
// Signal measures for audio tests: the tests compute what a channel should hold from the
// mixing rules and the scene, and compare with these measures of the rendered output.

#include <cmath>
#include <numbers>
#include <vector>

// Interleaved stereo float frames.
struct StereoBlock
{
    std::vector<float> samples;

    std::size_t Frames() const { return samples.size() / 2; }
};

// Amplitude of the sine at `hz` in one channel of the frames [begin, end), by Goertzel's
// recurrence; a full-scale sine of that frequency measures 1.
inline double GoertzelAmplitude(const StereoBlock& block, int channel, double hz, double rate, std::size_t begin,
                                std::size_t end)
{
    const double omega = 2.0 * std::numbers::pi * hz / rate;
    const double coefficient = 2.0 * std::cos(omega);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = begin; i < end; ++i)
    {
        const double s0 = block.samples[2 * i + static_cast<std::size_t>(channel)] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(end - begin);
}

inline double Rms(const StereoBlock& block, int channel, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
    {
        const double v = block.samples[2 * i + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

// The frequency among `candidates` with the largest Goertzel amplitude.
inline double StrongestOf(const StereoBlock& block, int channel, double rate, std::size_t begin, std::size_t end,
                          double low, double high, double step)
{
    double best = low, bestAmplitude = -1.0;
    for (double hz = low; hz <= high; hz += step)
    {
        const double amplitude = GoertzelAmplitude(block, channel, hz, rate, begin, end);
        if (amplitude > bestAmplitude)
        {
            bestAmplitude = amplitude;
            best = hz;
        }
    }
    return best;
}

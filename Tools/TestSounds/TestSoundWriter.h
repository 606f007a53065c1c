#pragma once
// Writes test sounds in memory: sines of known frequency per channel as 16-bit WAV, raw
// PCM or Ogg Vorbis (libvorbisenc), and chained Ogg files of several links. Tests and the
// demo describe their sounds by these parameters instead of shipping audio files.

#include <cstdint>
#include <vector>

struct TestTone
{
    int frequency = 44100;
    // One sine frequency per channel, in Hz; 0 gives a silent channel.
    std::vector<float> sineHz = {440.0f};
    float seconds = 1.0f;
    float amplitude = 0.5f;
};

// Interleaved 16-bit samples of the tone.
std::vector<std::int16_t> TestToneSamples(const TestTone& tone);
std::vector<std::uint8_t> WriteTestToneWav(const TestTone& tone);
std::vector<std::uint8_t> WriteTestToneRaw(const TestTone& tone);
// Vorbis at quality 0.6; each tone becomes one link of a chained file.
std::vector<std::uint8_t> WriteTestToneOgg(const std::vector<TestTone>& links);

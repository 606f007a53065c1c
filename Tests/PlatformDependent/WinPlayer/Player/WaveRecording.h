#pragma once
// A player's sound as OpenAL Soft's wave-file driver records it: the driver and its
// configuration are chosen through the environment, which a player started while a
// WaveRecording exists inherits, and the finished file is read back as float stereo.
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/Runtime/Audio/AudioSignal.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wave_recording
{
inline std::uint32_t LittleU32(const std::uint8_t* at)
{
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

inline unsigned LittleU16(const std::uint8_t* at)
{
    return at[0] | (at[1] << 8);
}
} // namespace wave_recording

// The float stereo frames of a RIFF/WAVE file. A data chunk whose size was never
// written back counts to the end of the file.
inline bool ReadFloatStereoWave(const std::string& path, StereoBlock& block, int& rate, std::string& error)
{
    using wave_recording::LittleU16;
    using wave_recording::LittleU32;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF/WAVE file (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    bool isFloat = false;
    unsigned channels = 0, bits = 0;
    for (std::size_t at = 12; at + 8 <= file.size();)
    {
        const std::uint8_t* chunk = file.data() + at;
        std::size_t size = LittleU32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && at + 8 + size <= file.size())
        {
            unsigned tag = LittleU16(chunk + 8);
            channels = LittleU16(chunk + 10);
            rate = static_cast<int>(LittleU32(chunk + 12));
            bits = LittleU16(chunk + 22);
            // WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes are the format tag.
            if (tag == 0xFFFE && size >= 26)
                tag = LittleU16(chunk + 32);
            isFloat = tag == 3;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!isFloat || channels != 2 || bits != 32)
            {
                error = "expected float stereo, found " + std::to_string(channels) + " channels of " +
                        std::to_string(bits) + " bits, float: " + std::to_string(isFloat);
                return false;
            }
            if (size == 0 || at + 8 + size > file.size())
                size = file.size() - at - 8;
            block.samples.resize(size / 4);
            std::memcpy(block.samples.data(), chunk + 8, block.samples.size() * 4);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

// While it exists, players started from this process record their sound as float stereo
// at `rate` into `<folder>/<file name>` instead of playing it.
class WaveRecording
{
public:
    WaveRecording(const std::string& folder, const std::string& fileName, int rate)
        : m_WavePath(folder + "/" + fileName), m_ConfigPath(WriteConfig(folder, m_WavePath, rate)),
          m_Preferences("XDG_CONFIG_HOME", folder + "/config"), m_Drivers("ALSOFT_DRIVERS", "wave"),
          m_Config("ALSOFT_CONF", m_ConfigPath)
    {
    }

    const std::string& WavePath() const { return m_WavePath; }

private:
    static std::string WriteConfig(const std::string& folder, const std::string& wavePath, int rate)
    {
        const std::string path = folder + "/alsoft.conf";
        std::ofstream config(path);
        config << "[general]\nchannels = stereo\nsample-type = float32\nfrequency = " << rate
               << "\nhrtf = false\n[wave]\nfile = " << wavePath << "\n";
        return path;
    }

    std::string m_WavePath;
    std::string m_ConfigPath;
    ScopedEnvironmentVariable m_Preferences;
    ScopedEnvironmentVariable m_Drivers;
    ScopedEnvironmentVariable m_Config;
};

#pragma once
// A player's sound recorded in step with the game's clock. A test sets two environment
// variables, which the test build of the player reads at start (TestPlayerMain.cpp): the
// player then runs its audio kit on OpenAL Soft's loopback output and, at the end of each
// frame's audio update, renders exactly the samples of the game time that frame advanced
// and appends them to a float stereo wave file. Beside the wave file it writes the frame
// list ("<wave file>.frames"): one line per frame with the game time the frame reached and
// the number of sample frames recorded up to its end. A loaded machine slows the game, not
// the recording: sample n is game time n / rate after the first frame's start.
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/Runtime/Audio/AudioSignal.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The wave file's path; the player records only when it is set.
constexpr const char* kSoundRecordingVariable = "QUARN_TEST_SOUND_RECORDING";
// Samples a second of the recording; 48000 when unset.
constexpr const char* kSoundRecordingRateVariable = "QUARN_TEST_SOUND_RATE";

// The player's side: the wave file and its frame list, written as frames come.
class LoopbackWaveWriter
{
public:
    LoopbackWaveWriter() = default;
    ~LoopbackWaveWriter();
    LoopbackWaveWriter(const LoopbackWaveWriter&) = delete;
    LoopbackWaveWriter& operator=(const LoopbackWaveWriter&) = delete;

    // Creates both files; false with the reason when either cannot be made.
    bool Open(const std::string& wavePath, int rate, std::string& error);
    // Appends one frame's sound and its line in the frame list. The wave file's sizes are
    // written back each time, so the file is whole whenever the player stops.
    void Append(double gameTime, const float* samples, int frames);

private:
    std::FILE* m_Wave = nullptr;
    std::FILE* m_Frames = nullptr;
    unsigned long long m_Recorded = 0;
};

// Reads the variables above: when a recording is asked for, opens `writer` on it and makes
// the audio managers created from now on feed it. False only when a recording was asked
// for and cannot be made (the reason in `error`).
bool StartSoundRecordingFromEnvironment(LoopbackWaveWriter& writer, std::string& error);

// The float stereo frames of a RIFF/WAVE file. A data chunk whose size was never
// written back counts to the end of the file.
bool ReadFloatStereoWave(const std::string& path, StereoBlock& block, int& rate, std::string& error);

// One line of the frame list: the game time a frame reached and the recording's length,
// in sample frames, at the end of that frame's sound.
struct RecordedFrame
{
    double gameTime = 0.0;
    std::size_t end = 0;
};

// The frame list beside a recorded wave file; false when it is missing, unreadable or
// out of order.
bool ReadRecordedFrames(const std::string& wavePath, std::vector<RecordedFrame>& frames, std::string& error);

// A recording's wave file and its frame list; false with the reason when either cannot be
// read or the wave file is not at `rate`.
bool ReadRecording(const std::string& wavePath, int rate, StereoBlock& block, std::vector<RecordedFrame>& frames,
                   std::string& error);

// While it exists, players started from this process record their sound as float stereo
// at `rate` into `<folder>/<file name>` (and its frame list) instead of playing it.
class WaveRecording
{
public:
    WaveRecording(const std::string& folder, const std::string& fileName, int rate)
        : m_WavePath(folder + "/" + fileName), m_Preferences("XDG_CONFIG_HOME", folder + "/config"),
          m_Path(kSoundRecordingVariable, m_WavePath), m_Rate(kSoundRecordingRateVariable, std::to_string(rate))
    {
    }

    const std::string& WavePath() const { return m_WavePath; }

private:
    std::string m_WavePath;
    ScopedEnvironmentVariable m_Preferences;
    ScopedEnvironmentVariable m_Path;
    ScopedEnvironmentVariable m_Rate;
};
